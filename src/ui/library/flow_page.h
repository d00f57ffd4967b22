#pragma once

// The frame of the custom-order pages: a title bar with the back arrow (optional) and a
// centred title, the narrow scrolling column, and an optional footer fixed at the bottom
// of the same width. Plus the small pieces those pages share.

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <functional>

class QToolButton;
class QVBoxLayout;

namespace kibbo::ui {

class FlowPage : public QWidget {
  public:
    // `back`, when given, is what the arrow does; an empty `title` with no back has no
    // title bar at all.
    FlowPage(const QString& title, std::function<void()> back, QWidget* parent = nullptr);

    // The scrolling column the page fills.
    QVBoxLayout* column() const { return _column; }
    QWidget* columnWidget() const { return _content; }
    // Puts `footer` below the column, as wide as it.
    void setFooter(QWidget* footer);
    QToolButton* backButton() const { return _back; }

  private:
    QVBoxLayout* _outer;
    QWidget* _content;
    QVBoxLayout* _column;
    QToolButton* _back = nullptr;
};

// A label in the theme's face; wrapped when `wrap`.
QLabel* flowLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent,
                  bool wrap = false);
// A Material icon as a label `size` across.
QLabel* glyphLabel(const char* name, int size, const QColor& colour, QWidget* parent);

// A pill that can be chosen: its label, and in small grey type a note after it (e.g.
// "即将开放"). Chosen: the brown edge on beige.
class ChoiceChip : public QAbstractButton {
  public:
    ChoiceChip(const QString& text, const QString& note, QWidget* parent = nullptr);
    void setChosen(bool chosen);
    bool chosen() const { return _chosen; }
    const QString& note() const { return _note; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString _note;
    bool _chosen = false;
};

// A turning ring, while something loads.
class Spinner : public QWidget {
  public:
    explicit Spinner(int size, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    int _angle = 0;
    int _timer = 0;
};

}  // namespace kibbo::ui
