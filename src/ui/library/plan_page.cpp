/*
 * Builds a page for choosing a plan and ordering it, and keeps it in step with its model. The
 * constructor makes the fixed widgets once, subscribes to the model, starts loading and calls
 * _changed, which sets what is visible from the model's state. A click on a card selects its plan
 * in the model. The order button starts a coroutine that waits for the order and then calls one of
 * two callbacks, or none.
 */
#include "ui/library/plan_page.h"

#include "core/async/unawaited.h"
#include "ui/library/flow_layout.h"
#include "ui/library/library_theme.h"
#include "ui/library/round_card.h"
#include "ui/library/theme_button.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kibbo::ui {
namespace {

constexpr const char* kLog = "kibbo.custom";

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Every tier but "pro" gets brown, so an unknown tier still has a colour.
QColor tierColour(const CustomPlan& plan) {
    const LibraryTheme& t = libraryTheme();
    return plan.tier == "pro" ? t.indigo : t.brown;
}

// A strong chip is bold and in the accent colour; planCard uses it for the fidelity chip alone.
QLabel* chip(const QString& text, bool strong, QWidget* parent) {
    const LibraryTheme& t = libraryTheme();
    auto* l = flowLabel(text, t.font(12, strong ? QFont::Bold : QFont::Normal),
                        strong ? t.gradientEnd : t.chipInk, parent);
    l->setStyleSheet(QString("color: %1; background: %2; border-radius: 10px; padding: 2px 8px;")
                         .arg(cssColour(strong ? t.gradientEnd : t.chipInk), cssColour(t.beige)));
    return l;
}

// Builds a card in its unselected look: icon, words and price side by side, with the features
// below. Everything in it is fixed from then on except the edge and the radio glyph, which
// _changed sets.
RoundCard* planCard(const CustomPlan& plan, std::function<void()> select, QWidget* parent) {
    const LibraryTheme& t = libraryTheme();
    const QColor tier = tierColour(plan);
    auto* card = new RoundCard(parent, std::move(select));
    card->setAccessibleName(qs(plan.name));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(10);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* icon = glyphLabel(plan.tier == "pro" ? "workspace_premium" : "pets", 26, tier, card);
    icon->setFixedSize(48, 48);
    icon->setStyleSheet(QString("color: %1; background: %2; border-radius: 12px;")
                            .arg(cssColour(tier), cssColour(t.beige)));
    row->addWidget(icon, 0, Qt::AlignTop);

    auto* words = new QVBoxLayout;
    words->setSpacing(4);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    nameRow->addWidget(flowLabel(qs(plan.name), t.font(17, QFont::Bold), t.ink, card));
    if (plan.badge) {
        auto* badge = flowLabel(qs(*plan.badge), t.font(11, QFont::Bold), Qt::white, card);
        badge->setStyleSheet(QString("color: white; background: %1; border-radius: 9px;"
                                     " padding: 1px 8px;")
                                 .arg(cssColour(tier)));
        nameRow->addWidget(badge);
    }
    // Takes the spare width, so the badge stays next to the name.
    nameRow->addStretch(1);
    words->addLayout(nameRow);
    if (!plan.subtitle.empty()) {
        words->addWidget(flowLabel(qs(plan.subtitle), t.font(13), t.muted, card, true));
    }
    auto* chips = new QWidget(card);
    auto* flow = new FlowLayout(chips, 6);
    for (const std::string& tag : plan.tags) {
        flow->addWidget(chip(qs(tag), false, chips));
    }
    // This chip and the two after it follow the tags and are added even when the plan has no tags.
    flow->addWidget(
        chip(QString::number(plan.featureCount) + QString::fromUtf8(" 项功能"), false, chips));
    flow->addWidget(
        chip(QString::fromUtf8("还原度") + QString::number(plan.fidelity) + "%", true, chips));
    flow->addWidget(
        chip(QString::number(plan.revisions) + QString::fromUtf8("次修改机会"), false, chips));
    words->addWidget(chips);
    // The words take the spare width, which pushes the price and the radio to the right edge.
    row->addLayout(words, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    right->addWidget(flowLabel(qs(plan.priceText()), t.font(20, QFont::Bold), tier, card), 0,
                     Qt::AlignRight);
    auto* radio = glyphLabel("radio_button_unchecked", 22, t.brown, card);
    // _changed finds the label by this name, so the two must match.
    radio->setObjectName("radio");
    right->addWidget(radio, 0, Qt::AlignRight);
    right->addStretch(1);
    row->addLayout(right);
    column->addLayout(row);

    if (!plan.features.empty()) {
        QString features;
        for (const std::string& feature : plan.features) {
            // The separator goes in only once the line has text, so two features read "A · B" with
            // none at the start.
            features += (features.isEmpty() ? "" : QString::fromUtf8(" · ")) + qs(feature);
        }
        auto* box =
            flowLabel(QString::fromUtf8("包含功能：") + features, t.font(12), t.muted, card, true);
        box->setStyleSheet(QString("color: %1; background: %2; border-radius: 10px; padding: 8px;")
                               .arg(cssColour(t.muted), cssColour(t.page)));
        column->addWidget(box);
    }
    return card;
}

// After the page is gone an order opens nothing.
Future<void> orderThenGo(QPointer<PlanPage> page, Future<std::optional<PayOrder>> ordering,
                         PlanPage::OnOrdered onOrdered, std::function<void()> onAlreadyPaid) {
    // The callbacks are parameters by value, so the coroutine holds its own copies even if the
    // page is deleted during this wait.
    std::optional<PayOrder> order = co_await std::move(ordering);
    // Checked before the model is touched, because the model goes with the page. A page that is
    // merely hidden counts as left too, and neither callback runs.
    if (!page || !page->isVisible()) {
        co_return;
    }
    // Looked up after the wait, so no pointer to a plan is held while the model may change.
    const CustomPlan* plan = page->model().selected();
    if (order && plan != nullptr) {
        onOrdered(*plan, *order);
    } else if (page->model().alreadyPaid()) {
        // Reached without an order or without a selected plan. When the model does not report a
        // payment either, no callback runs and the page stays open.
        onAlreadyPaid();
    }
}

}  // namespace

PlanPage::PlanPage(CustomService& service, CustomRequestInfo request, OnOrdered onOrdered,
                   std::function<void()> onAlreadyPaid, std::function<void()> back, QWidget* parent)
    : FlowPage(QString(), std::move(back), parent),
      _model(std::make_unique<PlanModel>(service, std::move(request))),
      _onOrdered(std::move(onOrdered)),
      _onAlreadyPaid(std::move(onAlreadyPaid)) {
    const LibraryTheme& t = libraryTheme();
    QWidget* content = columnWidget();
    QVBoxLayout* c = column();
    c->addWidget(
        flowLabel(QString::fromUtf8("选择宠物版本"), t.font(24, QFont::Bold), t.ink, content));
    c->addWidget(flowLabel(QString::fromUtf8("选择合适的陪伴方式"), t.font(14), t.muted, content));

    // The spinner, the message box and the card box share the column; _changed shows one of the
    // first two while there are no plans, and neither once there are some.
    _spinner = new Spinner(36, content);
    c->addWidget(_spinner, 0, Qt::AlignHCenter);
    _emptyBox = new QWidget(content);
    auto* empty = new QVBoxLayout(_emptyBox);
    empty->setSpacing(10);
    _empty = flowLabel(QString(), t.font(14), t.muted, _emptyBox, true);
    _empty->setAlignment(Qt::AlignCenter);
    empty->addWidget(_empty);
    _retry = new QPushButton(QString::fromUtf8("重试"), _emptyBox);
    _retry->setFont(t.font(14));
    _retry->setCursor(Qt::PointingHandCursor);
    _retry->setStyleSheet(t.outlinedButtonStyle(38));
    empty->addWidget(_retry, 0, Qt::AlignHCenter);
    c->addWidget(_emptyBox);
    _cardBox = new QWidget(content);
    auto* cards = new QVBoxLayout(_cardBox);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(12);
    c->addWidget(_cardBox);
    c->addStretch(1);

    // The footer: the choice, the payment methods, the error and the button.
    auto* footer = new QWidget;
    auto* f = new QVBoxLayout(footer);
    f->setContentsMargins(0, 0, 0, 0);
    f->setSpacing(10);
    // A widget of its own rather than a bare layout, so that _changed can hide the whole row while
    // no plan is selected.
    _chosenRow = new QWidget(footer);
    auto* chosen = new QHBoxLayout(_chosenRow);
    chosen->setContentsMargins(0, 0, 0, 0);
    chosen->addWidget(glyphLabel("check_circle", 18, t.gradientEnd, _chosenRow));
    _chosen = flowLabel(QString(), t.font(14, QFont::Bold), t.ink, _chosenRow);
    chosen->addWidget(_chosen, 1);
    _chosenPrice = flowLabel(QString(), t.font(18, QFont::Bold), t.gradientEnd, _chosenRow);
    chosen->addWidget(_chosenPrice);
    f->addWidget(_chosenRow);
    auto* methods = new QHBoxLayout;
    methods->setSpacing(10);
    auto* wechat = new QWidget(footer);
    // The style rule below selects by this name; without it the border and background would also
    // apply to the labels inside the tile.
    wechat->setObjectName("wechatTile");
    wechat->setAccessibleName(QString::fromUtf8("微信支付，已选择"));
    wechat->setFixedHeight(44);
    wechat->setStyleSheet(
        QString("#wechatTile { background: %1; border: 2px solid %2; border-radius: 22px; }")
            .arg(cssColour(t.surface), cssColour(t.wechat)));
    auto* tile = new QHBoxLayout(wechat);
    tile->setContentsMargins(14, 0, 14, 0);
    tile->addWidget(glyphLabel("chat", 20, t.wechat, wechat));
    tile->addWidget(
        flowLabel(QString::fromUtf8("微信支付"), t.font(14, QFont::Bold), t.ink, wechat), 1);
    tile->addWidget(glyphLabel("check", 18, t.wechat, wechat));
    methods->addWidget(wechat, 1);
    auto* alipay = new QPushButton(QString::fromUtf8("支付宝（即将上线）"), footer);
    alipay->setFont(t.font(14));
    alipay->setStyleSheet(t.outlinedButtonStyle(44));
    // Disabled and connected to nothing, while the tile beside it is always drawn as selected, so
    // the page offers no real choice of method.
    alipay->setEnabled(false);
    methods->addWidget(alipay, 1);
    f->addLayout(methods);
    _error = flowLabel(QString(), t.font(13), t.error, footer, true);
    f->addWidget(_error);
    _order = new ThemeButton(ThemeButton::Kind::gradient, QString::fromUtf8("创建宠物"), footer);
    _order->setFixedHeight(50);
    f->addWidget(_order);
    setFooter(footer);

    connect(_retry, &QPushButton::clicked, this,
            [this] { unawaited(_model->load(), kLog, "loading the plans failed: "); });
    connect(_order, &QAbstractButton::clicked, this, [this] { _orderNow(); });
    // Subscribed before loading starts, so that no change made by the load is missed. The call of
    // _changed at the end sets the first state even if the model has not notified anyone by then.
    _subscription = _model->addListener([this] { _changed(); });
    unawaited(_model->load(), kLog, "loading the plans failed: ");
    _changed();
}

PlanPage::~PlanPage() {
    // Cancelled before the model is disposed, so that no notification calls _changed on a page
    // being destroyed.
    _subscription.cancel();
    _model->dispose();
}

void PlanPage::_orderNow() {
    // The coroutine gets a QPointer because the page can close before the order arrives. The
    // callbacks are copied, not moved, so the page still has them for another attempt.
    Future<void> going =
        orderThenGo(QPointer<PlanPage>(this), _model->createOrder(), _onOrdered, _onAlreadyPaid);
    unawaited(going, kLog, "ordering failed: ");
}

void PlanPage::_showPlans() {
    // Runs on each model change, but only a different list rebuilds the cards. Selecting a plan
    // happens inside a card's own callback, so rebuilding then could delete the card whose
    // callback is still running.
    if (_model->plans() == _plansShown) {
        return;
    }
    // From here on _plansShown and _cards must keep the same length and order, since _changed
    // pairs them by index.
    _plansShown = _model->plans();
    for (RoundCard* card : _cards) {
        // Deleting the widget also takes it out of the layout.
        delete card;
    }
    _cards.clear();
    for (const CustomPlan& plan : _plansShown) {
        // The callback keeps a copy of the code, so it does not depend on the plan object it came
        // from.
        RoundCard* card = planCard(
            plan, [this, code = plan.code] { _model->select(code); }, _cardBox);
        _cardBox->layout()->addWidget(card);
        _cards.push_back(card);
    }
}

// Derives the page's whole state from the model and keeps none of its own besides the plans shown,
// so it can be called after any change, in any order.
void PlanPage::_changed() {
    const LibraryTheme& t = libraryTheme();
    const bool none = _model->plans().empty();
    // During a reload with plans already on show, the spinner stays hidden and the cards remain.
    _spinner->setVisible(none && _model->loading());
    _emptyBox->setVisible(none && !_model->loading());
    _empty->setText(_model->error() ? qs(*_model->error()) : QString::fromUtf8("暂无可选套餐"));
    // Must come before the loop, which needs the cards to match the model's present plans.
    _showPlans();
    for (std::size_t i = 0; i < _cards.size(); ++i) {
        // Compared by code, so the mark follows the plan and not its position in the list.
        const bool chosen = _plansShown[i].code == _model->selectedCode();
        _cards[i]->setEdge(chosen ? t.brown : t.border, chosen ? 2.5 : 1);
        if (auto* radio = _cards[i]->findChild<QLabel*>("radio")) {
            radio->setText(
                LibraryTheme::icon(chosen ? "radio_button_checked" : "radio_button_unchecked"));
        }
    }
    const CustomPlan* plan = _model->selected();
    _chosenRow->setVisible(plan != nullptr);
    if (plan != nullptr) {
        _chosen->setText(QString::fromUtf8("已选 ") + qs(plan->name));
        _chosenPrice->setText(qs(plan->priceText()));
    }
    // Failures of an order show in the footer; a failed load shows in place of the plans.
    _error->setText(!none && _model->error() ? qs(*_model->error()) : QString());
    _error->setVisible(!none && _model->error().has_value());
    _order->setText(_model->ordering() ? QString::fromUtf8("正在创建订单…")
                                       : QString::fromUtf8("创建宠物"));
    // Stays disabled while an order is being created, so a second click cannot start another.
    _order->setEnabled(plan != nullptr && !_model->ordering());
}

}  // namespace kibbo::ui
