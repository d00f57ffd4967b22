/*
 * Keeps the user's autostart choice on disk and makes the system's login item match it. A start
 * applies the saved choice, while a new choice is saved first and applied second. Both steps catch
 * their own failures, so one failing does not stop the other.
 */
#include "services/autostart.h"

#include "core/error_text.h"
#include "core/json_file.h"
#include "core/log.h"

#include <exception>

namespace kibbo {
namespace {

constexpr const char* kLog = "kibbo.autostart";

}  // namespace

Autostart::Autostart(LoginItem& loginItem, std::string dataFolder, std::string executablePath)
    : _loginItem(loginItem),
      _dataFolder(std::move(dataFolder)),
      _executablePath(std::move(executablePath)) {}

bool Autostart::wanted() const {
    JsonFileRead read = readJsonFile(_dataFolder + "/autostart.json");
    if (read.status != FileReadStatus::ok) {
        return false;
    }
    auto enabled = readBool(read.value, "enabled");
    return enabled.value_or(false);
}

Future<void> Autostart::apply() {
    return _set(wanted());
}

// Saving comes first, so a choice the login item fails to take on is still there for the next
// apply.
Future<void> Autostart::choose(bool on) {
    _remember(on);
    co_await _set(on);
}

Future<void> Autostart::_set(bool on) {
    try {
        // Name and path are set before each switch, within the try, so a failure here is logged
        // too.
        _loginItem.setUp("Tovali", _executablePath);
        if (on) {
            co_await _loginItem.enable();
        } else {
            co_await _loginItem.disable();
        }
    } catch (...) {
        logLine(kLog, std::string("autostart ") + (on ? "on" : "off") +
                          " failed: " + errorText(std::current_exception()));
    }
}

void Autostart::_remember(bool on) {
    try {
        // writeJsonAtomic creates the data folder when it is missing.
        writeJsonAtomic(_dataFolder + "/autostart.json", Json{{"enabled", on}});
    } catch (const std::exception& e) {
        logLine(kLog, std::string("saving autostart.json failed: ") + e.what());
    }
}

}  // namespace kibbo
