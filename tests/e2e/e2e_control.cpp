/*
 * Lets a driver steer the running application over standard input and output. A socket notifier
 * calls _read when input arrives; it gathers bytes into whole lines and hands each to _handle,
 * which splits off the tag and the command. Simple commands answer at once, while channel calls
 * return a future and answer when it completes, so answers to different tags can interleave and
 * the tag tells them apart. Whichever path takes a command also has to send its closing "end",
 * once.
 */
#include "e2e_control.h"

#include "e2e_walk.h"

#include "core/async/future.h"
#include "core/async/unawaited.h"
#include "core/json.h"
#include "core/method_channel.h"
#include "core/window_channel.h"
#include "platform/engine_host.h"
#include "platform/qt_tray.h"

#include <QSocketNotifier>

#include <unistd.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace kibbo::e2e {
namespace {

// "<method> <json>" as a method and its arguments (null when there are none); none when
// the JSON does not parse.
std::optional<std::pair<std::string, Json>> methodCall(const std::string& rest) {
    // The method ends at the first blank and the remainder of the line is the JSON, which may
    // itself contain blanks.
    std::istringstream args(rest);
    std::string method;
    args >> method;
    std::string json;
    std::getline(args, json);
    std::optional<Json> parsed = parseJson(json.empty() ? "null" : json);
    if (!parsed) {
        return std::nullopt;
    }
    return std::pair{method, std::move(*parsed)};
}

}  // namespace

// Holds a reference to the application, which must therefore outlive it.
class Control {
  public:
    explicit Control(RunningApplication& app)
        : _app(app),
          _walks(app.methodChannels, app.displays),
          _notifier(STDIN_FILENO, QSocketNotifier::Read) {
        // The lambda uses this, and the connection ends with _notifier, a member, so no call can
        // arrive after the control is destroyed.
        QObject::connect(&_notifier, &QSocketNotifier::activated, &_notifier, [this] { _read(); });
    }

