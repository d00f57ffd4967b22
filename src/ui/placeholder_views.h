#pragma once

// Stand-ins for the windows' views until each window's own view arrives: they show
// that the window is there (and, for the two transparent windows, what a translucent
// view looks like) and nothing more.

#include <QWidget>

namespace kibbo::ui {

// A round, partly translucent badge with a paw, on a fully transparent background.
class PetPlaceholderView : public QWidget {
  public:
    PetPlaceholderView();

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// A rounded panel on a transparent background.
class HudPlaceholderView : public QWidget {
  public:
    HudPlaceholderView();

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// The application's name on a plain background.
class LibraryPlaceholderView : public QWidget {
  public:
    LibraryPlaceholderView();

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kibbo::ui
