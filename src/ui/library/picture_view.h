#pragma once

// A picture from the picture cache in a rounded box, with a paw while there is none.

#include "ui/library/picture_cache.h"

#include <QColor>
#include <QPixmap>
#include <QWidget>

class QPainter;

namespace kibbo::ui {

class PictureView : public QWidget {
  public:
    struct Look {
        PictureFit fit = PictureFit::fill;
        int decodeWidth = 0;
        qreal radius = 0;         // corner radius of the box
        bool roundBottom = true;  // false: only the top corners are round
        bool circle = false;      // a circle inside the box, with a white rim
        int margin = 0;           // around a contained picture
        QColor background;        // behind the picture and the paw; invalid: none
        QColor paw;               // the paw's colour; invalid: no paw
        qreal opacity = 1.0;
    };

    explicit PictureView(QWidget* parent = nullptr);

    // An empty path shows the paw (or nothing without a paw colour).
    void setPicture(const QString& path, const Look& look);
    const QString& path() const { return _path; }
    // What is on show now.
    bool showsPicture() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    PictureRequest _requestFor() const;
    void _compose(QPainter& p);

    QString _path;
    Look _look;
    QPixmap _composed;  // the photo as last drawn, for its size and state
    Picture::State _composedState = Picture::State::loading;
};

}  // namespace kibbo::ui
