#pragma once

// The "kibbo/hud" channel between the pet window and the HUD window: its name, its
// methods and their argument keys, shared by both ends. docs/channels.md describes
// the values.

namespace kibbo::hud_channel {

inline constexpr const char* kName = "kibbo/hud";

// Pet window -> HUD window. The pet side waits at most this long for each reply.
inline constexpr const char* kShow = "hudShow";      // {"bounds": [l, t, w, h], "view": view}
inline constexpr const char* kUpdate = "hudUpdate";  // {"view": view}
inline constexpr const char* kHide = "hudHide";      // no arguments

// HUD window -> pet window; fire and forget.
inline constexpr const char* kAction = "hudAction";  // {"key": action key}
inline constexpr const char* kHover = "hudHover";    // {"inside": bool}
inline constexpr const char* kClose = "hudClose";    // no arguments

inline constexpr const char* kBounds = "bounds";
inline constexpr const char* kView = "view";
inline constexpr const char* kKey = "key";
inline constexpr const char* kInside = "inside";

inline constexpr const char* kLog = "kibbo.hud";

}  // namespace kibbo::hud_channel
