#pragma once

// The pet window's root view: the clip (at the pet square's place while the window is
// grown for the menu), the speech bubble and the failure notice over it. A pan that
// starts anywhere begins a drag and a right click opens the pet menu; both go to the
// PetScreen, which must outlive the view's events. It shows the menu's levels as
// pop-up menus (PetMenuPopup).

#include "core/subscription.h"
#include "platform/qt_clip_surface.h"

#include <QPoint>
#include <QWidget>

#include <optional>

namespace kibbo {
class PetScreen;
}

namespace kibbo::ui {

class ClipView;

class PetWindowView : public QWidget {
  public:
    PetWindowView(QtClipSurface& surface, PetScreen& screen, QWidget* parent = nullptr);
    ~PetWindowView() override;

    ClipView* clipView() const { return _clip; }
    // Where the pet square is drawn, in the view's coordinates.
    QRect petRect() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    class Overlay;

    void _relayout();
    void _showOverlay();

    PetScreen& _screen;
    ClipView* _clip;
    Overlay* _overlay;
    Subscription _subscription;
    std::optional<QPoint> _pressedAt;  // a left press that may become a drag
};

}  // namespace kibbo::ui
