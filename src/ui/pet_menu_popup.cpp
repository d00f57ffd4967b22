/*
 * Shows one menu level and turns Qt's signals into a single future answer. The value travels in
 * each action's data; triggered and aboutToHide both lead to the shared Pending, which completes
 * the promise once. The menu deletes itself after hiding, so each call builds a fresh one.
 */
#include "ui/pet_menu_popup.h"

#include "core/async/loop.h"
#include "ui/hud_style.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleOption>

#include <algorithm>
#include <memory>

namespace kibbo::ui {
namespace {

// Rows are 36 px; a check item's 24 px slot holds the 18 px mark 3 px in.
constexpr const char* kMenuStyle = R"(
QMenu { background: #FFFDFB; border: 1px solid rgba(59, 47, 42, 48); padding: 4px 0px; }
QMenu::item { height: 36px; padding: 0px 22px 0px %1px; color: #3B2F2A; }
QMenu::item:selected { background: #FFE4D0; }
QMenu::indicator { width: 18px; height: 18px; left: 3px; }
)";

constexpr int kPlainPadding = 16;
// The 18 px mark with 3 px on either side; 4 px more before the label makes 28 px of left padding.
constexpr int kCheckSlot = 24;

// Draws the check mark as a tick filling the indicator's 18 px box.
class CheckMarkStyle final : public QProxyStyle {
  public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_IndicatorMenuCheckMark) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        // An unmarked item draws nothing, but its row keeps the slot.
        if (!(option->state & State_On)) {
            return;
        }
        const QRectF box = option->rect;
        QPainterPath tick;
        // Fractions of the box keep the tick's shape at any size. In an 18 px box it runs from
        // (3.24, 9.36) down to (7.56, 13.68) and up to (15.12, 4.68).
        tick.moveTo(box.left() + box.width() * 0.18, box.top() + box.height() * 0.52);
        tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.76);
        tick.lineTo(box.left() + box.width() * 0.84, box.top() + box.height() * 0.26);
        // The painter belongs to the caller and goes on to draw other things, so pen and render
        // hint are put back afterwards.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(hud_style::kAccent, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->drawPath(tick);
        painter->restore();
    }
};

// The menu's answer: the first of a choice and a dismissal counts.
struct Pending {
    Promise<std::optional<std::string>> promise;
    std::optional<std::string> answer;
    bool done = false;

    void choose(const QString& value) {
        if (!done) {
            answer = value.toStdString();
            finish();
        }
    }
    // Completes with whatever answer holds, which is none unless choose ran first. The done flag
    // makes later calls harmless, as the promise is completed only once.
    void finish() {
        if (!done) {
            done = true;
            promise.complete(answer);
        }
    }
};

}  // namespace

Future<std::optional<std::string>> showPetMenuLevel(QWidget* anchor, QPoint position,
                                                    std::vector<PetMenuItem> items) {
    // Shared by both signal handlers and the posted task, so it lives as long as one of them may
    // still need it, even after the menu is gone.
    auto pending = std::make_shared<Pending>();
    Future<std::optional<std::string>> chosen = pending->promise.future();

    auto* menu = new QMenu(anchor);
    menu->setObjectName("petMenu");
    const bool checks = std::any_of(items.begin(), items.end(),
                                    [](const PetMenuItem& item) { return item.checkable; });
    // One checkable item is enough to give every row the wide padding, 28 instead of 16, so the
    // labels stay aligned.
    menu->setStyleSheet(QString(kMenuStyle).arg(checks ? kCheckSlot + 4 : kPlainPadding));
    menu->setFont(hud_style::textFont(14));
    auto* style = new CheckMarkStyle;
    // setStyle does not take ownership; the parent link is what frees the style with the menu.
    style->setParent(menu);
    menu->setStyle(style);
    for (const PetMenuItem& item : items) {
        QAction* action = menu->addAction(QString::fromStdString(item.label));
        action->setObjectName(QString::fromStdString(item.identifier));
        action->setData(QString::fromStdString(item.value));
        action->setCheckable(item.checkable);
        action->setChecked(item.checked);
    }
    QObject::connect(menu, &QMenu::triggered, menu,
                     [pending](QAction* action) { pending->choose(action->data().toString()); });
    // The menu hides before it reports the chosen action: a dismissal is only known once
    // the loop turns without one.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [pending, menu] {
        Loop::current().post([pending] { pending->finish(); });
        // Deletion waits for the event loop, so the menu is still there to emit triggered after it
        // has hidden.
        menu->deleteLater();
    });
    menu->popup(anchor->mapToGlobal(position));
    return chosen;
}

}  // namespace kibbo::ui
