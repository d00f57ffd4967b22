#pragma once

// Quit requests from the terminate, interrupt and hang-up signals: the handler only
// writes a byte to a pipe; the loop thread reads it and calls the listener.

#include "core/listener_list.h"
#include "facilities/quit_requests.h"

#include <functional>
#include <memory>

class QSocketNotifier;

namespace kibbo {

class UnixQuitRequests final : public QuitRequests {
  public:
    // `fallback` runs when a request arrives and nobody listens.
    explicit UnixQuitRequests(std::function<void()> fallback);
    ~UnixQuitRequests() override;

    Subscription listen(std::function<void()> listener) override;

  private:
    void _onSignal();

    std::function<void()> _fallback;
    ListenerList<> _listeners;
    std::unique_ptr<QSocketNotifier> _notifier;
};

}  // namespace kibbo
