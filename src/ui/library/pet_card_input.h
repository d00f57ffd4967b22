#pragma once

// What one pet card shows and what it can do, made by the grid's owner from the model.

#include "domain/library_state.h"
#include "domain/pet.h"
#include "ui/library/card_button.h"

#include <functional>
#include <optional>
#include <string>

namespace kibbo::ui {

struct PetCardInput {
    // An installed pet, or a stand-in for a catalog character (its card picture only when
    // the card file exists).
    PetPtr pet;
    std::optional<CardCatalogState> catalog;
    CardStatus status = CardStatus::adoptable;
    // The chosen voice when the pet has it; none is muted.
    std::optional<std::string> voiceId;
    // The running download's progress from 0 to 1.
    double progress = 0;

    // A catalog character that is still to be downloaded.
    bool stillToDownload() const {
        return catalog == CardCatalogState::available || catalog == CardCatalogState::downloading;
    }
    bool showsVoiceLine() const { return pet && !pet->voices.empty() && !stillToDownload(); }
    CardButton button() const {
        return cardButtonFor(catalog, status, progress, pet ? pet->species : Species::other);
    }
};

// The card's actions; the grid's owner fills them.
struct PetCardActions {
    std::function<void(const std::string& petId)> adopt;
    std::function<void(const PetPtr& pet)> download;
    // None mutes.
    std::function<void(const PetPtr& pet, std::optional<std::string> voiceId)> chooseVoice;
};

}  // namespace kibbo::ui
