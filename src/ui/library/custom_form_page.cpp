/*
 * Shows a form whose state lives in its model. Input handlers only call the model; its listener
 * then runs `_changed()`, which writes the state back into the widgets. Species chips and photo
 * tiles are rebuilt only when their group or list differs from what is on show, while enabled and
 * chosen states are refreshed each time. Submitting runs as a coroutine that may outlast the page.
 */
#include "ui/library/custom_form_page.h"

#include "core/async/unawaited.h"
#include "ui/library/flow_layout.h"
#include "ui/library/library_theme.h"
#include "ui/library/photo_tile.h"
#include "ui/library/round_card.h"
#include "ui/library/theme_button.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace kibbo::ui {
namespace {

constexpr const char* kLog = "kibbo.custom";
const QString kComingSoon = QString::fromUtf8("即将开放");

QString text(const std::optional<std::string>& value) {
    // A missing value becomes an empty string, so passing an absent error to a label clears it.
    return value ? QString::fromStdString(*value) : QString();
}

QString text(std::string_view value) {
    // The length is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// A card with an icon and a title on its first line; returns its column.
QVBoxLayout* titledCard(const char* icon, const char* title, QWidget* parent, QVBoxLayout* column) {
    const LibraryTheme& t = libraryTheme();
    auto* card = new RoundCard(parent);
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(18, 16, 18, 16);
    inner->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(glyphLabel(icon, 20, t.brown, card));
    head->addWidget(flowLabel(QString::fromUtf8(title), t.font(16, QFont::Bold), t.ink, card));
    head->addStretch(1);
    inner->addLayout(head);
    column->addWidget(card);
    return inner;
}

// After the page is gone a filed request opens nothing.
Future<void> submitThenOpen(QPointer<CustomFormPage> page,
                            Future<std::optional<CustomRequestInfo>> submitting,
                            CustomFormPage::OnSubmitted onSubmitted) {
    std::optional<CustomRequestInfo> request = co_await std::move(submitting);
    // The QPointer turns null when the page is deleted, so it is tested before isVisible(). A page
    // that still exists but is hidden opens nothing either, nor does a submit that gave no
    // request.
    if (page && page->isVisible() && request && onSubmitted) {
        onSubmitted(*request);
    }
}

}  // namespace

CustomFormPage::CustomFormPage(CustomDeps& deps, OnSubmitted onSubmitted,
                               std::function<void()> back, QWidget* parent)
    : FlowPage(QString::fromUtf8("定制宠物"), std::move(back), parent),
      _model(std::make_unique<CustomFormModel>(deps)),
      _onSubmitted(std::move(onSubmitted)) {
    const LibraryTheme& t = libraryTheme();
    QWidget* content = columnWidget();
    QVBoxLayout* c = column();

    c->addWidget(
        flowLabel(QString::fromUtf8("定制你的专属宠物"), t.font(24, QFont::Bold), t.ink, content));
    c->addWidget(flowLabel(
        QString::fromUtf8("上传名字与清晰照片，约1小时即可完成定制，完成后可在「我的」查看。"),
        t.font(14), t.muted, content, true));

    // Name.
    QVBoxLayout* nameCard = titledCard("pets", "宠物名字", content, c);
    _name = new QLineEdit(content);
    _name->setPlaceholderText(QString::fromUtf8("请输入名字（1–8 个字）"));
    _name->setAccessibleName(QString::fromUtf8("宠物名字"));
    _name->setFont(t.font(15));
    _name->setFixedHeight(44);
    _name->setStyleSheet(QString("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                                 " border-radius: 12px; padding: 0 12px; }"
                                 "QLineEdit:focus { border: 1px solid %4; }")
                             .arg(cssColour(t.page), cssColour(t.ink), cssColour(t.border),
                                  cssColour(t.gradientStart)));
    nameCard->addWidget(_name);
    auto* nameFoot = new QHBoxLayout;
    _nameError = flowLabel(QString(), t.font(12), t.error, content);
    _counter = flowLabel(QString(), t.font(12), t.muted, content);
    nameFoot->addWidget(_nameError, 1);
    nameFoot->addWidget(_counter);
    nameCard->addLayout(nameFoot);

