/*
 * Checks the widget of the pet window: where it places the clip, how it turns mouse events into
 * inputs, what it paints over the pet, and how a menu level reports its choice. A FakePetScreen
 * supplies the state and records the inputs. A test edits the screen's fields and calls changed(),
 * after which the view lays itself out again. Painting is judged by single pixels of a rendered
 * image, so the numbers in the checks follow from the window size set in the same test.
 */
#include "ui/pet_window_view.h"

#include "fake_pet_screen.h"
#include "platform/qt_loop.h"
#include "qt_test_support.h"
#include "ui/clip_view.h"
#include "ui/pet_menu_popup.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kibbo {
namespace {

using Inputs = std::vector<std::string>;

struct PetWindowViewTest : testing::Test {
    QtLoop loop;
    QtClipSurface surface{std::make_shared<QtTextureRegistry>()};
    test::FakePetScreen screen;
    // Comes last because the view is built on the surface and the screen and must be destroyed
    // before them.
    std::unique_ptr<ui::PetWindowView> view;

    PetWindowViewTest() {
        view = std::make_unique<ui::PetWindowView>(surface, screen);
        view->resize(200, 200);
        view->show();  // a hidden widget hears of its size only when shown
    }

    // `button` is the one that caused the event and `buttons` are those held during it, so a move
    // has NoButton and LeftButton while dragging. sendEvent() delivers at once, so the result can
    // be read on return.
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), view->mapToGlobal(QPointF(at)), button, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &event);
    }

    // Only children are drawn, without the window background, so whatever is not painted keeps
    // alpha 0 and can be told from a painted pixel.
    QImage render() {
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
};

TEST_F(PetWindowViewTest, TheClipFillsTheWindowOrSitsAtThePetOffsetWhileGrown) {
    EXPECT_EQ(view->clipView()->geometry(), QRect(0, 0, 200, 200));
    view->resize(360, 360);
    // With an offset the clip stays 200 square inside the larger window, here reaching from (80,
    // 160) to the lower edge at 360.
    screen.offset = Point{80, 160};
    screen.changed();
    EXPECT_EQ(view->clipView()->geometry(), QRect(80, 160, 200, 200));
    // Without an offset the clip fills the window again at its present size, not at the 200 it
    // started with.
    screen.offset.reset();
    screen.changed();
    EXPECT_EQ(view->clipView()->geometry(), QRect(0, 0, 360, 360));
}

TEST_F(PetWindowViewTest, APanBeginsOneDragAndARightClickOpensTheMenuAtThePetsPoint) {
    mouse(QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, {51, 50}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(screen.inputs, Inputs{}) << "a press that hardly moves is no pan";
    // 30 px from the press is enough for a pan. The next move goes further in the same press and
    // must not begin a second drag.
    mouse(QEvent::MouseMove, {80, 50}, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, {120, 50}, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {120, 50}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(screen.inputs, Inputs{"drag"});

    screen.inputs.clear();
    view->resize(360, 360);
    screen.offset = Point{80, 160};
    screen.changed();
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(130, 170),
                            view->mapToGlobal(QPoint(130, 170)));
    QCoreApplication::sendEvent(view.get(), &click);
    // The offset is taken off the click: 130 - 80 = 50 and 170 - 160 = 10.
    EXPECT_EQ(screen.inputs, Inputs{"menu 50,10"}) << "relative to the pet square";
}

TEST_F(PetWindowViewTest, TheBubbleSitsAtTheTopOfThePetAndTheNoticeAtTheBottom) {
    view->resize(270, 270);
    // Taken before any text is set: it proves the bubble's place was empty, and serves as the
    // image to return to.
    QImage bare = render();
    screen.speechText = "我饿了";
    screen.failure = "「吃饭」准备失败";
    screen.changed();
    QImage shown = render();
    EXPECT_EQ(qAlpha(bare.pixel(135, 12)), 0);
    EXPECT_EQ(shown.pixel(135, 9), qRgb(255, 255, 255)) << "white bubble, its top 6 px down";
    EXPECT_EQ(qAlpha(shown.pixel(135, 3)), 0) << "nothing above the bubble";
    // The notice ends 8 px above the bottom, at 262, so row 260 is just inside it and row 266
    // below lies in the gap.
    EXPECT_GT(qAlpha(shown.pixel(135, 270 - 8 - 2)), 150) << "the dark notice above the bottom";
    EXPECT_LT(qRed(shown.pixel(135 - 60, 270 - 8 - 2)), 80);
    EXPECT_EQ(qAlpha(shown.pixel(135, 270 - 4)), 0) << "8 px clear below the notice";
    EXPECT_FALSE(view->clipView()->directAllowed()) << "frames past Qt would cover them";

    screen.speechText.reset();
    screen.failure.reset();
    screen.changed();
    EXPECT_EQ(render(), bare) << "both gone again";
    EXPECT_TRUE(view->clipView()->directAllowed());
}

// One level of the menu as a pop-up: the items, their identifiers and check marks, the
// chosen value or none.
struct MenuLevelTest : PetWindowViewTest {
    // The outer optional says whether the menu has finished, the inner one whether something was
    // chosen. A dismissed menu thus differs from one still open.
    std::optional<std::optional<std::string>> result;
    QMenu* open(std::vector<PetMenuItem> items) {
        view->show();
        Future<std::optional<std::string>> chosen =
            ui::showPetMenuLevel(view.get(), QPoint(10, 10), std::move(items));
        chosen.whenComplete(
            [this](Future<std::optional<std::string>> done) { result = done.value(); });
        // Waits for the menu to appear as a child of the view. The result may still be null after
        // a timeout, so the callers check it.
        EXPECT_TRUE(test::spinUntil([&] { return view->findChild<QMenu*>() != nullptr; }));
        return view->findChild<QMenu*>();
    }
};

TEST_F(MenuLevelTest, ShowsTheItemsWithTheirIdentifiersAndMarksAndYieldsTheChosenValue) {
    PetMenuContent content;
    // The current size decides which item carries the check mark.
    content.size = PetSize::medium;
    QMenu* menu = open(petMenuSizeItems(content));
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> shown;
    for (QAction* action : menu->actions()) {
        shown.push_back(action->objectName().toStdString() + " " + action->text().toStdString() +
                        (action->isChecked() ? " ✓" : ""));
    }
    EXPECT_EQ(shown, (Inputs{"pet-menu-size-large 大", "pet-menu-size-medium 中 ✓",
                             "pet-menu-size-small 小"}));
    EXPECT_TRUE(test::spinUntil([&] { return menu->isVisible(); }));
    EXPECT_EQ(menu->actionGeometry(menu->actions()[0]).height(), 36);

    // Triggering an action from code does not close the menu, so it is hidden by hand. The order
    // matters: hiding first would end the menu with no choice.
    menu->actions()[2]->trigger();
    menu->hide();
    ASSERT_TRUE(test::spinUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, "small");
}

TEST_F(MenuLevelTest, ADismissedMenuYieldsNothing) {
    QMenu* menu = open(petMenuTopItems(PetMenuContent{}));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(test::spinUntil([&] { return menu->isVisible(); }));
    menu->hide();
    // Waits for the outer optional only; the inner one is expected to stay empty.
    ASSERT_TRUE(test::spinUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::nullopt);
    EXPECT_TRUE(test::spinUntil([&] { return view->findChild<QMenu*>() == nullptr; }))
        << "the menu goes once closed";
}

}  // namespace
}  // namespace kibbo
