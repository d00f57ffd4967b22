#pragma once

// The options and the frame of one top-level widget: its title, flags and sizes, and the
// frame the behaviour last set, which wins over where a window manager puts the window.

#include "facilities/window.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>
#include <string>

namespace kibbo {

class WindowFrame {
  public:
    explicit WindowFrame(QWidget& widget);

    // Title, flags, translucency and sizes; translucency only takes effect before the
    // native window exists (it needs an alpha visual).
    void apply(const WindowOptions& options);
    void setFrameless();
    void setAlwaysOnTop(bool onTop);
    void setResizable(bool resizable);

    const std::string& title() const { return _title; }

    // The frame last set, or the widget's own while none was.
    QRect current() const;
    void set(QRect frame);
    // Keeps the size.
    void moveTo(QPoint topLeft);
    // The user moved the window: a frame that was set follows it.
    void followMove(QPoint topLeft);

    // From the widget's show event: window managers strip the skip-taskbar states
    // whenever a window is hidden.
    void onShowEvent();
    // After showing the widget: some window managers place a window at (0, 0) just after
    // mapping it, so the frame set is applied now and once more when the mapping settled.
    void reapplyAfterShow();

  private:
    void _applyFlags(Qt::WindowFlags flags);

    QPointer<QWidget> _widget;
    std::string _title;
    bool _skipTaskbar = false;
    std::optional<QRect> _frame;
    std::optional<Size> _minimumSize;
};

}  // namespace kibbo
