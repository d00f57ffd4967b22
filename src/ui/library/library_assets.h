#pragma once

#include <QString>

namespace kibbo::ui {

// A picture of the application's interface assets ("logo-tile.png", "banner-pets.jpg"),
// which lie beside the built-in pets.
QString libraryAsset(const char* name);

}  // namespace kibbo::ui
