#pragma once

#include <string>

namespace kibbo {

// What the service is told about this machine.

// The system's name and version: "Linux " + the kernel release (uname), or "Linux" when
// it cannot be read.
std::string osName();

// The local host name, or "Linux" when it cannot be read.
std::string deviceName();

}  // namespace kibbo
