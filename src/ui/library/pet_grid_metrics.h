#pragma once

// Where the cards of a pet grid go: 2 to 6 columns of about 220, 18 apart, every card
// of a grid equally high.

namespace kibbo::ui {

inline constexpr int kGridColumnWidth = 220;
inline constexpr int kGridGap = 18;
// Below the photo: name, tags and the button; the voice line adds its own row.
inline constexpr int kCardTextHeight = 122;
inline constexpr int kCardVoiceLineHeight = 30;

struct PetGridMetrics {
    int columns = 2;
    int cardWidth = 0;
    int photoHeight = 0;  // the photo is 1.15 times as wide as high
    int cardHeight = 0;

    // The grid's height for `count` cards.
    int heightFor(int count) const;
    // Where card `index` goes.
    int xOf(int index) const;
    int yOf(int index) const;
};

// `width` is what the grid has; `anyVoiceLine` when at least one card shows one.
PetGridMetrics petGridMetrics(int width, bool anyVoiceLine);

}  // namespace kibbo::ui