    // Species.
    QVBoxLayout* speciesCard = titledCard("category", "宠物类别", content, c);
    auto* groupRow = new QHBoxLayout;
    groupRow->setSpacing(10);
    // `_changed()` works out each chip's group from its position, so pets must stay first and
    // people second.
    for (Group group : {Group::pets, Group::people}) {
        auto* chip = new ChoiceChip(text(labelOf(group)),
                                    isGroupOpen(group) ? QString() : kComingSoon, content);
        connect(chip, &QAbstractButton::clicked, this, [this, group] { _model->setGroup(group); });
        groupRow->addWidget(chip);
        _groups.push_back(chip);
    }
    groupRow->addStretch(1);
    speciesCard->addLayout(groupRow);
    _speciesRow = new QWidget(content);
    // The layout installs itself on the row; `_showSpecies()` reaches it later through
    // `_speciesRow->layout()`.
    new FlowLayout(_speciesRow, 10);
    speciesCard->addWidget(_speciesRow);
    _speciesError = flowLabel(QString(), t.font(12), t.error, content);
    speciesCard->addWidget(_speciesError);

    // Photos.
    QVBoxLayout* photoCard = titledCard("add_a_photo", "上传宠物正面全身照", content, c);
    _photoRow = new QWidget(content);
    auto* photos = new QHBoxLayout(_photoRow);
    photos->setContentsMargins(0, 0, 0, 0);
    photos->setSpacing(12);
    _add = new AddPhotoTile(_photoRow);
    connect(_add, &QAbstractButton::clicked, this,
            [this] { unawaited(_model->addPhotos(), kLog, "adding photos failed: "); });
    // While there are no photos the add tile has the row to itself and stretches across it;
    // `_showPhotos()` drops the stretch once tiles stand beside it.
    photos->addWidget(_add, 1);
    photoCard->addWidget(_photoRow);
    auto* tip = new QHBoxLayout;
    tip->setSpacing(4);
    tip->addWidget(glyphLabel("lightbulb", 16, t.gradientEnd, content));
    tip->addWidget(
        flowLabel(QString::fromUtf8("拍照小贴士：请选择正脸和全身照片，越清晰效果越好！"),
                  t.font(12), t.muted, content, true),
        1);
    photoCard->addLayout(tip);

    // The notice.
    auto* notice = new QWidget(content);
    notice->setObjectName("customNotice");
    notice->setStyleSheet(
        QString("#customNotice { background: %1; border-radius: 14px; }").arg(cssColour(t.beige)));
    auto* noticeRow = new QHBoxLayout(notice);
    noticeRow->setContentsMargins(14, 12, 14, 12);
    noticeRow->addWidget(glyphLabel("alarm", 22, t.brown, notice), 0, Qt::AlignTop);
    auto* noticeText = new QVBoxLayout;
    noticeText->setSpacing(2);
    noticeText->addWidget(flowLabel(QString::fromUtf8("预计1小时左右定制完成"),
                                    t.font(14, QFont::Bold), t.ink, notice));
    noticeText->addWidget(flowLabel(QString::fromUtf8("定制完成后即可在「我的定制」查看"),
                                    t.font(12), t.muted, notice));
    noticeRow->addLayout(noticeText, 1);
    c->addWidget(notice);

    _formError = flowLabel(QString(), t.font(13), t.error, content, true);
    c->addWidget(_formError);
    _next = new ThemeButton(ThemeButton::Kind::gradient, QString::fromUtf8("下一步"), content);
    _next->setFixedHeight(50);
    c->addWidget(_next);
    c->addStretch(1);

    // textEdited fires for the user's typing only, and `_changed()` never writes the name back, so
    // the text flows one way and the cursor is left alone.
    connect(_name, &QLineEdit::textEdited, this,
            [this](const QString& value) { _model->setName(value.toStdString()); });
    connect(_next, &QAbstractButton::clicked, this, [this] { _submit(); });
    _subscription = _model->addListener([this] { _changed(); });
    // The first fill, from the model's starting state. It has to come last, since it touches the
    // labels, chips, tiles and buttons created above.
    _changed();
}

CustomFormPage::~CustomFormPage() {
    // Cancelled before the model is disposed, so that a notification sent during disposal cannot
    // reach a page already being torn down.
    _subscription.cancel();
    _model->dispose();
}

void CustomFormPage::_submit() {
    Future<void> opening =
        submitThenOpen(QPointer<CustomFormPage>(this), _model->submit(), _onSubmitted);
    unawaited(opening, kLog, "submitting the form failed: ");
}

