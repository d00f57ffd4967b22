#pragma once

#include "core/subscription.h"
#include "ui/hud_panel_layout.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <vector>

namespace kibbo {
class HudScreen;
}

namespace kibbo::ui {

class HudButton;

// The HUD panel (440 × 250): avatar, name and status, companion days and today's
// interactions, the care bars and the action buttons of the screen's view, on a
// rounded panel whose corners stay transparent. Draws nothing while there is no view.
// Reports the pointer entering and leaving, presses of enabled buttons and the close
// button to the screen, which must outlive the panel's events.
class HudPanel : public QWidget {
  public:
    explicit HudPanel(HudScreen& screen, QWidget* parent = nullptr);
    ~HudPanel() override;

    // Where the parts of the view on show go (empty without a view).
    const HudPanelLayout& panelLayout() const { return _layout; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void _viewChanged();
    void _relayout();
    void _rebuildButtons();
    void _paintHeader(QPainter& p);
    void _paintStats(QPainter& p);
    void _paintAvatar(QPainter& p);
    const QImage& _cover();

    HudScreen& _screen;
    Subscription _subscription;
    HudPanelLayout _layout;
    std::vector<HudButton*> _buttons;  // children, in the view's order
    HudButton* _close = nullptr;
    // What the buttons were built for: rebuilt only when these change.
    std::vector<std::string> _builtKeys;
    std::vector<bool> _builtEnabled;
    bool _builtCompact = false;
    // The cover of the view on show, read once per path; null when unreadable.
    QString _coverPath;
    QImage _coverImage;
    bool _coverRead = false;
    QImage _avatarImage;  // the cover cut square and scaled for _avatarRatio
    qreal _avatarRatio = 0;
};

}  // namespace kibbo::ui
