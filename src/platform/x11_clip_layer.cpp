#include "platform/x11_clip_layer.h"

#include "platform/x11.h"
#include "platform/xcb_calls.h"

#include <QCoreApplication>
#include <QWidget>

#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>  // xcb_poll_for_reply

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace kibbo {
namespace {

// Compositors come and go rarely; asking costs round trips.
constexpr std::chrono::seconds kCompositorRecheck{5};

using xcb::Reply;

// Memory is shared by passing its descriptor, which only a local socket carries: over a
// network connection (a forwarded display) the attempt would break the connection.
bool localSocket(xcb_connection_t* c) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    return ::getsockname(xcb_get_file_descriptor(c), reinterpret_cast<sockaddr*>(&address),
                         &length) == 0 &&
           address.ss_family == AF_UNIX;
}

}  // namespace

std::unique_ptr<X11ClipLayer> X11ClipLayer::create() {
    xcb_connection_t* c = x11::connection();
    if (c == nullptr || !localSocket(c) || !xcb::hasExtension(c, &xcb_shm_id) ||
        !xcb::hasExtension(c, &xcb_shape_id)) {
        return nullptr;
    }
    // The image's pixels are 32-bit words in the host's order, which is little-endian
    // here: the server must read them so.
    if (xcb_get_setup(c)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        return nullptr;
    }
    Reply<xcb_shm_query_version_reply_t> version(
        xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
    if (!version || version->major_version < 1 ||
        (version->major_version == 1 && version->minor_version < 2)) {
        return nullptr;
    }
    std::unique_ptr<X11ClipLayer> layer(new X11ClipLayer());
    QCoreApplication::instance()->installNativeEventFilter(layer.get());
    return layer;
}

X11ClipLayer::~X11ClipLayer() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    if (x11::connection() == nullptr) {
        return;
    }
    finishReads();
    _dropImage();
    _dropWindow();
    if (_gc != 0) {
        xcb_free_gc(x11::connection(), _gc);
    }
    xcb_flush(x11::connection());
}

QImage X11ClipLayer::image(QSize size) {
    xcb_connection_t* c = x11::connection();
    if (c == nullptr || size.isEmpty()) {
        return {};
    }
    if (!_segment || _segment->size != size) {
        finishReads();
        _dropImage();
        const std::size_t bytes = std::size_t(size.width()) * 4 * std::size_t(size.height());
        const int fd = ::memfd_create("kibbo-clip", MFD_CLOEXEC);
        if (fd < 0) {
            return {};
        }
        void* memory = MAP_FAILED;
        if (::ftruncate(fd, static_cast<off_t>(bytes)) == 0) {
            memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        }
        if (memory == MAP_FAILED) {
            ::close(fd);
            return {};
        }
        const std::uint32_t id = xcb_generate_id(c);
        // The server only reads it. xcb closes the descriptor once it is sent.
        xcb_generic_error_t* error =
            xcb_request_check(c, xcb_shm_attach_fd_checked(c, id, fd, /*read_only=*/1));
        if (error != nullptr) {
            std::free(error);
            ::munmap(memory, bytes);
            return {};
        }
        _segment = Segment{id, memory, bytes, size};
    }
    return QImage(static_cast<uchar*>(_segment->memory), size.width(), size.height(),
                  size.width() * 4, QImage::Format_ARGB32_Premultiplied);
}

void X11ClipLayer::finishReads() {
    xcb_connection_t* c = x11::connection();
    if (!_reading || c == nullptr) {
        return;
    }
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    // Usually answered long ago: a frame comes tens of milliseconds after the last.
    if (xcb_poll_for_reply(c, *_reading, &reply, &error) == 0) {
        reply = xcb_get_input_focus_reply(c, xcb_get_input_focus_cookie_t{*_reading}, &error);
    }
    std::free(reply);
    std::free(error);
    _reading.reset();
}

bool X11ClipLayer::usable(QWidget* topLevel) {
    xcb_connection_t* c = x11::connection();
    // winId() would create a native window that does not exist yet.
    if (c == nullptr || topLevel == nullptr || !topLevel->testAttribute(Qt::WA_WState_Created)) {
        return false;
    }
    const std::uintptr_t parent = topLevel->internalWinId();
    if (parent != _parent) {
        // Made anew (or first seen): a window made in the old one went with it.
        _window = 0;
        _mapped = false;
        _parent = parent;
        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(
            c, xcb_get_geometry(c, static_cast<xcb_drawable_t>(parent)), nullptr));
        _depth = geometry ? geometry->depth : 0;
    }
    if (_depth != 32) {
        return false;  // no alpha channel: the window is cut to shape from Qt's paints
    }
    const auto now = std::chrono::steady_clock::now();
    if (!_compositorAsked || now - *_compositorAsked >= kCompositorRecheck) {
        _compositor = x11::compositorRunning();
        _compositorAsked = now;
    }
    return _compositor;
}