void CustomFormPage::_showSpecies() {
    const Group group = groupOf(_model->category());
    // Besides saving work, this keeps a species chip alive through its own click: choosing another
    // species in the same group leaves the chips in place, where a rebuild would delete the sender
    // while its signal is still being delivered.
    if (_speciesShownFor == group) {
        return;
    }
    _speciesShownFor = group;
    for (ChoiceChip* chip : _species) {
        delete chip;
    }
    _species.clear();
    const auto categories = categoriesOf(group);
    // The first category stands for the whole group and is not offered.
    for (std::size_t i = 1; i < categories.size(); ++i) {
        const Category category = categories[i];
        auto* chip =
            new ChoiceChip(text(labelOf(category)),
                           isOpenForCustom(category) ? QString() : kComingSoon, _speciesRow);
        connect(chip, &QAbstractButton::clicked, this,
                [this, category] { _model->setCategory(category); });
        _speciesRow->layout()->addWidget(chip);
        // A child added to a parent that is already on screen starts hidden, as happens when the
        // user switches group.
        chip->show();
        _species.push_back(chip);
    }
}

void CustomFormPage::_showPhotos() {
    const std::vector<FormPhoto> photos = _model->photos();
    const bool busy = _model->busy();
    // With no photos at the first call both lists are empty, so the constructor's arrangement
    // stands. Afterwards a difference in the list rebuilds all the tiles, which keeps the index
    // captured by each remove callback equal to its photo's position.
    if (photos != _photosShown) {
        _photosShown = photos;
        for (PhotoTile* tile : _tiles) {
            // Deleting a widget also takes it out of its layout, so the row needs no separate
            // removal.
            delete tile;
        }
        _tiles.clear();
        auto* row = static_cast<QHBoxLayout*>(_photoRow->layout());
        for (std::size_t i = 0; i < photos.size(); ++i) {
            auto* tile = new PhotoTile(
                photos[i].bytes, photos[i].failed,
                [this, i] { _model->removePhoto(static_cast<int>(i)); }, _photoRow);
            // Inserting at i puts the tiles ahead of the add tile: with two photos the row reads
            // tile 0, tile 1, add, spacer.
            row->insertWidget(static_cast<int>(i), tile);
            _tiles.push_back(tile);
        }
        const bool wide = photos.empty();
        _add->setWide(wide);
        row->setStretchFactor(_add, wide ? 1 : 0);
        // Square tiles stay at the left, with the room after them.
        if (wide && _tail != nullptr) {
            // removeItem() hands the spacer back without freeing it, hence the delete. Resetting
            // the pointer lets the next photo create a new one.
            row->removeItem(_tail);
            delete _tail;
            _tail = nullptr;
        } else if (!wide && _tail == nullptr) {
            _tail = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
            row->addItem(_tail);
        }
        // At the maximum the add tile is hidden, and removing a photo brings it back.
        _add->setVisible(photos.size() < static_cast<std::size_t>(CustomFormModel::kMaxPhotos));
    }
    // Outside the comparison above, because the busy state can change while the photos stay the
    // same.
    for (PhotoTile* tile : _tiles) {
        tile->setBusy(busy);
    }
}

void CustomFormPage::_changed() {
    const bool busy = _model->busy();
    _name->setEnabled(!busy);
    _counter->setText(QString::number(_model->nameLength()) + "/" +
                      QString::number(CustomFormModel::kMaxNameLength));
    // Unlike the other error labels this one stays visible when empty: its stretch holds the
    // counter at the right end of the line.
    _nameError->setText(text(_model->nameError()));

    const Group group = groupOf(_model->category());
    for (std::size_t i = 0; i < _groups.size(); ++i) {
        const Group chipGroup = i == 0 ? Group::pets : Group::people;
        _groups[i]->setChosen(chipGroup == group);
        _groups[i]->setEnabled(!busy && isGroupOpen(chipGroup));
    }
    // Must come before the loop below, which pairs the chips with the current group's categories
    // by position.
    _showSpecies();
    const auto categories = categoriesOf(group);
    for (std::size_t i = 0; i < _species.size(); ++i) {
        const Category category = categories[i + 1];
        _species[i]->setChosen(category == _model->category());
        _species[i]->setEnabled(!busy && isOpenForCustom(category));
    }
    _speciesError->setText(text(_model->speciesError()));
    // Hidden when there is no error, so the empty label takes no room in the card.
    _speciesError->setVisible(_model->speciesError().has_value());

    _showPhotos();
    _add->setEnabled(!busy);
    _formError->setText(text(_model->formError()));
    _formError->setVisible(_model->formError().has_value());
    // Progress replaces the caption only while submitting and once there is some to show;
    // otherwise the button returns to its usual text, also after a failed submit.
    _next->setText(_model->submitting() && _model->progress() ? text(_model->progress())
                                                              : QString::fromUtf8("下一步"));
    _next->setEnabled(_model->canSubmit());
}

}  // namespace kibbo::ui
