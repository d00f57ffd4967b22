#pragma once

// Where the pointer is, from a window's own pointer events while it is in the window.
// Asking the display server costs a round trip, and the pet window asks 20 times a second:
// while the pointer rests on the window the record answers instead. It is trusted for a
// short while after an event or after the server agreed with it, so a lost leave event
// costs at most that long.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace kibbo {

class PointerWatch final : public QObject {
  public:
    static constexpr std::chrono::milliseconds kTrusted{500};
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit PointerWatch(QWidget& window, Clock clock = &std::chrono::steady_clock::now);

    // Watches the native window; it exists once the widget was shown. Again: nothing.
    void attach();
    // The pointer's desktop position while it is in the window and the record is fresh.
    std::optional<QPoint> position() const;
    // What the display server said: a record it disagrees with is dropped.
    void checked(QPoint position);
    // The window gets no pointer events from now on (it passes the mouse through).
    void forget();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _seen(QPoint position);

    QPointer<QWidget> _window;
    QPointer<QObject> _watched;
    Clock _clock;
    std::optional<QPoint> _position;  // while the pointer is in the window
    std::chrono::steady_clock::time_point _at;
};

}  // namespace kibbo
