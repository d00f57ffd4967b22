#pragma once

// The library window's sidebar (232 wide): logo and title, the two navigation items,
// and at the bottom the invite card with the mascot peeking out above it.

#include "ui/library/library_screen.h"

#include <QWidget>

namespace kibbo::ui {

class PictureView;

// One navigation entry: an icon and a label, drawn with the gradient when selected.
class NavItem : public QWidget {
  public:
    NavItem(const char* icon, const QString& label, std::function<void()> onTap,
            QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool selected() const { return _selected; }
    const QString& label() const { return _label; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QString _icon;
    QString _label;
    std::function<void()> _onTap;
    bool _selected = false;
};

class Sidebar : public QWidget {
  public:
    static constexpr int kWidth = 232;

    explicit Sidebar(const LibraryActions& actions, QWidget* parent = nullptr);
    void showScreen(const LibraryScreen& screen);

    NavItem* discoverItem() const { return _discover; }
    NavItem* mineItem() const { return _mine; }
    PictureView* mascot() const { return _mascot; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _layoutBottom();

    PictureView* _logo;
    NavItem* _discover;
    NavItem* _mine;
    PictureView* _mascot;
    QWidget* _invite;
};

}  // namespace kibbo::ui
