#include "ui/library/payment_page.h"

#include "core/async/unawaited.h"
#include "platform/qr_image.h"
#include "ui/library/library_theme.h"
#include "ui/library/round_card.h"
#include "ui/library/theme_button.h"

#include <QPixmap>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kibbo::ui {
namespace {

constexpr const char* kLog = "kibbo.custom";

QLabel* centredLabel(const QString& text, const QFont& font, const QColor& colour,
                     QWidget* parent) {
    auto* l = flowLabel(text, font, colour, parent, true);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

}  // namespace

PaymentPage::PaymentPage(const QString& title, PayOrder order, std::unique_ptr<PayBackend> backend,
                         const QString& hint, std::function<void()> onPaid,
                         std::function<void()> back, QWidget* parent)
    : FlowPage(QString::fromUtf8("微信支付"), std::move(back), parent),
      _backend(std::move(backend)),
      _model(std::make_unique<PayModel>(*_backend, std::move(order))),
      _onPaid(std::move(onPaid)) {
    const LibraryTheme& t = libraryTheme();
    QWidget* content = columnWidget();
    QVBoxLayout* c = column();
    c->addSpacing(8);
    c->addWidget(centredLabel(title, t.font(17, QFont::Bold), t.ink, content));
    _amount = centredLabel(QString::fromStdString(yuan(_model->order().amountCents)),
                           t.font(36, QFont::Bold), t.gradientEnd, content);
    c->addWidget(_amount);

    auto* card = new RoundCard(content);
    card->setFixedSize(kQrSide + 40, kQrSide + 40);
    // QStackedLayout gives its pages its whole rectangle, margins or not: the pages sit in a
    // holder inside the card's margins.
    auto* frame = new QVBoxLayout(card);
    frame->setContentsMargins(20, 20, 20, 20);
    auto* holder = new QWidget(card);
    frame->addWidget(holder);
    auto* stack = new QStackedLayout(holder);
    _qr = new QLabel(holder);
    _qr->setAlignment(Qt::AlignCenter);
    _qr->setAccessibleName(QString::fromUtf8("微信支付二维码"));
    stack->addWidget(_qr);
    _refresh = new ThemeButton(ThemeButton::Kind::text, QString::fromUtf8("二维码已过期，点击刷新"),
                               holder);
    _refresh->setFixedSize(kQrSide, kQrSide);
    stack->addWidget(_refresh);
    auto* spinnerBox = new QWidget(holder);
    auto* spinnerLayout = new QVBoxLayout(spinnerBox);
    _spinner = new Spinner(40, spinnerBox);
    spinnerLayout->addWidget(_spinner, 0, Qt::AlignCenter);
    stack->addWidget(spinnerBox);
    c->addWidget(card, 0, Qt::AlignHCenter);

    c->addWidget(centredLabel(QString::fromUtf8("请使用微信扫码支付"), t.font(15, QFont::Bold),
                              t.ink, content));
    _countdown = centredLabel(QString(), t.font(14), t.muted, content);
    c->addWidget(_countdown);
    c->addWidget(centredLabel(hint, t.font(12), t.muted, content));
    _message = centredLabel(QString(), t.font(13), t.error, content);
    c->addWidget(_message);
    c->addStretch(1);

    connect(_refresh, &QAbstractButton::clicked, this,
            [this] { unawaited(_model->refresh(), kLog, "refreshing the code failed: "); });
    _subscription = _model->addListener([this] { _changed(); });
    _model->start();
    _changed();
}

PaymentPage::~PaymentPage() {
    _subscription.cancel();
    _model->dispose();
}

void PaymentPage::_showCode() {
    const std::string& code = _model->order().codeUrl;
    if (code == _codeShown) {
        return;
    }
    _codeShown = code;
    const qreal ratio = devicePixelRatioF();
    QImage image = renderQrCode(code, qRound(kQrSide * ratio));
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    _qr->setPixmap(pixmap);
}

void PaymentPage::_changed() {
    auto* stack = static_cast<QStackedLayout*>(_qr->parentWidget()->layout());
    _showCode();
    _amount->setText(QString::fromStdString(yuan(_model->order().amountCents)));
    if (_model->expired()) {
        stack->setCurrentIndex(_model->refreshing() ? 2 : 1);
    } else {
        stack->setCurrentIndex(_model->refreshing() ? 2 : 0);
    }
    _countdown->setVisible(!_model->expired());
    _countdown->setText(QString::fromStdString(_model->countdownText()));
    _message->setText(_model->message() ? QString::fromStdString(*_model->message()) : QString());
    _message->setVisible(_model->message().has_value());
    if (_model->paid() && !_left) {
        _left = true;
        if (_onPaid) {
            _onPaid();
        }
    }
}

SubmittedPage::SubmittedPage(std::function<void()> showMine, QWidget* parent)
    : FlowPage(QString(), {}, parent) {
    const LibraryTheme& t = libraryTheme();
    QWidget* content = columnWidget();
    QVBoxLayout* c = column();
    c->addSpacing(96);
    c->addWidget(glyphLabel("check_circle", 88, t.gradientEnd, content), 0, Qt::AlignHCenter);
    c->addWidget(
        centredLabel(QString::fromUtf8("定制已提交"), t.font(24, QFont::Bold), t.ink, content));
    c->addWidget(centredLabel(QString::fromUtf8("预计 1 小时左右完成，完成后可在「我的定制」查看"),
                              t.font(14), t.muted, content));
    c->addSpacing(16);
    auto* button =
        new ThemeButton(ThemeButton::Kind::gradient, QString::fromUtf8("查看我的定制"), content);
    button->setFixedHeight(50);
    c->addWidget(button);
    c->addStretch(1);
    _button = button;
    connect(button, &QAbstractButton::clicked, this, std::move(showMine));
}

}  // namespace kibbo::ui
