/*
 * Turns a grid width into a column count and card sizes, and a card index into a position, filling
 * row by row.
 */
#include "ui/library/pet_grid_metrics.h"

#include <algorithm>

namespace kibbo::ui {

PetGridMetrics petGridMetrics(int width, bool anyVoiceLine) {
    PetGridMetrics m;
    const int available = std::max(width, 0);
    m.columns = std::clamp(available / kGridColumnWidth, 2, 6);
    // Width 700 gives 3 columns and cards of (700 - 36) / 3 = 221.
    m.cardWidth = std::max((available - kGridGap * (m.columns - 1)) / m.columns, 1);
    m.photoHeight = static_cast<int>(m.cardWidth / 1.15);
    m.cardHeight = m.photoHeight + kCardTextHeight + (anyVoiceLine ? kCardVoiceLineHeight : 0);
    return m;
}

int PetGridMetrics::heightFor(int count) const {
    if (count <= 0) {
        return 0;
    }
    // Rounds up: 7 cards in 3 columns take 3 rows with 2 gaps.
    const int rows = (count + columns - 1) / columns;
    return rows * cardHeight + (rows - 1) * kGridGap;
}

int PetGridMetrics::xOf(int index) const {
    return (index % columns) * (cardWidth + kGridGap);
}

int PetGridMetrics::yOf(int index) const {
    return (index / columns) * (cardHeight + kGridGap);
}

}  // namespace kibbo::ui
