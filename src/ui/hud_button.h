#pragma once

#include <QAbstractButton>
#include <QString>

namespace kibbo::ui {

// One button of the HUD panel: a Material icon with a label, or the close button's
// icon alone. A disabled button is drawn at 35 % opacity and takes no clicks.
class HudButton : public QAbstractButton {
  public:
    enum class Face {
        tall,     // a 22 px icon above the label
        compact,  // an 18 px icon left of the label
        close,    // the icon alone, round
    };

    // `icon` is a Material icon name; `key` becomes the object name.
    HudButton(Face face, QString key, QString label, std::string_view icon,
              QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void _paintTall(QPainter& p, const QRectF& r);
    void _paintCompact(QPainter& p, const QRectF& r);

    Face _face;
    QString _glyph;
    QString _label;
    bool _hovered = false;
};

}  // namespace kibbo::ui
