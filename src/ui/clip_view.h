#pragma once

// The pet window's view of its clip surface: the shown texture's current frame, the square
// canvas scaled to fill the view, flipped left to right when the surface is mirrored, and
// fully transparent wherever the frame has no pixels.
//
// Playback cost is what matters here, so the view does as little as it can: it pulls a
// frame only when the registry signalled one (and only while visible), scales only the
// target pixels the frame's drawn rectangle reaches, skips scaling a frame it has already
// scaled for the same size and mirroring, and repaints only the old and new drawn
// rectangles. Repaints for any other reason draw what it has. Once a clip loops, its
// scaled frames are kept (KeptFrames) and later rounds are shown from them without pulling,
// where the source can follow (TextureSource::showKeptFrame). Where the X server can
// show the frames itself (X11ClipLayer), they go to it without a widget repaint, unless
// the clip is covered (setDirectAllowed).

#include "core/subscription.h"
#include "platform/qt_clip_surface.h"
#include "platform/x11_clip_layer.h"
#include "seethru/pixel_buffer.h"
#include "ui/kept_frames.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

namespace kibbo::ui {

class ClipView : public QWidget {
  public:
    // `surface` must outlive the view.
    explicit ClipView(QtClipSurface& surface, QWidget* parent = nullptr);
    ~ClipView() override;

    // Whether frames may be shown past Qt's painting; not while the parent draws over
    // the clip, which would then be hidden under them.
    void setDirectAllowed(bool allowed);
    bool directAllowed() const { return _directAllowed; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    // What the scaled image was made from.
    struct ScaledFrom {
        std::int64_t textureId = 0;
        std::uint32_t frameIndex = 0;
        QSize target;
        bool mirrored = false;
        bool operator==(const ScaledFrom&) const = default;
    };

    enum class Repaint { now, later };

    void _surfaceChanged(QtClipSurface::Change change);
    void _follow(std::optional<std::int64_t> textureId);
    void _frameSignalled();
    // Takes the source's current frame; false, changing nothing, when it gives none.
    bool _pull();
    // Shows the source's current frame from the kept frames; false when it cannot.
    bool _showKept();
    // Before rescaling for a new size or mirroring: the frame at hand must be the one on
    // show, which it is not after frames shown from the kept ones.
    void _catchUp();
    // Before _image is written: sized to `target` and no longer read by the server.
    void _sizeImage(QSize target);
    void _rescale(Repaint repaint);
    QSize _targetSize() const;
    // Shows _imageRect of _image, where `old` (device pixels) showed the frame before.
    void _present(const QRect& old, Repaint repaint);
    void _repaint(const QRect& deviceRect, Repaint repaint);
    // Whether frames go through the layer now; shows or hides it to suit.
    bool _direct();
    void _leaveDirect();
    QRect _deviceGeometry() const;

    QtClipSurface& _surface;
    Subscription _surfaceSubscription;
    Subscription _frameSubscription;
    std::optional<std::int64_t> _textureId;  // the texture followed
    bool _framePending = false;              // signalled while hidden: pull when shown
    seethru::PixelBufferRef _frame;          // the last frame pulled, kept to rescale
    bool _frameBehind = false;               // frames were shown from _kept since the pull
    bool _sourceLoops = false;               // what the source said at the last pull
    KeptFrames _kept;
    bool _freedAfterKept = false;           // freed memory was handed back since the clip came
    std::optional<ScaledFrom> _scaledFrom;  // what _imageRect of _image shows; none: nothing
    std::unique_ptr<X11ClipLayer> _layer;   // none where the server cannot show frames
    bool _directAllowed = true;
    bool _imageShared = false;  // _image is the layer's
    bool _layerStale = false;   // the layer shows nothing reliable: clear it all at the next put
    QImage _image;              // view-sized; only _imageRect is current
    QRect _imageRect;           // in device pixels of the view
};

}  // namespace kibbo::ui
