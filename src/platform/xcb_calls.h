#pragma once

// Small pieces shared by the platform layer's own X11 calls (x11.cpp, x11_clip_layer.cpp).

#include <QRegion>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace kibbo::xcb {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
// A reply (or error) of the server, which xcb allocates with malloc.
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

inline bool hasExtension(xcb_connection_t* c, xcb_extension_t* extension) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, extension);
    return ext != nullptr && ext->present;
}

// `region`'s rectangles, scaled by `scale` (logical to device pixels).
inline std::vector<xcb_rectangle_t> rectanglesOf(const QRegion& region, qreal scale = 1.0) {
    std::vector<xcb_rectangle_t> out;
    for (const QRect& r : region) {
        out.push_back(xcb_rectangle_t{static_cast<std::int16_t>(r.x() * scale),
                                      static_cast<std::int16_t>(r.y() * scale),
                                      static_cast<std::uint16_t>(r.width() * scale),
                                      static_cast<std::uint16_t>(r.height() * scale)});
    }
    return out;
}

}  // namespace kibbo::xcb
