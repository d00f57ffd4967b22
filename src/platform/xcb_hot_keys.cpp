/*
 * Turns a key name and modifier flags into passive key grabs on the X11 root window and runs a
 * callback when that key is pressed. Registration translates the name to a keysym and then to a
 * keycode, grabs it once for each lock-key combination, and records the grab only if the server
 * refused none of them. Presses then arrive through the native event filter, which compares them
 * with the recorded grabs and posts the callback to the current loop. The filter goes in with the
 * first successful registration and stays until destruction.
 */
#include "platform/xcb_hot_keys.h"

#include "core/async/loop.h"
#include "platform/x11.h"

#include <QCoreApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace kibbo {
namespace {

// Lock and NumLock (Mod2 on every common layout) change the state a key press
// reports; a grab must cover each combination.
constexpr std::uint16_t kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                        XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// Must cover the same bits as kLockMasks: a lock bit that is grabbed but not ignored here would
// give presses that match no recorded grab.
constexpr std::uint16_t kIgnored = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;

Future<void> failure(const std::string& text) {
    return failedFuture<void>(std::make_exception_ptr(std::runtime_error(text)));
}

// Names the combination for the refusal message, in a fixed modifier order: control and shift with
// "H" give "Ctrl+Shift+H".
std::string describe(const HotKey& key) {
    std::string text;
    if (key.control)
        text += "Ctrl+";
    if (key.option)
        text += "Alt+";
    if (key.shift)
        text += "Shift+";
    if (key.command)
        text += "Super+";
    return text + key.key;
}

}  // namespace

XcbHotKeys::XcbHotKeys() = default;

XcbHotKeys::~XcbHotKeys() {
    // The application object may be gone by now, and then there is no filter to take out.
    if (_filterInstalled && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    for (const Grab& g : _grabs) {
        _ungrab(g);
    }
}

std::uint32_t XcbHotKeys::keysymOf(const std::string& key) {
    if (key.size() != 1) {
        return 0;
    }
    char c = key[0];
    if (c >= 'A' && c <= 'Z') {
        // Both "H" and "h" give 0x68, so case in the name does not imply Shift; that comes from
        // the modifiers alone.
        return static_cast<std::uint32_t>(c - 'A' + 'a');  // XK_a .. XK_z
    }
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        return static_cast<std::uint32_t>(c);
    }
    return 0;
}

// Alt is taken to be Mod1 and Super to be Mod4: control with command gives 0x04 | 0x40 = 0x44.
std::uint16_t XcbHotKeys::modifiersOf(const HotKey& key) {
    std::uint16_t mask = 0;
    if (key.control)
        mask |= XCB_MOD_MASK_CONTROL;
    if (key.option)
        mask |= XCB_MOD_MASK_1;
    if (key.shift)
        mask |= XCB_MOD_MASK_SHIFT;
    if (key.command)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

Future<void> XcbHotKeys::registerHotKey(HotKey key, std::function<void()> pressed) {
    xcb_connection_t* c = x11::connection();
    if (c == nullptr) {
        return failure("global hot keys need an X11 session");
    }
    std::uint32_t keysym = keysymOf(key.key);
    if (keysym == 0) {
        return failure("unknown key \"" + key.key + "\"");
    }
    std::unique_ptr<xcb_key_symbols_t, void (*)(xcb_key_symbols_t*)> symbols(
        xcb_key_symbols_alloc(c), xcb_key_symbols_free);
    std::unique_ptr<xcb_keycode_t, void (*)(void*)> codes(
        symbols ? xcb_key_symbols_get_keycode(symbols.get(), keysym) : nullptr, std::free);
    // The keycode list ends with XCB_NO_SYMBOL, so finding it first means that no key carries the
    // symbol. Where several keys do, the first one is used.
    if (!codes || codes.get()[0] == XCB_NO_SYMBOL) {
        return failure("no key for " + key.key + " on this keyboard");
    }
    Grab grab{codes.get()[0], modifiersOf(key), key.identifier, std::move(pressed)};
    xcb_window_t root = x11::rootWindow();
    bool refused = false;
    for (std::uint16_t lock : kLockMasks) {
        auto cookie = xcb_grab_key_checked(c, 0, root, grab.modifiers | lock, grab.keycode,
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // Waits for the server's verdict on this grab. The loop goes on after a refusal, as
        // _ungrab releases all four combinations anyway.
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    if (refused) {
        // Another client holds the key (BadAccess): release whatever part we got.
        _ungrab(grab);
        return failure(describe(key) + " is taken by another program");
    }
    if (!_filterInstalled) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        _filterInstalled = true;
    }
    _grabs.push_back(std::move(grab));
    return readyFuture();
}

// Releasing a combination that was not granted has no effect, so this also serves a partly refused
// registration. The requests are only queued until the flush.
void XcbHotKeys::_ungrab(const Grab& grab) {
    xcb_connection_t* c = x11::connection();
    if (c == nullptr) {
        return;
    }
    xcb_window_t root = x11::rootWindow();
    for (std::uint16_t lock : kLockMasks) {
        xcb_ungrab_key(c, grab.keycode, root, grab.modifiers | lock);
    }
    xcb_flush(c);
}

Future<void> XcbHotKeys::unregisterAll() {
    for (const Grab& g : _grabs) {
        _ungrab(g);
    }
    // The filter stays installed and, with no grabs left, lets every event through. A callback
    // already posted still runs, since it holds its own copy.
    _grabs.clear();
    return readyFuture();
}

bool XcbHotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || message == nullptr) {
        return false;
    }
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit flags an event made by SendEvent; without it the bare event type remains.
    if ((event->response_type & ~0x80) != XCB_KEY_PRESS) {
        return false;
    }
    auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
    // Ctrl+H with Num Lock on reports 0x14; dropping 0x10 leaves 0x04, the mask that registration
    // stored. Button bits start at 0x100.
    std::uint16_t state = press->state & 0xFF & ~kIgnored;  // modifiers only, no buttons
    for (const Grab& g : _grabs) {
        if (press->detail == g.keycode && state == g.modifiers) {
            // Outside Qt's event dispatch: the handler may show or hide windows.
            Loop::current().post([pressed = g.pressed] { pressed(); });
            // True ends the event's handling here, so Qt does not process it as an ordinary key
            // press.
            return true;
        }
    }
    return false;
}

}  // namespace kibbo
