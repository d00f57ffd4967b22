#pragma once

// The discover page: the group's banner, its category pills and the pet grid, scrolling
// as a whole.

#include "ui/library/library_screen.h"

#include <QScrollArea>
#include <QWidget>

#include <vector>

class QLabel;

namespace kibbo::ui {

class PetGrid;
class ThemeButton;

// 268 high, rounded: the group's picture washed out towards the left, a tilted caption,
// and on the left the tag, headline, line and the lead button "立即定制".
class DiscoverBanner : public QWidget {
  public:
    explicit DiscoverBanner(std::function<void()> openCustom, QWidget* parent = nullptr);
    void setGroup(Group group);
    QString headline() const;
    QString caption() const { return _caption; }
    ThemeButton* leadButton() const { return _lead; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    Group _group = Group::pets;
    QString _caption;
    QLabel* _tag;
    QLabel* _headline;
    QLabel* _line;
    ThemeButton* _lead;
    QString _picturePath;
};

// One category pill; the selected one is drawn with the gradient.
class CategoryPill : public QWidget {
  public:
    CategoryPill(Category category, std::function<void(Category)> onTap, QWidget* parent);
    Category category() const { return _category; }
    void setSelected(bool selected);
    bool selected() const { return _selected; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    Category _category;
    QString _label;
    std::function<void(Category)> _onTap;
    bool _selected = false;
};

class DiscoverPage : public QScrollArea {
  public:
    explicit DiscoverPage(const LibraryActions& actions, QWidget* parent = nullptr);
    void showScreen(const LibraryScreen& screen);

    DiscoverBanner* banner() const { return _banner; }
    PetGrid* grid() const { return _grid; }
    QLabel* emptyText() const { return _empty; }
    // The pills of the group on show, in their order.
    std::vector<CategoryPill*> pills() const;

  private:
    void _buildPills(Group group);

    LibraryActions _actions;
    QWidget* _content;
    DiscoverBanner* _banner;
    QWidget* _pillBox;
    PetGrid* _grid;
    QLabel* _empty;
    std::optional<Group> _pillsFor;
};

}  // namespace kibbo::ui
