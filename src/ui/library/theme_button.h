#pragma once

// The library window's buttons, drawn from the theme.

#include <QAbstractButton>
#include <QString>
#include <QTimer>

class QToolButton;

namespace kibbo::ui {

class ThemeButton : public QAbstractButton {
  public:
    enum class Kind {
        gradient,  // primary actions: the orange gradient, white bold label
        filled,    // the card's action: dark brown, white bold label
        outlined,  // pill-shaped with a light beige border
        text,      // label only
    };

    ThemeButton(Kind kind, const QString& text, QWidget* parent = nullptr);

    // A Material icon before the label (after it with `iconAfter`).
    void setIconName(const char* name, bool iconAfter = false);
    // A turning spinner: before the label, or in its place with `spinnerOnly`.
    void setSpinner(bool spinner, bool spinnerOnly = false);
    bool spinner() const { return _spinner; }
    // Drawn at 60 % while busy (e.g. signing in).
    void setFaded(bool faded);
    void setRadius(qreal radius) { _radius = radius; }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void _updateTimer();

    Kind _kind;
    QString _iconName;
    bool _iconAfter = false;
    bool _spinner = false;
    bool _spinnerOnly = false;
    bool _faded = false;
    bool _hover = false;
    qreal _radius = -1;  // -1: half the height
    int _angle = 0;
    QTimer _turn;
};

// The pushed pages' round back arrow (40 × 40, tooltip "返回"), not yet connected.
QToolButton* makeBackButton(QWidget* parent);

}  // namespace kibbo::ui
