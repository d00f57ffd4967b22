#pragma once

// Moves a top-level widget with the pointer while a button stays down. The window manager
// moves it when it takes the move (it then holds the pointer, and the X server tells when
// the button is up); without one the widget follows the pointer itself.

#include "core/async/future.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace kibbo {

// Whether any pointer button is down now, as Qt or the X server knows it.
bool anyPointerButtonDown();

class WindowDrag final : public QObject {
  public:
    // `moved(topLeft)` runs with each position a manual drag gives the widget, and with
    // the widget's position when a drag ends. `buttonDown` is asked when a drag starts.
    WindowDrag(QWidget& widget, std::function<void(QPoint topLeft)> moved,
               std::function<bool()> buttonDown = anyPointerButtonDown);
    // Completes a drag under way.
    ~WindowDrag() override;

    // Completes when the drag ends: at once when the widget is hidden or no button is
    // down; a second start during a drag joins it.
    Future<void> start();
    // Ends a drag under way (the window goes away).
    void end();
    bool dragging() const { return _drag.has_value(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _endManual();
    void _finish();

    QPointer<QWidget> _widget;
    std::function<void(QPoint)> _moved;
    std::function<bool()> _buttonDown;
    std::optional<Promise<void>> _drag;
    bool _manual = false;
    QPoint _offset;  // the pointer from the widget's top-left corner, for a manual drag
    QTimer _poll;    // asks the X server for the button during a window manager's move
};

}  // namespace kibbo
