#pragma once

// The login item, remembered in autostart.json ({"enabled": bool}) in the data folder
// and applied through the login-item facility.

#include "core/async/future.h"
#include "facilities/login_item.h"

#include <string>

namespace kibbo {

class Autostart {
  public:
    Autostart(LoginItem& loginItem, std::string dataFolder, std::string executablePath);

    // The remembered choice: "enabled" when autostart.json holds an object whose
    // "enabled" is a boolean; false in every other case (absent, unreadable, another
    // type), without a log line.
    bool wanted() const;
    // Brings the login item in line with the remembered choice (off on a first start).
    Future<void> apply();
    // Remembers the choice, then applies it. Failures are logged under
    // "kibbo.autostart" ("saving autostart.json failed: ", "autostart on failed: ",
    // "autostart off failed: ") and never fail the call.
    Future<void> choose(bool on);

  private:
    Future<void> _set(bool on);
    void _remember(bool on);

    LoginItem& _loginItem;
    std::string _dataFolder;
    std::string _executablePath;
};

}  // namespace kibbo
