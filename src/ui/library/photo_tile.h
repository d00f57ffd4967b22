#pragma once

// The photo tiles of the custom form: a chosen photo (cropped to fill, a red frame when
// its upload failed, a remove button) and the dashed tile that adds photos.

#include <QAbstractButton>
#include <QImage>
#include <QWidget>

#include <functional>
#include <string>

class QToolButton;

namespace kibbo::ui {

class PhotoTile : public QWidget {
  public:
    static constexpr int kSide = 100;

    // `jpeg` is decoded once; a picture icon stands in when it does not decode.
    PhotoTile(const std::string& jpeg, bool failed, std::function<void()> remove,
              QWidget* parent = nullptr);
    QToolButton* removeButton() const { return _remove; }
    bool failed() const { return _failed; }
    void setBusy(bool busy);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage _picture;
    bool _failed;
    QToolButton* _remove;
};

// The dashed add tile: wide with its texts before the first photo, a square after.
class AddPhotoTile : public QAbstractButton {
  public:
    explicit AddPhotoTile(QWidget* parent = nullptr);
    void setWide(bool wide);
    bool wide() const { return _wide; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool _wide = true;
};

}  // namespace kibbo::ui
