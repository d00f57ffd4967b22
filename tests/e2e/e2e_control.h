#pragma once

// A line-based control for end-to-end checks, attached to the running application:
// reads "<n> <command> [arguments]" lines from standard input and answers each with
// lines "<n> <answer>" on standard output, the last one "<n> end".
//
// Commands:
//   windows                    one "window <id> <visible 0|1> <launch argument|-> <title>"
//                              per engine
//   show <title>, hide <title> through the multi-window facility
//   native <method> <json>     a call on "kibbo/native_window"; "reply <json>" or
//                              "error <text>"
//   hud <method> <json>        a call on "kibbo/hud" as the pet window makes it; answered
//                              the same way
//   pet <method> <json>        a call on "kibbo/pet" as the library window makes it;
//                              answered the same way
//   walk <seconds> <title>     starts a walk of that window with the pet window's own
//                              mover and walk driver; answers "walking" at once
//   walkstate <title>          "walkstate <running 0|1> <facing left|right|-> <turns>
//                              <result pending|true|false|error>" of its last walk
//   tray                       "tray <shown 0|1> <label>|<label>|..."
//   click <key>                a tray menu item's click
//   hudaction <key>            a HUD panel button: "hudAction" over "kibbo/hud" from the
//                              HUD window's engine; "reply <json>" or "error <text>"

#include "platform/application.h"

#include <memory>

namespace kibbo::e2e {

// Creates the control; it answers for as long as the returned object lives.
std::shared_ptr<void> attachControl(RunningApplication& app);

}  // namespace kibbo::e2e
