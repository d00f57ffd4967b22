#pragma once

#include "core/async/future.h"

#include <string>
#include <vector>

namespace kibbo {

// Starting the application when the user logs in.
class LoginItem {
  public:
    virtual ~LoginItem() = default;
    // Names the application and how to start it; before the first enable/disable.
    virtual void setUp(std::string appName, std::string executablePath,
                       std::vector<std::string> arguments = {}) = 0;
    // Fail with std::runtime_error when the entry cannot be written or removed.
    virtual Future<void> enable() = 0;
    virtual Future<void> disable() = 0;
    virtual Future<bool> isEnabled() = 0;
};

}  // namespace kibbo
