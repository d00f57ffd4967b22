#pragma once

// Icons by their Material names, drawn from the Material icon font that Debian ships
// (fonts-material-design-icons-iconfont).

#include <QFont>
#include <QString>

#include <string_view>

namespace kibbo::ui {

// The icon font at `pixelSize` (an icon is one em square). Loads the font the first
// time; when it is missing that is logged once and icons draw as nothing.
QFont materialIconFont(qreal pixelSize);

// The glyph of a Material icon name, e.g. "pets"; empty for a name it does not know.
QString materialIcon(std::string_view name);

}  // namespace kibbo::ui
