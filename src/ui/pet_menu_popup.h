#pragma once

// One level of the pet menu as a Qt pop-up menu: 36 px rows, and for check items a
// 24 px leading slot holding an 18 px check mark when marked. Each action carries the
// item's identifier as its object name.

#include "app/pet_window/pet_menu.h"
#include "core/async/future.h"

#include <QPoint>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace kibbo::ui {

// Pops the menu up at `position` (in `anchor`'s coordinates) and yields the chosen
// item's value, or none when it is dismissed. The menu is a child of `anchor` and goes
// with it (the wait then fails with BrokenPromise).
Future<std::optional<std::string>> showPetMenuLevel(QWidget* anchor, QPoint position,
                                                    std::vector<PetMenuItem> items);

}  // namespace kibbo::ui
