#pragma once

#include "core/subscription.h"

#include <functional>

namespace kibbo {

// The session asks the process to end (a terminate or interrupt signal at logout or
// from the terminal). The listener runs on the loop thread; with no listener the
// process ends at once.
class QuitRequests {
  public:
    virtual ~QuitRequests() = default;
    [[nodiscard]] virtual Subscription listen(std::function<void()> listener) = 0;
};

}  // namespace kibbo
