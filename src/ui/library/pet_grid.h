#pragma once

// A grid of pet cards: 2 to 6 columns by its width, every card equally high. Its height
// follows its width, so it sits in a scrolling page.

#include "ui/library/pet_card_input.h"
#include "ui/library/pet_grid_metrics.h"

#include <QWidget>

#include <vector>

namespace kibbo::ui {

class PetCard;

class PetGrid : public QWidget {
  public:
    explicit PetGrid(PetCardActions actions, QWidget* parent = nullptr);

    // Cards are kept and refilled; only the count changes the widgets.
    void setCards(std::vector<PetCardInput> cards);
    int count() const { return static_cast<int>(_cards.size()); }
    PetCard* card(int index) const { return _cards.at(static_cast<std::size_t>(index)); }
    PetGridMetrics metrics() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _layoutCards();

    PetCardActions _actions;
    std::vector<PetCard*> _cards;  // children
    bool _anyVoiceLine = false;
};

}  // namespace kibbo::ui
