/*
 * Turns one screen state into what the visitor sees: showScreen hands the group to the banner, the
 * category to the pills and the plaza cards to the grid. Pills are rebuilt only when the group
 * changes; otherwise just their selection moves. Input travels the other way, through the
 * callbacks in LibraryActions, so a tapped pill does not select itself but waits for the next
 * showScreen. The banner asks the shared picture cache for its background while painting, and
 * paints again when the cache reports a load.
 */
#include "ui/library/discover_page.h"

#include "ui/library/flow_layout.h"
#include "ui/library/library_assets.h"
#include "ui/library/library_theme.h"
#include "ui/library/pet_grid.h"
#include "ui/library/picture_cache.h"
#include "ui/library/theme_button.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kibbo::ui {
namespace {

constexpr int kBannerHeight = 268;
constexpr int kBannerRadius = 22;
constexpr int kPageMargin = 28;

QString labelText(std::string_view label) {
    return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
}

}  // namespace

DiscoverBanner::DiscoverBanner(std::function<void()> openCustom, QWidget* parent)
    : QWidget(parent),
      _tag(new QLabel(this)),
      _headline(new QLabel(this)),
      _line(new QLabel(this)),
      _lead(new ThemeButton(ThemeButton::Kind::gradient, QString::fromUtf8("立即定制"), this)) {
    const LibraryTheme& t = libraryTheme();
    setFixedHeight(kBannerHeight);
    _tag->setStyleSheet(QString("color: %1; background: %2; border-radius: 13px; padding: 0 12px;")
                            .arg(cssColour(t.brown), cssColour(QColor(255, 255, 255, 210))));
    _tag->setFont(t.font(13, QFont::Medium));
    _tag->setFixedHeight(26);
    _tag->setTextFormat(Qt::RichText);
    _headline->setFont(t.font(32, QFont::Bold));
    _headline->setStyleSheet(QString("color: %1;").arg(cssColour(t.ink)));
    _line->setFont(t.font(15));
    _line->setStyleSheet(QString("color: %1;").arg(cssColour(t.ink.lighter(160))));
    _lead->setIconName("arrow_forward", true);
    _lead->setFixedSize(_lead->sizeHint().width() + 8, 46);
    // The callback is moved into the lambda and may be empty, in which case a click does nothing.
    connect(_lead, &QAbstractButton::clicked, this, [openCustom = std::move(openCustom)] {
        if (openCustom) {
            openCustom();
        }
    });
    // The signal is taken for whichever picture has loaded; a repaint is enough, because
    // paintEvent asks the cache again each time.
    connect(&pictureCache(), &PictureCache::loaded, this, [this] { update(); });
    // Comes last because setGroup writes into the labels and places them, so all of them must
    // exist and have their fonts by now.
    setGroup(Group::pets);
}

void DiscoverBanner::setGroup(Group group) {
    _group = group;
    const bool pets = group == Group::pets;
    _picturePath = libraryAsset(pets ? "banner-pets.jpg" : "banner-people.jpg");
    _caption = QString::fromUtf8(pets ? "把爱宠带进你的桌面~" : "把喜欢的TA带进你的桌面~");
    // Rich text lets one label mix two fonts: the span sets the glyph in the icon font, and the
    // words after it keep the label's own.
    _tag->setText(QString("<span style=\"font-family:'%1'; font-size:15px;\">%2</span> %3")
                      .arg(LibraryTheme::iconFont(15).family(),
                           LibraryTheme::icon(pets ? "pets" : "person"),
                           QString::fromUtf8("AI 定制桌面伙伴")));
    // No layout manages the tag, so it has to be fitted to its new text by hand.
    _tag->adjustSize();
    _headline->setText(QString::fromUtf8(pets ? "定制专属宠物" : "定制专属人物"));
    _line->setText(QString::fromUtf8(pets ? "上传你的爱宠照片，生成会陪伴你的桌面伙伴"
                                          : "上传你的照片，生成会陪伴你的桌面伙伴"));
    // Places the children again after the tag's change of size. The handler never reads its event,
    // so null will do; code added there must not start using it.
    resizeEvent(nullptr);
    update();
}

QString DiscoverBanner::headline() const {
    return _headline->text();
}

void DiscoverBanner::resizeEvent(QResizeEvent*) {
    constexpr int kLeft = 36;
    _tag->move(kLeft, 44);
    _headline->setGeometry(kLeft, 82, width() / 2, 48);
    _line->setGeometry(kLeft, 136, width() - kLeft, 24);
    _lead->move(kLeft, 184);
}

void DiscoverBanner::paintEvent(QPaintEvent*) {
    const LibraryTheme& t = libraryTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    QPainterPath shape;
    shape.addRoundedRect(area, kBannerRadius, kBannerRadius);
    p.setClipPath(shape);
    p.fillRect(area, t.page.darker(103));
    // The picture is requested in device pixels to stay sharp on scaled screens: a banner 800 wide
    // at ratio 1.5 asks for 1200 by 402. A resize or a move to another screen thus asks for a
    // different size.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(qRound(area.width() * ratio), qRound(area.height() * ratio));
    const Picture picture = pictureCache().request({_picturePath, pixels, PictureFit::fill, 0});
    // Until the picture is ready, the slightly darkened page colour filled in above stands in for
    // it.
    if (picture.state == Picture::State::ready) {
        p.drawImage(area, picture.image);
    }
    // Washed out towards the left, where the words are.
    QLinearGradient wash(area.topLeft(), area.topRight());
    QColor cream = t.page;
    wash.setColorAt(0, cream);
    cream.setAlpha(215);
    wash.setColorAt(0.38, cream);
    cream.setAlpha(0);
    wash.setColorAt(0.72, cream);
    p.fillRect(area, wash);

    // The caption, italic and tilted slightly upwards, at the right.
    p.save();
    QFont caption = t.font(22, QFont::Bold);
    caption.setItalic(true);
    p.setFont(caption);
    const int captionWidth = QFontMetrics(caption).horizontalAdvance(_caption);
    // Moves the origin to the start of the caption's baseline, leaving 48 at the right, before
    // rotating. The text then turns about its left end and its right end rises.
    p.translate(area.right() - captionWidth - 48, area.bottom() - 44);
    p.rotate(-4);
    // A translucent black copy, offset by 1.5, goes down first as a shadow, so the white text
    // stays readable on bright pictures.
    p.setPen(QColor(0, 0, 0, 60));
    p.drawText(QPointF(1.5, 1.5), _caption);
    p.setPen(Qt::white);
    p.drawText(QPointF(0, 0), _caption);
    p.restore();
}

