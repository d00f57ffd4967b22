/*
 * Answers display queries from Qt's screens and cursor on the spot: the futures are already
 * complete or failed when returned, and their values are snapshots that do not follow later
 * changes.
 */
#include "platform/qt_displays.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <stdexcept>

namespace kibbo {
namespace {

// Uses width and height, as QRect's right() and bottom() lie one short of the real edge.
Rect rectOf(const QRect& r) {
    return Rect{double(r.x()), double(r.y()), double(r.width()), double(r.height())};
}

Display displayOf(const QScreen* s) {
    return Display{s->name().toStdString(), rectOf(s->geometry()), rectOf(s->availableGeometry()),
                   s->devicePixelRatio()};
}

}  // namespace

Future<std::vector<Display>> QtDisplays::allDisplays() {
    std::vector<Display> out;
    // With no screen this yields an empty list, whereas the two queries below fail.
    for (const QScreen* s : QGuiApplication::screens()) {
        out.push_back(displayOf(s));
    }
    return readyFuture(std::move(out));
}

Future<Display> QtDisplays::primaryDisplay() {
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        return readyFuture(displayOf(s));
    }
    return failedFuture<Display>(std::make_exception_ptr(std::runtime_error("no display")));
}

Future<Point> QtDisplays::cursorPosition() {
    // Checked first so that a caller gets an error instead of a position that belongs to no
    // display.
    if (QGuiApplication::primaryScreen() == nullptr) {
        return failedFuture<Point>(
            std::make_exception_ptr(std::runtime_error("no display to read the pointer on")));
    }
    QPoint p = QCursor::pos();
    return readyFuture(Point{double(p.x()), double(p.y())});
}

}  // namespace kibbo
