#pragma once

// The login item as an XDG autostart entry: $XDG_CONFIG_HOME/autostart/kibbo.desktop
// (XDG_CONFIG_HOME defaults to ~/.config, and is ignored when not absolute). Enabling
// writes the entry (atomically), disabling removes it.

#include "facilities/login_item.h"

#include <string>
#include <vector>

namespace kibbo {

class XdgLoginItem final : public LoginItem {
  public:
    void setUp(std::string appName, std::string executablePath,
               std::vector<std::string> arguments = {}) override;
    Future<void> enable() override;
    Future<void> disable() override;
    Future<bool> isEnabled() override;

    // The entry's path for the current environment; empty when neither XDG_CONFIG_HOME
    // nor HOME gives an absolute folder.
    static std::string entryPath();
    // The desktop entry's text. Every argument of the Exec line is quoted, so spaces,
    // quotes, "$", "`", "\" and "%" in the executable's path start exactly that file
    // and nothing else. Throws std::invalid_argument for a control character (it cannot
    // be written in an entry).
    static std::string entryText(const std::string& appName, const std::string& executable,
                                 const std::vector<std::string>& arguments);

  private:
    std::string _appName = "kibbo";
    std::string _executable;
    std::vector<std::string> _arguments;
};

}  // namespace kibbo
