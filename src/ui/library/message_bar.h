#pragma once

// A transient message at the bottom of the window, over whatever page is on top.

#include <QTimer>
#include <QWidget>

namespace kibbo::ui {

class MessageBar : public QWidget {
  public:
    static constexpr int kShowMs = 3000;

    explicit MessageBar(QWidget* parent);
    // Shows `text`, replacing one on show, for kShowMs.
    void showMessage(const QString& text);
    const QString& text() const { return _text; }
    // Keeps itself at the bottom centre of its parent.
    void place();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString _text;
    QTimer _hide;
};

}  // namespace kibbo::ui
