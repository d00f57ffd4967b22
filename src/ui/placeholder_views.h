#pragma once

// Stand-ins for the HUD's and the library's views until their own views arrive: they show
// that the window is there (and, for the transparent HUD, what a translucent view looks
// like) and nothing more.

#include <QWidget>

namespace kibbo::ui {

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
