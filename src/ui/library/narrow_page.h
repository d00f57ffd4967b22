#pragma once

// The frame of every pushed page: the whole window in cream, the content centred and at
// most 560 wide, scrolling when the window is short.

#include <QWidget>

namespace kibbo::ui {

class NarrowPage : public QWidget {
  public:
    static constexpr int kMaxWidth = 560;

    // Takes `content`.
    explicit NarrowPage(QWidget* content, QWidget* parent = nullptr);
    QWidget* content() const { return _content; }

  private:
    QWidget* _content;
};

}  // namespace kibbo::ui
