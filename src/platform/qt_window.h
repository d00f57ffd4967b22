#pragma once

// The window facility of one engine: a top-level Qt widget. The native window host
// finds these by title to place them and to make them pass the mouse through.

#include "core/async/future.h"
#include "facilities/window.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QTimer;

namespace kibbo {

class QtWindow;

// The top-level widget: forwards what the facility needs to know and holds the root
// view as its only child.
class EngineWindowWidget : public QWidget {
  public:
    explicit EngineWindowWidget(QtWindow& owner);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QtWindow& _owner;
};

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
    const std::string& title() const { return _title; }
    QWidget* widget() const { return _widget; }
    bool destroyed() const { return _destroyed; }
    // Completes once the options were applied and the ready callback finished.
    Future<void> readyToShow() const { return _ready.future(); }
    void setContent(QWidget* content);
    void moveTo(QPoint topLeft);
    void setFrame(QRect frame);
    void showAt(QPoint topLeft);
    // False when the platform cannot make a window pass the mouse through (no X11).
    bool setIgnoresMouse(bool ignore);
    bool ignoresMouse() const { return _ignoresMouse; }
    QRect currentFrame() const;

  private:
    friend class EngineWindowWidget;

    void _applyFlags(Qt::WindowFlags flags);
    void _emit(WindowEvent event);
    void _onClose();
    void _onShow();
    void _onResize();
    void _onStateChange(Qt::WindowStates old);
    void _onActivation();
    bool _onManualDragMove();
    void _endManualDrag();
    void _finishDrag();
    void _reapplyFrameAfterShow();
    void _scheduleShapeUpdate();
    void _updateShapeFromAlpha();
    bool _compositorRunning();

    QPointer<EngineWindowWidget> _widget;
    QPointer<QWidget> _content;
    std::string _title;
    bool _transparent = false;
    bool _skipTaskbar = false;
    bool _preventClose = false;
    bool _ignoresMouse = false;
    bool _destroyed = false;
    bool _minimised = false;      // as last reported, so echoes of a change are not repeated
    std::optional<QRect> _frame;  // the frame last set by the behaviour
    std::optional<Size> _minimumSize;
    Promise<void> _ready;

    // Dragging.
    std::optional<Promise<void>> _drag;
    bool _manualDrag = false;
    QPoint _dragOffset;
    QTimer* _dragPoll = nullptr;

    // Without a compositor a translucent window is shaped from its alpha.
    QTimer* _shapeTimer = nullptr;
    QRegion _shape;
    bool _shaped = false;          // a bounding shape is set
    bool _renderingShape = false;  // the view paints for the shape, not the screen
    bool _compositor = false;      // as the X server last said, at _compositorAsked
    QElapsedTimer _compositorAsked;

    std::function<void()> _onDestroyed;
    int _nextListener = 1;
    std::map<int, std::function<void(WindowEvent)>> _listeners;
};

}  // namespace kibbo
