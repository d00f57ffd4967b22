#pragma once

#include <exception>
#include <string>

namespace kibbo {

// The text of a failure, for log lines and error replies: what() of a std::exception,
// "unknown error" for anything else.
std::string errorText(const std::exception_ptr& error);

}  // namespace kibbo
