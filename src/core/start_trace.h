#pragma once

#include <string_view>

namespace kibbo {

// Timing of start-up and of opening the library from the tray, for measurement: with
// KIBBO_TRACE_START set in the environment, each mark logs "kibbo.start: <step> at <ms since the
// epoch>", so a script can lay the steps against the moment it started the process. Without it a
// mark costs a test of a flag.
void startMark(std::string_view step);

}  // namespace kibbo
