#pragma once

// The window facility of one engine: a top-level Qt widget. The native window host
// finds these by title to place them and to make them pass the mouse through.

#include "core/async/future.h"
#include "core/listener_list.h"
#include "facilities/window.h"
#include "platform/alpha_window_shape.h"
#include "platform/window_drag.h"
#include "platform/window_frame.h"
#include "platform/x11.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <string>

namespace kibbo {

class QtWindow final : public WindowFacility {
  public:
    // `onDestroyed` runs (later, through the loop) once destroy() was called.
    explicit QtWindow(std::function<void()> onDestroyed = {});
    ~QtWindow() override;

    Future<void> initialise() override;
    Future<void> waitUntilReadyToShow(WindowOptions options,
                                      std::function<Future<void>()> ready) override;
    Future<void> setFrameless() override;
    Future<void> setAlwaysOnTop(bool onTop) override;
    Future<void> setHasShadow(bool shadow) override;
    Future<void> setResizable(bool resizable) override;
    Future<void> setPreventClose(bool prevent) override;
    Future<void> show() override;
    Future<void> hide() override;
    Future<void> focus() override;
    Future<bool> isVisible() override;
    Future<Rect> frame() override;
    Future<void> startDragging() override;
    Future<void> destroy() override;
    Subscription listen(std::function<void(WindowEvent)> listener) override;

    // For the native window host and the views.
    const std::string& title() const { return _frame.title(); }
    QWidget* widget() const { return _widget; }
    bool destroyed() const { return _destroyed; }
    // Completes once the options were applied and the ready callback finished.
    Future<void> readyToShow() const { return _ready.future(); }
    // The root view, the widget's only child.
    void setContent(QWidget* content);
    void moveTo(QPoint topLeft);
    void setFrame(QRect frame);
    void showAt(QPoint topLeft);
    // False when the platform cannot make a window pass the mouse through (no X11).
    bool setIgnoresMouse(bool ignore);
    bool ignoresMouse() const { return _ignoresMouse; }
    QRect currentFrame() const;
    // The pointer relative to the window's top-left corner. Asked 20 times a second while
    // the pet is on the desktop, where a round trip to the display server per call costs
    // more than the rest of the poll: the answer is the server's to the previous call when
    // that was recent, otherwise it is asked for and waited for.
    QPoint cursorInWindow();

  private:
    void _emit(WindowEvent event);
    void _onClose();
    void _onShow();
    void _onResize();
    void _onStateChange();
    void _onActivation();

    QPointer<QWidget> _widget;
    QPointer<QWidget> _content;
    WindowFrame _frame;
    WindowDrag _drag;
    AlphaWindowShape _shape;
    x11::PointerQuery _pointer;
    bool _preventClose = false;
    bool _ignoresMouse = false;
    bool _destroyed = false;
    bool _minimised = false;  // as last reported, so echoes of a change are not repeated
    Promise<void> _ready;

    std::function<void()> _onDestroyed;
    ListenerList<WindowEvent> _listeners;
};

}  // namespace kibbo
