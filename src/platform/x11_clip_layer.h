#pragma once

// A playing clip shown straight on the X server, past Qt's painting: a child window of
// the top-level window, over the clip's part of it, filled from an image in shared memory
// (MIT-SHM). Each frame then costs one put request instead of a widget repaint, a
// backing-store paint with its round trip to the server, and a flush.
//
// Only where the window's alpha shows as it is (a 32-bit window and a compositor); the
// child takes no pointer input, so the top-level window keeps every event. Anything Qt
// paints over the clip's part would be hidden under the child: the caller hides the layer
// while something is to be drawn there. GUI thread only.

#include <QAbstractNativeEventFilter>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QSize>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace kibbo {

class X11ClipLayer final : private QAbstractNativeEventFilter {
  public:
    // None without X11, over a network connection, or where the server cannot take shared
    // memory as a file descriptor (MIT-SHM 1.2).
    static std::unique_ptr<X11ClipLayer> create();
    ~X11ClipLayer() override;
    X11ClipLayer(const X11ClipLayer&) = delete;
    X11ClipLayer& operator=(const X11ClipLayer&) = delete;

    // A `size` image (Format_ARGB32_Premultiplied) in memory shared with the server, for
    // put(); the one from before goes unless it has this size. Null when it cannot be
    // made. Its pixels must not be written while the server may still read them:
    // finishReads() first.
    QImage image(QSize size);
    // Returns once the server has read what the last put() asked of the image.
    void finishReads();

    // Shows the layer at `geometry` (device pixels of `topLevel`), making, moving or
    // mapping its window as needed; its content is undefined until the next put(). False
    // where it cannot show (usable()).
    bool show(QWidget* topLevel, const QRect& geometry);
    void hide();
    bool shown() const { return _mapped; }
    // Runs when the server lost some of the layer's pixels (it was mapped again, resized
    // or uncovered) and cleared them: everything is to be put again.
    void onExposed(std::function<void()> exposed) { _exposed = std::move(exposed); }

    // Clears `clear` of the layer and puts the `rect` part of `image` (the one image()
    // gave, the layer's size) at the same place.
    bool put(const QImage& image, const QRect& rect, const QRegion& clear);

  private:
    X11ClipLayer() = default;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override;
    // Whether the layer can show over `topLevel` now: it is created, 32 bits deep and a
    // compositor runs (asked of the server at most every few seconds).
    bool usable(QWidget* topLevel);
    void _dropImage();
    void _dropWindow();

    struct Segment {
        std::uint32_t id = 0;  // the server's name of it
        void* memory = nullptr;
        std::size_t bytes = 0;
        QSize size;
    };

    std::optional<Segment> _segment;
    std::optional<unsigned int> _reading;  // the round trip that follows the last put
    std::uintptr_t _parent = 0;            // the top-level window the layer was made in
    std::uint32_t _window = 0;             // 0: none
    std::uint32_t _gc = 0;
    std::uint8_t _depth = 0;  // of the top-level window
    QRect _geometry;
    bool _mapped = false;
    bool _compositor = false;
    std::optional<std::chrono::steady_clock::time_point> _compositorAsked;
    std::function<void()> _exposed;
};

}  // namespace kibbo