  private:
    void _read() {
        char buffer[4096];
        ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            // At end of input the descriptor stays readable, so an enabled notifier would fire
            // over and over.
            _notifier.setEnabled(false);  // the driver closed its end
            return;
        }
        _pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t eol;
        // One read may bring several lines or part of one: "1 win" waits in _pending until "dows"
        // and the line end arrive. A line is removed before it is handled, so it can't be taken
        // twice.
        while ((eol = _pending.find('\n')) != std::string::npos) {
            std::string line = _pending.substr(0, eol);
            _pending.erase(0, eol + 1);
            _handle(line);
        }
    }

    static void say(const std::string& tag, const std::string& text) {
        std::printf("%s %s\n", tag.c_str(), text.c_str());
        // Output to a pipe is buffered in blocks; without the flush the driver would wait for an
        // answer that is still in the buffer.
        std::fflush(stdout);
    }

    void _handle(const std::string& line) {
        std::istringstream in(line);
        std::string tag, command;
        in >> tag >> command;
        std::string rest;
        std::getline(in, rest);
        // Drops just the blank after the command. "3 show My Pet" gives the tag 3, the command
        // show and the rest "My Pet", inner blanks kept.
        if (!rest.empty() && rest[0] == ' ') {
            rest.erase(0, 1);
        }
        if (command == "windows") {
            for (const WindowId& id : _app.engines.ids()) {
                QtWindow* w = _app.engines.window(id);
                std::string argument = _app.engines.launchArgumentOf(id);
                // The title comes last because it may contain blanks, and "-" stands for an empty
                // launch argument so that the number of fields before it stays fixed.
                say(tag, "window " + id + " " + (w->widget()->isVisible() ? "1" : "0") + " " +
                             (argument.empty() ? "-" : argument) + " " + w->title());
            }
        } else if (command == "show" || command == "hide") {
            QtWindow* w = _app.engines.windowByTitle(rest);
            if (w == nullptr) {
                say(tag, "error no window " + rest);
            } else if (command == "show") {
                // Not waited for: the "end" that follows says that the call was made, not that the
                // window has appeared.
                unawaited(w->show(), "kibbo.e2e", "show failed: ");
            } else {
                unawaited(w->hide(), "kibbo.e2e", "hide failed: ");
            }
        } else if (command == "native") {
            if (auto call = methodCall(rest)) {
                _native(tag, call->first, call->second);
                return;  // answers when the reply arrives
            }
            say(tag, "error bad json");
        } else if (command == "hud") {
            if (auto call = methodCall(rest)) {
                _hud(tag, call->first, call->second);
                return;  // answers when the reply arrives
            }
            say(tag, "error bad json");
        } else if (command == "pet") {
            if (auto call = methodCall(rest)) {
                _pet(tag, call->first, call->second);
                return;  // answers when the reply arrives
            }
            say(tag, "error bad json");
        } else if (command == "walk") {
            _walk(tag, rest);
        } else if (command == "walkstate") {
            std::optional<std::string> state = _walks.state(rest);
            say(tag, state ? "walkstate " + *state : "error no walk of " + rest);
        } else if (command == "tray") {
            std::string labels;
            for (const auto& item : _app.tray.menuItems()) {
                labels += (labels.empty() ? "" : "|") + item.label;
            }
            say(tag, std::string("tray ") + (_app.tray.iconShown() ? "1" : "0") + " " + labels);
        } else if (command == "click") {
            _app.tray.clickItem(rest);
        } else if (command == "hudaction") {
            _hudAction(tag, rest);
            return;  // answers when the reply arrives
        } else {
            say(tag, "error unknown command " + command);
        }
        say(tag, "end");
    }

    // Returns without sending "end" on any path, because _handle sends it afterwards.
    void _walk(const std::string& tag, const std::string& rest) {
        std::istringstream args(rest);
        double seconds = 0;
        std::string title;
        // The finiteness check is needed because NaN would pass both comparisons.
        if (!(args >> seconds) || !std::isfinite(seconds) || seconds <= 0 || seconds > 600) {
            say(tag, "error walk needs seconds (0 to 600) and a title");
            return;
        }
        std::getline(args >> std::ws, title);
        QtWindow* w = _app.engines.windowByTitle(title);
        if (w == nullptr) {
            say(tag, "error no window " + title);
            return;
        }
        // Seconds are rounded to whole milliseconds, so 1.5 gives 1500. The title is passed along
        // as the name by which walkstate asks for this walk.
        _walks.start(
            *w, title,
            std::chrono::milliseconds(static_cast<long long>(std::lround(seconds * 1000))));
        say(tag, "walking");
    }

    // Sends what the HUD window sends when one of its buttons is pressed.
    void _hudAction(const std::string& tag, const std::string& key) {
        std::string hud;
        for (const WindowId& id : _app.engines.ids()) {
            if (_app.engines.launchArgumentOf(id) == "hud_window") {
                hud = id;
            }
        }
        if (hud.empty()) {
            say(tag, "error no HUD window");
            // _handle has already left the answer to this method, so the error path must close it
            // here.
            say(tag, "end");
            return;
        }
        _answerWhenDone(
            tag, _app.windowChannels.invoke("kibbo/hud", hud, "hudAction", Json{{"key", key}}));
    }

    void _native(const std::string& tag, const std::string& method, const Json& args) {
        MethodChannel channel(_app.methodChannels, "kibbo/native_window");
        _answerWhenDone(tag, channel.invokeMethod(method, args));
    }

    // A call on "kibbo/hud" as the pet window (the first engine) makes it.
    void _hud(const std::string& tag, const std::string& method, const Json& args) {
        const std::vector<WindowId> ids = _app.engines.ids();
        WindowChannelTransport pet(_app.windowChannels, "kibbo/hud", ids.empty() ? "" : ids[0]);
        _answerWhenDone(tag, pet.invoke(method, args));
    }

    // A call on "kibbo/pet" as the library window makes it (its window, when one is
    // open, so that only the pet window is at the other end).
    void _pet(const std::string& tag, const std::string& method, const Json& args) {
        // Used as the sender when no library window is open.
        EngineId library = "e2e";
        for (const WindowId& id : _app.engines.ids()) {
            if (_app.engines.launchArgumentOf(id) == "main_window") {
                library = id;
            }
        }
        _answerWhenDone(tag, _app.windowChannels.invoke("kibbo/pet", library, method, args));
    }

    // Static, and the callback holds a copy of the tag but no this, so a reply that arrives after
    // the control is gone can still be printed.
    static void _answerWhenDone(const std::string& tag, Future<Json> reply) {
        reply.whenComplete([tag](Future<Json> done) {
            if (done.hasError()) {
                try {
                    // Throwing the stored exception again is the way to reach its message.
                    std::rethrow_exception(done.error());
                } catch (const std::exception& e) {
                    say(tag, std::string("error ") + e.what());
                }
            } else {
                say(tag, "reply " + done.value().dump());
            }
            say(tag, "end");
        });
    }

    RunningApplication& _app;
    Walks _walks;
    QSocketNotifier _notifier;
    std::string _pending;
};

std::shared_ptr<void> attachControl(RunningApplication& app) {
    // The shared pointer remembers how to delete a Control even as a pointer to void, so dropping
    // the last copy runs its destructor and stops the reading.
    return std::make_shared<Control>(app);
}

}  // namespace kibbo::e2e