bool X11ClipLayer::show(QWidget* topLevel, const QRect& geometry) {
    if (geometry.isEmpty() || !usable(topLevel)) {
        return false;
    }
    xcb_connection_t* c = x11::connection();
    const bool changed = _window == 0 || geometry != _geometry || !_mapped;
    if (_window == 0) {
        _window = xcb_generate_id(c);
        // What the server loses it clears to transparent and reports, to be put again.
        const std::uint32_t values[] = {0, XCB_EVENT_MASK_EXPOSURE};
        xcb_create_window(
            c, XCB_COPY_FROM_PARENT, _window, static_cast<xcb_window_t>(_parent),
            static_cast<std::int16_t>(geometry.x()), static_cast<std::int16_t>(geometry.y()),
            static_cast<std::uint16_t>(geometry.width()),
            static_cast<std::uint16_t>(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        // An empty input region: the pointer finds the top-level window as if the layer
        // were not there, and Qt sees every event as its own.
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                             _window, 0, 0, 0, nullptr);
        if (_gc == 0) {
            _gc = xcb_generate_id(c);
            const std::uint32_t gcValues[] = {0, 0};  // transparent black; no exposures
            xcb_create_gc(c, _gc, _window, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, gcValues);
        }
        _geometry = geometry;
    } else if (geometry != _geometry) {
        const std::uint32_t values[] = {static_cast<std::uint32_t>(geometry.x()),
                                        static_cast<std::uint32_t>(geometry.y()),
                                        static_cast<std::uint32_t>(geometry.width()),
                                        static_cast<std::uint32_t>(geometry.height())};
        xcb_configure_window(c, _window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        _geometry = geometry;
    }
    if (!_mapped) {
        xcb_map_window(c, _window);
        _mapped = true;
    }
    if (changed) {
        xcb_flush(c);
    }
    return true;
}

void X11ClipLayer::hide() {
    xcb_connection_t* c = x11::connection();
    if (!_mapped || c == nullptr) {
        return;
    }
    xcb_unmap_window(c, _window);
    xcb_flush(c);
    _mapped = false;
}

bool X11ClipLayer::put(const QImage& image, const QRect& rect, const QRegion& clear) {
    xcb_connection_t* c = x11::connection();
    if (c == nullptr || !_mapped || !_segment || image.constBits() != _segment->memory ||
        image.size() != _segment->size) {
        return false;
    }
    finishReads();  // its answer is not left behind in the connection
    if (!clear.isEmpty()) {
        const std::vector<xcb_rectangle_t> rects = xcb::rectanglesOf(clear);
        xcb_poly_fill_rectangle(c, _window, _gc, static_cast<std::uint32_t>(rects.size()),
                                rects.data());
    }
    const QRect part = rect.intersected(QRect(QPoint(), image.size()));
    if (!part.isEmpty()) {
        xcb_shm_put_image(
            c, _window, _gc, static_cast<std::uint16_t>(image.width()),
            static_cast<std::uint16_t>(image.height()), static_cast<std::uint16_t>(part.x()),
            static_cast<std::uint16_t>(part.y()), static_cast<std::uint16_t>(part.width()),
            static_cast<std::uint16_t>(part.height()), static_cast<std::int16_t>(part.x()),
            static_cast<std::int16_t>(part.y()), _depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, _segment->id,
            0);
        // Answered once the server has copied the pixels: then they may change.
        _reading = xcb_get_input_focus(c).sequence;
    }
    xcb_flush(c);
    return true;
}

bool X11ClipLayer::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (_window == 0 || eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_EXPOSE) {
        return false;
    }
    const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event);
    if (expose->window != _window) {
        return false;
    }
    if (expose->count == 0 && _mapped && _exposed) {
        _exposed();  // once for the whole series
    }
    return true;  // not a window Qt knows
}

void X11ClipLayer::_dropImage() {
    if (!_segment) {
        return;
    }
    xcb_shm_detach(x11::connection(), _segment->id);
    ::munmap(_segment->memory, _segment->bytes);
    _segment.reset();
}

void X11ClipLayer::_dropWindow() {
    if (_window != 0) {
        xcb_destroy_window(x11::connection(), _window);
        _window = 0;
        _mapped = false;
    }
}

}  // namespace kibbo
