#pragma once

// One card of a pet grid: photo, name, tags (or blurb), the voice line and the one
// action button. Its size is the grid's to set; every card of a grid is equally high.

#include "ui/library/pet_card_input.h"

#include <QWidget>

class QMenu;

namespace kibbo::ui {

class PictureView;
class ThemeButton;
class VoiceLine;

class PetCard : public QWidget {
  public:
    PetCard(PetCardActions actions, QWidget* parent = nullptr);

    void setInput(PetCardInput input);
    const PetCardInput& input() const { return _input; }
    // `photoHeight` of the card's height is the photo; `voiceRow` reserves the voice line's
    // row (when any card of the grid shows one).
    void setGeometryRules(int photoHeight, bool voiceRow);

    // For tests and accessibility: what the parts show.
    ThemeButton* actionButton() const { return _button; }
    VoiceLine* voiceLine() const { return _voice; }
    PictureView* photo() const { return _photo; }
    QString tagLine() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _layoutChildren();
    void _pressed();

    PetCardActions _actions;
    PetCardInput _input;
    int _photoHeight = 0;
    bool _voiceRow = false;
    PictureView* _photo;
    VoiceLine* _voice;
    ThemeButton* _button;
};

// The voice line: speaker, "声音：" + the voice or "静音", and a drop-down of the voices.
class VoiceLine : public QWidget {
  public:
    explicit VoiceLine(QWidget* parent = nullptr);

    void setVoices(const std::vector<PetVoice>& voices, std::optional<std::string> chosen);
    QString text() const;
    // The drop-down: "静音" first, then the voices in package order, the choice checked.
    // Each entry's data is the voice id ("" for mute).
    QMenu* buildMenu(QWidget* parent) const;

    std::function<void(std::optional<std::string>)> onChoose;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    std::vector<PetVoice> _voices;
    std::optional<std::string> _chosen;
};

}  // namespace kibbo::ui
