#pragma once

// Answers "kibbo/native_window" for the windows of this process, found by title:
// "setIgnoresMouse", "moveTo", "setRect", "showAt" and "cursor". Positions are the
// desktop's logical coordinates, the same in which the window facility reports frames
// and the displays facility work areas, so no conversion is needed.
//
// Replies: null for the four operations, a map {"x","y","width","height"} for
// "cursor"; the error "bad_args" for missing or non-number arguments, "not_found" for
// a title no window has, "unsupported" when the session cannot make a window pass the
// mouse through (no X11); not-implemented for any other method.

#include "core/method_channel.h"
#include "platform/qt_window.h"

#include <functional>
#include <string>

namespace kibbo {

class NativeWindowHost {
  public:
    using Finder = std::function<QtWindow*(const std::string& title)>;

    NativeWindowHost(MethodChannelRegistry& channels, Finder find);

    MethodReply answer(const MethodCall& call);

  private:
    Finder _find;
    MethodChannel _channel;
};

}  // namespace kibbo