// The label must be set before the body runs, since sizeHint measures it for the fixed size.
CategoryPill::CategoryPill(Category category, std::function<void(Category)> onTap, QWidget* parent)
    : QWidget(parent),
      _category(category),
      _label(labelText(labelOf(category))),
      _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    setAccessibleName(_label);
}

// Measured in bold even while the pill is drawn in medium, so selecting it neither clips the text
// nor shifts its neighbours. The 36 added to the width leaves 18 on each side.
QSize CategoryPill::sizeHint() const {
    return {QFontMetrics(libraryTheme().font(14, QFont::Bold)).horizontalAdvance(_label) + 36, 36};
}

void CategoryPill::setSelected(bool selected) {
    if (_selected != selected) {
        _selected = selected;
        update();
    }
}

void CategoryPill::mouseReleaseEvent(QMouseEvent* event) {
    // The release must still be inside the pill, so dragging off before letting go cancels the
    // tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        _onTap) {
        _onTap(_category);
    }
}

void CategoryPill::paintEvent(QPaintEvent*) {
    const LibraryTheme& t = libraryTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = LibraryTheme::outlineOf(*this);
    const QPainterPath shape = LibraryTheme::roundedPath(area);
    if (_selected) {
        p.fillPath(shape, t.primaryGradient(area));
        p.setPen(Qt::white);
    } else {
        p.fillPath(shape, t.surface);
        p.setPen(QPen(t.border, 1));
        p.drawPath(shape);
        p.setPen(t.ink);
    }
    p.setFont(t.font(14, _selected ? QFont::Bold : QFont::Medium));
    p.drawText(rect(), Qt::AlignCenter, _label);
}

DiscoverPage::DiscoverPage(const LibraryActions& actions, QWidget* parent)
    : QScrollArea(parent),
      _actions(actions),
      _content(new QWidget),
      _banner(new DiscoverBanner(actions.openCustom, _content)),
      _pillBox(new QWidget(_content)),
      _grid(new PetGrid(actions.card, _content)),
      _empty(new QLabel(QString::fromUtf8("这里还没有小伙伴"), _content)) {
    const LibraryTheme& t = libraryTheme();
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The style sheet selects by this name, which keeps the background from spreading to the child
    // widgets.
    _content->setObjectName("discoverContent");
    _content->setStyleSheet(QString("#discoverContent { background: %1; }").arg(cssColour(t.page)));
    fillWithPage(viewport());
    // Constructing the layout with a parent installs it there; later code reaches it through
    // _pillBox->layout().
    new FlowLayout(_pillBox, 10);
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setFont(t.font(15));
    _empty->setStyleSheet(QString("color: %1;").arg(cssColour(t.muted)));
    _empty->setMinimumHeight(160);

    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(kPageMargin, 8, kPageMargin, kPageMargin);
    column->setSpacing(20);
    column->addWidget(_banner);
    column->addWidget(_pillBox);
    column->addWidget(_grid);
    column->addWidget(_empty);
    // Takes up the spare height when the viewport is taller than the content, keeping the rows at
    // the top.
    column->addStretch(1);
    // The content was created without a parent; from here the scroll area owns it. Its layout is
    // already in place, as setWidget expects.
    setWidget(_content);
}

void DiscoverPage::_buildPills(Group group) {
    QLayout* flow = _pillBox->layout();
    // takeAt gives up ownership of the item, and deleting an item does not delete its widget, so
    // both are deleted here.
    while (QLayoutItem* item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (Category category : categoriesOf(group)) {
        flow->addWidget(new CategoryPill(category, _actions.setCategory, _pillBox));
    }
    _pillsFor = group;
}

std::vector<CategoryPill*> DiscoverPage::pills() const {
    std::vector<CategoryPill*> out;
    QLayout* flow = _pillBox->layout();
    for (int i = 0; i < flow->count(); ++i) {
        // The cast holds because _buildPills is the only code that adds to this layout, and it
        // adds nothing but CategoryPill.
        out.push_back(static_cast<CategoryPill*>(flow->itemAt(i)->widget()));
    }
    return out;
}

void DiscoverPage::showScreen(const LibraryScreen& screen) {
    const Group group = screen.group();
    _banner->setGroup(group);
    // _pillsFor is empty at first and so differs from any group, which makes the first call build
    // the pills.
    if (_pillsFor != group) {
        _buildPills(group);
    }
    // Runs after a possible rebuild because new pills start unselected.
    for (CategoryPill* pill : pills()) {
        pill->setSelected(pill->category() == screen.category);
    }
    _grid->setCards(screen.plaza);
    // Exactly one of the grid and the empty text is visible at a time.
    _grid->setVisible(!screen.plaza.empty());
    _empty->setVisible(screen.plaza.empty());
    // Drops the column's cached sizes, so the heights are worked out again for the new pills and
    // cards.
    _content->layout()->invalidate();
}

}  // namespace kibbo::ui
