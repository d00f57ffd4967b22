/*
 * Talks to the X server over Qt's own connection to shape windows, mark them for the taskbar and
 * ask about the pointer and the compositor. Each public helper starts from connection() and
 * returns false, an empty optional or no window without one, so callers need no platform check.
 * Changes are flushed at once instead of waiting in the output buffer. Queries block for their
 * reply, except PointerQuery, which picks up the answer to an earlier request.
 */
#include "platform/x11.h"

#include "platform/xcb_calls.h"

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>  // xcb_poll_for_reply

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kibbo::x11 {
namespace {

using xcb::rectanglesOf;
using xcb::Reply;

// Creates the atom if the server does not know it yet, and waits for the reply. A failed request
// gives XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

int defaultScreenNumber() {
    // DISPLAY is ":N.S"; Qt opens the default screen S.
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr) {
        return 0;
    }
    std::string d = display;
    auto colon = d.rfind(':');
    // The search starts at the last colon, so dots in a host name do not count: "a.b:1.2" gives 2,
    // while "a.b:1" and ":0" give 0.
    auto dot = d.find('.', colon == std::string::npos ? 0 : colon);
    return dot == std::string::npos ? 0 : std::atoi(d.c_str() + dot + 1);
}

// winId() creates the native window if there is none yet, so callers that must not cause this
// check first.
xcb_window_t nativeWindow(QWidget* w) {
    return w == nullptr ? xcb_window_t{XCB_WINDOW_NONE} : static_cast<xcb_window_t>(w->winId());
}

bool hasShapeExtension(xcb_connection_t* c) {
    return xcb::hasExtension(c, &xcb_shape_id);
}

}  // namespace

// Null before the application object exists or when Qt runs on another platform plugin. Qt owns
// the connection, so it must not be closed here.
xcb_connection_t* connection() {
    auto* app = qGuiApp;
    if (app == nullptr) {
        return nullptr;
    }
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 == nullptr ? nullptr : x11->connection();
}

std::uint32_t rootWindow() {
    xcb_connection_t* c = connection();
    if (c == nullptr) {
        return XCB_WINDOW_NONE;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Stopping at the last screen keeps `it.data` valid: number 3 on a display with two screens
    // yields the second.
    for (int i = defaultScreenNumber(); i > 0 && it.rem > 1; --i) {
        xcb_screen_next(&it);
    }
    return it.data->root;
}

// Only the input region changes; the window is drawn as before. An empty rectangle list lets the
// pointer through to what lies below, and one rectangle of the window's current size takes it
// back. True means the request was sent, not that the server accepted it.
bool setInputPassThrough(QWidget* window, bool passThrough) {
    xcb_connection_t* c = connection();
    if (c == nullptr || window == nullptr || !hasShapeExtension(c)) {
        return false;
    }
    std::vector<xcb_rectangle_t> rects;
    if (!passThrough) {
        QRegion whole(0, 0, window->width(), window->height());
        rects = rectanglesOf(whole, window->devicePixelRatioF());
    }
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         nativeWindow(window), 0, 0, static_cast<std::uint32_t>(rects.size()),
                         rects.data());
    xcb_flush(c);
    return true;
}

// The bounding shape limits drawing as well as input, so an empty region leaves nothing of the
// window visible.
bool setBoundingShape(QWidget* window, const QRegion& region) {
    xcb_connection_t* c = connection();
    if (c == nullptr || window == nullptr || !hasShapeExtension(c)) {
        return false;
    }
    auto rects = rectanglesOf(region, window->devicePixelRatioF());
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
                         nativeWindow(window), 0, 0, static_cast<std::uint32_t>(rects.size()),
                         rects.data());
    xcb_flush(c);
    return true;
}

// Each call collects the answer to the previous request and sends the next, so it never waits.
// Called every 50 ms, the first call returns nothing and the second returns the position asked for
// by the first, provided it has arrived and is no older than kFresh.
std::optional<QPoint> PointerQuery::next(QWidget* window) {
    xcb_connection_t* c = connection();
    // winId() would create a native window that does not exist yet.
    if (c == nullptr || window == nullptr || !window->testAttribute(Qt::WA_WState_Created)) {
        return std::nullopt;
    }
    const auto now = std::chrono::steady_clock::now();
    std::optional<QPoint> answer;
    if (_pending) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(c, *_pending, &reply, &error) == 0) {
            return std::nullopt;  // still in flight (it is not sent again)
        }
        _pending.reset();
        // A finished request may also have brought an error and no reply. `pointer` is then null
        // and this call has no answer, but a new request still goes out.
        Reply<xcb_query_pointer_reply_t> pointer(static_cast<xcb_query_pointer_reply_t*>(reply));
        std::free(error);
        if (pointer != nullptr && pointer->same_screen != 0 && now - _sentAt <= kFresh) {
            // The server counts device pixels and Qt logical ones: 150 at a ratio of 1.5 becomes
            // 100.
            const qreal scale = window->devicePixelRatioF();
            answer = QPointF(pointer->win_x / scale, pointer->win_y / scale).toPoint();
        }
    }
    _pending = xcb_query_pointer(c, nativeWindow(window)).sequence;
    _sentAt = now;
    xcb_flush(c);
    return answer;
}

bool resetBoundingShape(QWidget* window) {
    xcb_connection_t* c = connection();
    if (c == nullptr || window == nullptr || !hasShapeExtension(c)) {
        return false;
    }
    // An empty mask removes the shape altogether, so the window's outline follows later resizes
    // again, which a full rectangle would not.
    xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, nativeWindow(window), 0, 0,
                   XCB_PIXMAP_NONE);
    xcb_flush(c);
    return true;
}

bool addSkipTaskbarStates(QWidget* window) {
    xcb_connection_t* c = connection();
    if (c == nullptr || window == nullptr) {
        return false;
    }
    xcb_atom_t state = atom(c, "_NET_WM_STATE");
    xcb_atom_t states[] = {atom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                           atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    // Appending keeps the states that are already on the window.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, nativeWindow(window), state, XCB_ATOM_ATOM, 32, 2,
                        states);
    xcb_flush(c);
    return true;
}

bool compositorRunning() {
    xcb_connection_t* c = connection();
    if (c == nullptr) {
        return false;
    }
    // A compositing manager owns the selection named after its screen, "_NET_WM_CM_S0" for screen
    // 0; no owner means none is running.
    std::string name = "_NET_WM_CM_S" + std::to_string(defaultScreenNumber());
    auto cookie = xcb_get_selection_owner(c, atom(c, name.c_str()));
    Reply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(c, cookie, nullptr));
    return reply && reply->owner != XCB_WINDOW_NONE;
}

// Asks the server because Qt may see no release while a window manager holds the pointer. An empty
// result means unknown, which callers must keep apart from false.
std::optional<bool> pointerButtonDown() {
    xcb_connection_t* c = connection();
    if (c == nullptr) {
        return std::nullopt;
    }
    auto cookie = xcb_query_pointer(c, rootWindow());
    Reply<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(c, cookie, nullptr));
    if (!reply) {
        return std::nullopt;
    }
    // Buttons 4 and 5 are left out, since X reports wheel steps as presses of these.
    constexpr std::uint16_t kButtons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3;
    return (reply->mask & kButtons) != 0;
}

}  // namespace kibbo::x11
