/*
 * Collects a phone number and a code, hands them to the source's actions and mirrors the source's
 * state back into the widgets. The constructor builds the widgets, then subscribes; after that
 * _changed reads the current LibraryScreen on each notification and sets button texts, enabled
 * states and the error line from it, so the click handlers don't update them. The back button and
 * _changed share _popped, which lets whichever comes first call _close. The source is held by
 * reference and must outlive the page.
 */
#include "ui/library/sign_in_page.h"

#include "ui/library/library_assets.h"
#include "ui/library/library_theme.h"
#include "ui/library/narrow_page.h"
#include "ui/library/picture_view.h"
#include "ui/library/theme_button.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace kibbo::ui {
namespace {

constexpr int kFieldHeight = 48;

// A Material glyph as an icon for a field's leading action.
QIcon glyphIcon(const char* name, const QColor& colour) {
    // 40 device pixels at a ratio of 2 make a 20 × 20 icon that stays sharp on high-density
    // screens; the drawing below uses the logical size.
    QPixmap pixmap(40, 40);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(colour);
    p.setFont(LibraryTheme::iconFont(20));
    p.drawText(QRect(0, 0, 20, 20), Qt::AlignCenter, LibraryTheme::icon(name));
    return QIcon(pixmap);
}

// Input hints steer on-screen keyboards but don't filter what a hardware keyboard types, so only
// the length is limited here.
QLineEdit* field(const char* icon, const char* hint, int maxLength, Qt::InputMethodHints keyboard,
                 QWidget* parent) {
    const LibraryTheme& t = libraryTheme();
    auto* edit = new QLineEdit(parent);
    edit->setPlaceholderText(QString::fromUtf8(hint));
    edit->setMaxLength(maxLength);
    edit->setInputMethodHints(keyboard);
    edit->setFont(t.font(15));
    edit->setFixedHeight(kFieldHeight);
    edit->addAction(glyphIcon(icon, t.muted), QLineEdit::LeadingPosition);
    // The border stays 1px in both states and only its colour changes, so focus doesn't shift the
    // text.
    edit->setStyleSheet(QString("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                                " border-radius: 14px; padding: 0 10px; }"
                                "QLineEdit:focus { border: 1px solid %4; }")
                            .arg(cssColour(t.surface), cssColour(t.ink), cssColour(t.border),
                                 cssColour(t.gradientStart)));
    return edit;
}

QLabel* centred(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setStyleSheet(QString("color: %1;").arg(cssColour(colour)));
    return l;
}

}  // namespace

SignInPage::SignInPage(LibrarySource& source, std::optional<QString> reason,
                       std::function<void()> close, QWidget* parent)
    : QWidget(parent), _source(source), _close(std::move(close)) {
    const LibraryTheme& t = libraryTheme();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 56, 0, 32);
    column->setSpacing(12);

    auto* logo = new PictureView(content);
    logo->setFixedSize(76, 76);
    PictureView::Look look;
    look.radius = 18;
    logo->setPicture(libraryAsset("logo-tile.png"), look);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addWidget(centred("Tovali", t.font(26, QFont::Bold), t.ink, content));
    _subtitle =
        centred(reason.value_or(QString::fromUtf8("手机号验证码登录，未注册将自动创建账号")),
                t.font(14), t.muted, content);
    column->addWidget(_subtitle);
    column->addSpacing(16);

    _phone = field("phone_iphone", "手机号", 11, Qt::ImhDialableCharactersOnly, content);
    column->addWidget(_phone);

    auto* codeRow = new QHBoxLayout;
    codeRow->setSpacing(8);
    _code = field("lock", "验证码", 6, Qt::ImhDigitsOnly, content);
    _codeButton =
        new ThemeButton(ThemeButton::Kind::outlined, QString::fromUtf8("获取验证码"), content);
    _codeButton->setFixedSize(128, kFieldHeight);
    _codeButton->setRadius(14);
    codeRow->addWidget(_code, 1);
    codeRow->addWidget(_codeButton);
    column->addLayout(codeRow);

    _error = centred(QString(), t.font(13), t.error, content);
    // Replaces the alignment that centred() has just set.
    _error->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Its room is kept whether or not there is an error, so nothing jumps.
    _error->setFixedHeight(22);
    column->addWidget(_error);

    _signIn = new ThemeButton(ThemeButton::Kind::gradient, QString::fromUtf8("登录"), content);
    _signIn->setFixedHeight(50);
    column->addWidget(_signIn);
    column->addSpacing(8);
    column->addWidget(
        centred(QString::fromUtf8("登录后，宠物和养成数据可在多台电脑间同步，还能定制专属宠物"),
                t.font(12), t.muted, content));
    column->addStretch(1);

    auto* frame = new NarrowPage(content, this);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(frame);

    // The arrow is outside the layout, so it keeps its corner at any size but has to stay stacked
    // above the frame that fills the page.
    _back = makeBackButton(this);
    _back->move(16, 16);
    _back->raise();

    connect(_back, &QToolButton::clicked, this, [this] {
        // _popped is set before _close() so that a change arriving during the call can't close the
        // page again. The subscription isn't cancelled here, so a sign-in reported later meets the
        // same flag.
        if (!_popped) {
            _popped = true;
            _close();
        }
    });
    connect(_codeButton, &QAbstractButton::clicked, this, [this] {
        if (_source.actions().sendCode) {
            _source.actions().sendCode(_phone->text());
        }
    });
    connect(_signIn, &QAbstractButton::clicked, this, [this] { _submit(); });
    // Return doesn't go through the button, so its disabled state can't stop a second login; _busy
    // does.
    connect(_code, &QLineEdit::returnPressed, this, [this] {
        if (!_busy) {
            _submit();
        }
    });

    // Comes last, because _changed writes to the widgets made above. The direct call shows the
    // present state at once; if the account is already signed in, it runs _close from within the
    // constructor.
    _subscription = _source.listen([this] { _changed(); });
    _changed();
}

SignInPage::~SignInPage() = default;

void SignInPage::resizeEvent(QResizeEvent*) {
    _back->raise();
}

void SignInPage::_submit() {
    if (_source.actions().login) {
        _source.actions().login(_phone->text(), _code->text());
    }
}

void SignInPage::_changed() {
    const LibraryScreen screen = _source.screen();
    if (screen.account.signedIn()) {
        if (!_popped) {
            _popped = true;
            _subscription.cancel();
            _close();
        }
        return;
    }
    _busy = screen.accountBusy;
    // A codeWait of 42 gives "42秒后重发" and a disabled button; 0 gives the plain label, enabled
    // unless the account is busy.
    _codeButton->setText(screen.codeWait < 1
                             ? QString::fromUtf8("获取验证码")
                             : QString::number(screen.codeWait) + QString::fromUtf8("秒后重发"));
    _codeButton->setEnabled(!screen.accountBusy && screen.codeWait == 0);
    _error->setText(screen.accountError ? QString::fromStdString(*screen.accountError) : QString());
    _signIn->setEnabled(!screen.accountBusy);
    _signIn->setSpinner(screen.accountBusy, true);
    // A disabled gradient button is otherwise drawn flat; fading keeps its gradient, so it looks
    // busy rather than unavailable.
    _signIn->setFaded(screen.accountBusy);
}

}  // namespace kibbo::ui
