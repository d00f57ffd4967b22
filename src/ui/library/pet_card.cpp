#include "ui/library/pet_card.h"

#include "ui/library/library_theme.h"
#include "ui/library/picture_view.h"
#include "ui/library/theme_button.h"

#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kibbo::ui {
namespace {

constexpr int kPad = 12;
constexpr int kRadius = 16;
constexpr int kNameHeight = 24;
constexpr int kTagHeight = 22;
constexpr int kVoiceHeight = 26;
constexpr int kButtonHeight = 38;
// Card pictures are decoded no wider than this.
constexpr int kCardDecodeWidth = 640;

QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

PetCard::PetCard(PetCardActions actions, QWidget* parent)
    : QWidget(parent),
      _actions(std::move(actions)),
      _photo(new PictureView(this)),
      _voice(new VoiceLine(this)),
      _button(new ThemeButton(ThemeButton::Kind::filled, QString(), this)) {
    _button->setRadius(kButtonHeight / 2.0);
    connect(_button, &QAbstractButton::clicked, this, [this] { _pressed(); });
    _voice->onChoose = [this](std::optional<std::string> voiceId) {
        if (_actions.chooseVoice && _input.pet) {
            _actions.chooseVoice(_input.pet, std::move(voiceId));
        }
    };
}

void PetCard::setInput(PetCardInput input) {
    _input = std::move(input);
    const LibraryTheme& t = libraryTheme();
    const Pet& pet = *_input.pet;
    const bool faded = _input.status == CardStatus::missing && !_input.stillToDownload();

    PictureView::Look look;
    look.radius = kRadius;
    look.roundBottom = false;
    look.background = t.beige;
    look.paw = t.border.darker(115);
    look.opacity = faded ? 0.35 : 1.0;
    QString path;
    if (const auto card = pet.cardFile()) {
        path = fromStd(*card);
        look.fit = PictureFit::fill;
        look.decodeWidth = kCardDecodeWidth;
    } else if (!_input.stillToDownload()) {
        path = fromStd(pet.coverFile());
        look.fit = PictureFit::contain;
        look.margin = 14;
    }
    _photo->setPicture(path, look);

    _voice->setVisible(_input.showsVoiceLine());
    _voice->setVoices(pet.voices, _input.voiceId);

    const CardButton button = _input.button();
    _button->setText(button.label);
    _button->setEnabled(button.enabled);
    _button->setSpinner(button.spinner);
    setToolTip(fromStd(pet.name));
    update();
}

void PetCard::setGeometryRules(int photoHeight, bool voiceRow) {
    _photoHeight = photoHeight;
    _voiceRow = voiceRow;
    _layoutChildren();
}

QString PetCard::tagLine() const {
    if (!_input.pet) {
        return {};
    }
    QStringList tags;
    for (const std::string& tag : _input.pet->tags) {
        tags << fromStd(tag);
    }
    return tags.isEmpty() ? fromStd(_input.pet->blurb) : tags.join(" ");
}

void PetCard::resizeEvent(QResizeEvent*) {
    _layoutChildren();
}

void PetCard::_layoutChildren() {
    const int w = width();
    _photo->setGeometry(0, 0, w, _photoHeight);
    const int buttonTop = height() - kPad - kButtonHeight;
    _button->setGeometry(kPad, buttonTop, w - 2 * kPad, kButtonHeight);
    const int voiceTop = _photoHeight + kPad + kNameHeight + 4 + kTagHeight + 6;
    _voice->setGeometry(kPad - 4, voiceTop, w - 2 * kPad + 8, kVoiceHeight);
}

void PetCard::_pressed() {
    if (!_input.pet) {
        return;
    }
    switch (_input.button().action) {
        case CardButton::Action::adopt:
            if (_actions.adopt) {
                _actions.adopt(_input.pet->id);
            }
            break;
        case CardButton::Action::download:
            if (_actions.download) {
                _actions.download(_input.pet);
            }
            break;
        case CardButton::Action::none:
            break;
    }
}

void PetCard::paintEvent(QPaintEvent*) {
    if (!_input.pet) {
        return;
    }
    const LibraryTheme& t = libraryTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = LibraryTheme::outlineOf(*this);
    t.drawOutlined(p, LibraryTheme::roundedPath(area, kRadius));

    const int textWidth = width() - 2 * kPad;
    int y = _photoHeight + kPad;
    p.setFont(t.font(16, QFont::Bold));
    p.setPen(t.ink);
    const QString name =
        QFontMetrics(p.font()).elidedText(fromStd(_input.pet->name), Qt::ElideRight, textWidth);
    p.drawText(QRect(kPad, y, textWidth, kNameHeight), Qt::AlignLeft | Qt::AlignVCenter, name);
    y += kNameHeight + 4;

    const QFont chipFont = t.font(12);
    const QFontMetrics chipMetrics(chipFont);
    p.setFont(chipFont);
    if (_input.pet->tags.empty()) {
        p.setPen(t.muted);
        p.drawText(QRect(kPad, y, textWidth, kTagHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   chipMetrics.elidedText(fromStd(_input.pet->blurb), Qt::ElideRight, textWidth));
        return;
    }
    // Chips on one line; one that does not fit ends the line.
    int x = kPad;
    for (const std::string& tag : _input.pet->tags) {
        const QString text = fromStd(tag);
        const int chipWidth = chipMetrics.horizontalAdvance(text) + 16;
        if (x + chipWidth > kPad + textWidth) {
            break;
        }
        QPainterPath chip;
        chip.addRoundedRect(QRectF(x, y, chipWidth, kTagHeight), kTagHeight / 2.0,
                            kTagHeight / 2.0);
        p.fillPath(chip, t.beige);
        p.setPen(t.chipInk);
        p.drawText(QRect(x, y, chipWidth, kTagHeight), Qt::AlignCenter, text);
        x += chipWidth + 6;
    }
}

VoiceLine::VoiceLine(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    setToolTip(QString::fromUtf8("声音"));
}

void VoiceLine::setVoices(const std::vector<PetVoice>& voices, std::optional<std::string> chosen) {
    _voices = voices;
    _chosen = std::move(chosen);
    update();
}

QString VoiceLine::text() const {
    QString name = QString::fromUtf8("静音");
    for (const PetVoice& voice : _voices) {
        if (_chosen && voice.id == *_chosen) {
            name = fromStd(voice.name);
        }
    }
    return QString::fromUtf8("声音：") + name;
}

QMenu* VoiceLine::buildMenu(QWidget* parent) const {
    auto* menu = new QMenu(parent);
    const LibraryTheme& t = libraryTheme();
    menu->setFont(t.font(13));
    menu->setStyleSheet(
        QString("QMenu { background: %1; color: %2; border: 1px solid %3;"
                " border-radius: 10px; padding: 6px; }"
                "QMenu::item { padding: 6px 18px 6px 26px; border-radius: 6px; }"
                "QMenu::item:selected { background: %4; }")
            .arg(cssColour(t.surface), cssColour(t.ink), cssColour(t.border), cssColour(t.beige)));
    const bool known = std::any_of(_voices.begin(), _voices.end(), [this](const PetVoice& v) {
        return _chosen && v.id == *_chosen;
    });
    QAction* mute = menu->addAction(QString::fromUtf8("静音"));
    mute->setCheckable(true);
    mute->setChecked(!known);
    mute->setData(QString());
    for (const PetVoice& voice : _voices) {
        QAction* entry = menu->addAction(fromStd(voice.name));
        entry->setCheckable(true);
        entry->setChecked(known && voice.id == *_chosen);
        entry->setData(fromStd(voice.id));
    }
    return menu;
}

void VoiceLine::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    QMenu* menu = buildMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu, &QMenu::triggered, this, [this](QAction* action) {
        const QString id = action->data().toString();
        if (onChoose) {
            onChoose(id.isEmpty() ? std::nullopt : std::optional(id.toStdString()));
        }
    });
    menu->popup(mapToGlobal(QPoint(0, height())));
}

void VoiceLine::paintEvent(QPaintEvent*) {
    const LibraryTheme& t = libraryTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool muted = text() == QString::fromUtf8("声音：静音");
    const int iconSize = 18;
    p.setPen(t.muted);
    p.setFont(LibraryTheme::iconFont(iconSize));
    p.drawText(QRect(4, 0, iconSize, height()), Qt::AlignCenter,
               LibraryTheme::icon(muted ? "volume_off" : "volume_up"));
    p.setFont(t.font(13));
    p.setPen(t.ink);
    const int textLeft = 4 + iconSize + 6;
    const int arrow = 20;
    const QString line =
        QFontMetrics(p.font()).elidedText(text(), Qt::ElideRight, width() - textLeft - arrow - 4);
    p.drawText(QRect(textLeft, 0, width() - textLeft - arrow, height()),
               Qt::AlignLeft | Qt::AlignVCenter, line);
    p.setPen(t.muted);
    p.setFont(LibraryTheme::iconFont(arrow));
    p.drawText(QRect(width() - arrow - 2, 0, arrow, height()), Qt::AlignCenter,
               LibraryTheme::icon("arrow_drop_down"));
}

}  // namespace kibbo::ui
