/*
 * Turns icon names into characters of the icon font and supplies the font to draw them with. The
 * two go together: the characters are private-use code points, which mean these pictures only in
 * this font, so text from materialIcon must be drawn with materialIconFont. The font family is
 * looked up once and shared by later calls.
 */
#include "ui/material_icons.h"

#include "core/log.h"

#include <QFontDatabase>
#include <QStringList>

#include <array>
#include <utility>

namespace kibbo::ui {
namespace {

constexpr const char* kFamily = "Material Icons";
constexpr const char* kDebianFile =
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

// Code points from the font's own list (codepoints in the Debian package).
constexpr std::array<std::pair<std::string_view, char16_t>, 39> kCodePoints = {{
    {"account_circle", 0xe853},
    {"arrow_back", 0xe5c4},
    {"arrow_drop_down", 0xe5c5},
    {"arrow_forward", 0xe5c8},
    {"auto_awesome", 0xe65f},
    {"autorenew", 0xe863},
    {"bedtime", 0xef44},
    {"celebration", 0xea65},
    {"chat_bubble", 0xe0ca},
    {"check", 0xe5ca},
    {"clean_hands", 0xf21f},
    {"close", 0xe5cd},
    {"directions_run", 0xe566},
    {"directions_walk", 0xe536},
    {"emoji_emotions", 0xea22},
    {"favorite", 0xe87d},
    {"front_hand", 0xe769},
    {"home", 0xe88a},
    {"lock", 0xe897},
    {"music_note", 0xe405},
    {"person", 0xe7fd},
    {"pets", 0xe91d},
    {"phone_iphone", 0xe325},
    {"power_settings_new", 0xe8ac},
    {"rice_bowl", 0xf1f5},
    {"sports_baseball", 0xea51},
    {"sync", 0xe627},
    {"volume_off", 0xe04f},
    {"volume_up", 0xe050},
    {"add_a_photo", 0xe439},
    {"category", 0xe574},
    {"lightbulb", 0xe0f0},
    {"alarm", 0xe855},
    {"workspace_premium", 0xe7af},
    {"image", 0xe3f4},
    {"check_circle", 0xe86c},
    {"radio_button_checked", 0xe837},
    {"radio_button_unchecked", 0xe836},
    {"chat", 0xe0b7},
}};

// The family to ask for: fontconfig knows it when the package is installed; a font
// file found at Debian's path joins the application's fonts otherwise.
QString iconFamily() {
    // The static runs the lookup on the first call only, and a failure is kept as well: a font
    // installed while the program runs is not picked up until it restarts.
    static const QString family = [] {
        if (QFontDatabase::families().contains(kFamily)) {
            return QString(kFamily);
        }
        // Returns -1 when the file cannot be loaded, which is why the id is tested before its
        // families are asked for.
        int id = QFontDatabase::addApplicationFont(kDebianFile);
        QStringList loaded = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        if (loaded.isEmpty()) {
            logLine("kibbo.hud", "icon font missing: install fonts-material-design-icons-iconfont");
            return QString(kFamily);
        }
        // The name comes from the loaded file itself, so it need not equal kFamily.
        return loaded.front();
    }();
    return family;
}

}  // namespace

QFont materialIconFont(qreal pixelSize) {
    QFont font(iconFamily());
    // Pixel sizes are whole numbers, so 17.5 becomes 18. Qt wants a size above zero, so pass at
    // least 0.5.
    font.setPixelSize(qRound(pixelSize));
    font.setStyleStrategy(QFont::NoFontMerging);  // never a look-alike from another font
    return font;
}

QString materialIcon(std::string_view name) {
    // A plain scan, since the table is not sorted. A new entry also needs the 39 in the array's
    // type raised, or it will not compile.
    for (const auto& [known, code] : kCodePoints) {
        if (known == name) {
            return QString(QChar(code));
        }
    }
    return {};
}

}  // namespace kibbo::ui
