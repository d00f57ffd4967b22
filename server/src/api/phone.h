#pragma once

#include <string>

namespace kibbo::server {

// A mainland mobile number: 11 digits, the first 1, the second 3 to 9.
bool isMobilePhone(const std::string& phone);

// "138****5678": the first three and the last four digits.
std::string maskPhone(const std::string& phone);

}  // namespace kibbo::server
