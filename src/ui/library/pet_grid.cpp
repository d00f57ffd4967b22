/*
 * Keeps one child card widget per input and places the cards by metrics computed from the current
 * width. setCards matches the number of widgets to the inputs, refills them and lays them out; a
 * resize only lays them out again. The voice-line flag feeds both the height calculation and the
 * layout, so the two agree on the card height.
 */
#include "ui/library/pet_grid.h"

#include "ui/library/pet_card.h"

#include <algorithm>

namespace kibbo::ui {

PetGrid::PetGrid(PetCardActions actions, QWidget* parent)
    : QWidget(parent), _actions(std::move(actions)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PetGrid::setCards(std::vector<PetCardInput> cards) {
    // Surplus cards go from the end, so the others keep their index.
    while (_cards.size() > cards.size()) {
        delete _cards.back();
        _cards.pop_back();
    }
    while (_cards.size() < cards.size()) {
        auto* card = new PetCard(_actions, this);
        // Qt leaves a child hidden when its parent is already visible.
        card->show();
        _cards.push_back(card);
    }
    // Must run before the loop below, which moves the inputs out.
    _anyVoiceLine = std::any_of(cards.begin(), cards.end(),
                                [](const PetCardInput& c) { return c.showsVoiceLine(); });
    for (std::size_t i = 0; i < cards.size(); ++i) {
        _cards[i]->setInput(std::move(cards[i]));
    }
    updateGeometry();
    _layoutCards();
}

PetGridMetrics PetGrid::metrics() const {
    return petGridMetrics(width(), _anyVoiceLine);
}

int PetGrid::heightForWidth(int width) const {
    return petGridMetrics(width, _anyVoiceLine).heightFor(count());
}

QSize PetGrid::sizeHint() const {
    const int width = std::max(this->width(), 2 * kGridColumnWidth);
    return {width, heightForWidth(width)};
}

QSize PetGrid::minimumSizeHint() const {
    return {kGridColumnWidth, 0};
}

void PetGrid::resizeEvent(QResizeEvent*) {
    _layoutCards();
}

void PetGrid::_layoutCards() {
    const PetGridMetrics m = metrics();
    for (std::size_t i = 0; i < _cards.size(); ++i) {
        const int index = static_cast<int>(i);
        _cards[i]->setGeometry(m.xOf(index), m.yOf(index), m.cardWidth, m.cardHeight);
        _cards[i]->setGeometryRules(m.photoHeight, _anyVoiceLine);
    }
}

}  // namespace kibbo::ui
