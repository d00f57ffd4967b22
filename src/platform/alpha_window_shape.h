#pragma once

// Without a compositor the transparent pixels of a translucent window show black: the
// window is cut to the pixels its content draws (a 1-bit shape from their alpha), and
// the cut is taken off again when a compositor starts.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>

namespace kibbo {

// The display server's side of a window's shape.
class ShapeServer {
  public:
    virtual ~ShapeServer() = default;
    // False when windows cannot be shaped at all (no X11).
    virtual bool canShape() const = 0;
    virtual bool compositorRunning() = 0;
    virtual bool setShape(QWidget* window, const QRegion& region) = 0;
    virtual bool resetShape(QWidget* window) = 0;
};

// The X server's shape extension and compositor selection.
std::unique_ptr<ShapeServer> x11ShapeServer();

class AlphaWindowShape final : public QObject {
  public:
    // Reshaping costs a render of the content: `delay` gathers the paints of a playing
    // clip into one reshape.
    explicit AlphaWindowShape(QWidget& window,
                              std::unique_ptr<ShapeServer> server = x11ShapeServer(),
                              std::chrono::milliseconds delay = std::chrono::milliseconds(100));

    // The widget whose pixels make the shape; its paints and resizes reshape the window.
    void setContent(QWidget* content);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _schedule();
    bool _compositorRunning();
    void _update();

    QPointer<QWidget> _window;
    QPointer<QWidget> _content;
    std::unique_ptr<ShapeServer> _server;
    QTimer _timer;
    QRegion _shape;
    bool _shaped = false;      // a shape is set
    bool _rendering = false;   // the content paints for the shape, not the screen
    bool _compositor = false;  // as the server last said, at _compositorAsked
    QElapsedTimer _compositorAsked;
};

}  // namespace kibbo
