#pragma once

// The HUD panel's colours and text faces, shared by the panel and its buttons.

#include <QColor>
#include <QFont>

namespace kibbo::ui::hud_style {

inline const QColor kPanelFill{0xFF, 0xFD, 0xFB};
inline const QColor kPanelEdge{0x3B, 0x2F, 0x2A, 26};
inline const QColor kInk{0x3B, 0x2F, 0x2A};
inline const QColor kMuted{0x8A, 0x7F, 0x79};
inline const QColor kAccent{0xF0, 0x93, 0x4E};
inline const QColor kAvatarFill{0xFF, 0xEF, 0xE2};
inline const QColor kButtonFill{0xFF, 0xF1, 0xE6};
inline const QColor kButtonHover{0xFF, 0xE4, 0xD0};
inline const QColor kButtonDown{0xFC, 0xD5, 0xB8};
inline const QColor kCloseHover{0xF1, 0xEC, 0xE8};
inline const QColor kBadgeFill{0xFD, 0xE7, 0xEF};
inline const QColor kBadgeInk{0xC2, 0x18, 0x5B};

// The interface's text face (Noto Sans CJK, which also covers Latin) at a size in
// logical pixels, so that it is the same on every screen density.
inline QFont textFont(int pixelSize, QFont::Weight weight = QFont::Normal) {
    QFont font("Noto Sans CJK SC");
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

}  // namespace kibbo::ui::hud_style
