#pragma once

// The one action button of a pet card, decided from the card's inputs.

#include "domain/library_state.h"
#include "domain/pet.h"

#include <QString>

#include <optional>

namespace kibbo::ui {

// How a catalog character stands, as its card shows it.
enum class CardCatalogState { available, downloading, installed };

struct CardButton {
    enum class Action { none, download, adopt };

    QString label;
    bool enabled = false;
    bool spinner = false;  // a small spinner before the label
    Action action = Action::none;

    friend bool operator==(const CardButton&, const CardButton&) = default;
};

// First rule that applies: a catalog character to download or downloading (its
// `progress` from 0 to 1, 0 before any report), then the card status. "它" or "TA" by
// the species' group.
CardButton cardButtonFor(std::optional<CardCatalogState> catalog, CardStatus status,
                         double progress, Species species);

}  // namespace kibbo::ui
