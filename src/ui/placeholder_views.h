#pragma once

// A stand-in for the library's view until its own view arrives: it shows that the window
// is there and nothing more.

#include <QWidget>

namespace kibbo::ui {

// The application's name on a plain background.
class LibraryPlaceholderView : public QWidget {
  public:
    LibraryPlaceholderView();

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kibbo::ui
