/*
 * Draws the HUD panel into an image, without a window on screen, and checks its pixels, layout and
 * reported input against views made from the built-in pets. viewFor turns a PanelRow into a view,
 * the Recorder's screen carries it to the panel, and render() gives an image measured in device
 * pixels, so layout rectangles go through devicePixels before the two are compared. The looks run
 * for three pets at two pixel ratios; the other tests cover input, the avatar, a long name and an
 * optional preview sheet.
 */
#include "ui/hud_panel.h"

#include "app/hud_window/hud_screen.h"
#include "core/temp_dir.h"
#include "domain/hud_layout.h"
#include "domain/pet.h"
#include "qt_test_support.h"
#include "ui/hud_button.h"
#include "ui/hud_style.h"

#include <QEnterEvent>
#include <QFile>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kibbo {
namespace {

using Keys = std::vector<std::string>;

// The source tree's built-in pets: KIBBO_TEST_DATA is <source>/tests/data.
std::string petsFolder() {
    // The path must not end in a slash, because each parent_path() takes one step:
    // "/src/tests/data" gives "/src", while "/src/tests/data/" would stop at "/src/tests". Without
    // the variable the result is "assets/pets", relative to the working directory.
    const char* data = std::getenv("KIBBO_TEST_DATA");
    const std::filesystem::path source =
        std::filesystem::path(data ? data : "tests/data").parent_path().parent_path();
    return (source / "assets" / "pets").string();
}

// A pet.json that cannot be opened does not fail here: the text stays empty and goes to parsePet
// as it is.
Pet builtinPet(const std::string& id) {
    const std::string dir = petsFolder() + "/" + id;
    std::ifstream in(dir + "/pet.json");
    std::stringstream text;
    text << in.rdbuf();
    return parsePet(text.str(), dir);
}

// One pet to draw and what to expect of it: `grid` says whether the buttons are laid out
// compactly, and `faded` lists, in button order, the keys whose buttons must look dim.
struct PanelRow {
    const char* name;
    const char* petId;
    Keys actions;  // empty: the pet's own
    double intimacy, satiety, health;
    bool grid;
    Keys faded;
};

// GoogleTest finds this by its name and argument type, and prints the row's name in failures
// instead of its bytes.
void PrintTo(const PanelRow& row, std::ostream* out) {
    *out << row.name;
}

const PanelRow kCat{"cat", "builtin-ragdoll", {}, 72, 45, 90, true, {}};
const PanelRow kGirl{"girl", "builtin-vemira", {}, 88, 50, 64, true, {}};
// Narrowed to two actions: walk and play keep their buttons but are switched off, which makes this
// the row with faded buttons and without the grid.
const PanelRow kDog{"dog", "builtin-shiba", {"stand", "feed"}, 30, 8, 55, false, {"walk", "play"}};

HudView viewFor(const PanelRow& row) {
    Pet pet = builtinPet(row.petId);
    if (!row.actions.empty()) {
        pet.actions = row.actions;
    }
    // A fixed day, with the view composed exactly 36 days later, so the result does not depend on
    // the clock of the machine.
    const TimePoint met = TimePoint(std::chrono::hours(24 * 20000));
    const PetStats stats = PetStats::fresh(met).copyWith({.intimacy = row.intimacy,
                                                          .satiety = row.satiety,
                                                          .health = row.health,
                                                          .todayInteractions = 12});
    return composeHudView(pet, stats, std::nullopt, met + std::chrono::hours(24 * 36));
}

// A screen that records what the panel reports.
struct Recorder {
    std::vector<std::string> heard;
    HudScreen screen{{
        .hover = [this](bool in) { heard.push_back(in ? "hover in" : "hover out"); },
        .action = [this](std::string key) { heard.push_back("action " + key); },
        .close = [this] { heard.push_back("close"); },
    }};
};

QImage render(QWidget& widget, qreal ratio) {
    // At ratio 2 a 440 by 250 panel needs 880 by 500 pixels. Setting the ratio on the image lets
    // the widget go on painting in its own units.
    QImage image(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage has undefined contents, and the corner checks need untouched pixels to be
    // transparent.
    image.fill(Qt::transparent);
    // Only DrawChildren is passed: the default flags would also paint the window background and
    // fill the corners.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The colour of a pixel, alpha taken out.
QColor colourAt(const QImage& image, int x, int y) {
    // The stored channels are scaled by alpha: at alpha 128, a stored red of 64 stands for about
    // 128.
    return QColor::fromRgba(qUnpremultiply(image.pixel(x, y)));
}

// The largest difference in a single channel, alpha left out: (10, 20, 30) against (12, 20, 25)
// gives 5.
int distance(const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())});
}

// What `top` at `opacity` over the panel's fill gives, through the same painter.
QColor overPanel(QColor top, qreal opacity) {
    // Blending by painting, rather than by arithmetic, repeats the painter's own rounding, so the
    // caller can allow a difference of only 3.
    QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
    one.fill(Qt::transparent);
    QPainter p(&one);
    p.fillRect(QRect(0, 0, 1, 1), ui::hud_style::kPanelFill);
    top.setAlphaF(opacity);
    p.fillRect(QRect(0, 0, 1, 1), top);
    p.end();
    return colourAt(one, 0, 0);
}

// Scales corner and size, then rounds to whole pixels: (10, 20) sized 30 by 5 becomes (20, 40)
// sized 60 by 10 at ratio 2.
QRect devicePixels(const QRectF& r, qreal ratio) {
    return QRectF(r.topLeft() * ratio, r.size() * ratio).toRect();
}

// How far the pixels of `area` stray from its own top-left pixel: a button's icon and
// label against its fill.
int inkIn(const QImage& image, QRect area) {
    // The reference pixel lies two in from the left edge at half height, and must be plain fill:
    // if an icon or label reached it, the fill itself would be counted as ink.
    const QColor fill = colourAt(image, area.left() + 2, area.top() + area.height() / 2);
    int most = 0;
    // QRect's bottom() and right() are the last pixels inside the rectangle, hence <= in both
    // loops.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            most = std::max(most, distance(colourAt(image, x, y), fill));
        }
    }
    return most;
}

// Each test gets one image drawn in SetUp, after the resize and the view, since both decide the
// layout. The panel refers to the recorder's screen, so the recorder is declared first.
class HudPanelLooks : public testing::TestWithParam<std::tuple<PanelRow, qreal>> {
  protected:
    void SetUp() override {
        panel.resize(440, 250);
        recorder.screen.setView(viewFor(row()));
        image = render(panel, ratio());
    }
    const PanelRow& row() const { return std::get<0>(GetParam()); }
    qreal ratio() const { return std::get<1>(GetParam()); }

    Recorder recorder;
    ui::HudPanel panel{recorder.screen};
    QImage image;
};

TEST_P(HudPanelLooks, CornersAreTransparent) {
    const int w = image.width() - 1;
    const int h = image.height() - 1;
    for (QPoint corner : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h)}) {
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
    }
    // Between the bars and the buttons: the panel's own fill.
    EXPECT_EQ(qAlpha(image.pixel(int(220 * ratio()), int(109 * ratio()))), 255);
}

TEST_P(HudPanelLooks, BarsAreFilledToTheirValuesInTheirColours) {
    const HudView view = viewFor(row());
    const auto& stats = panel.panelLayout().stats;
    std::vector<std::string> labels;
    for (const auto& s : stats) {
        labels.push_back(s.label.toStdString());
    }
    if (view.satiety()) {
        EXPECT_EQ(labels, (Keys{"亲密度", "饱食度", "健康度"}));
    } else {
        EXPECT_EQ(labels, (Keys{"亲密度", "健康度"}));
    }
    for (const auto& s : stats) {
        const QRect bar = devicePixels(s.barRect, ratio());
        const int y = bar.center().y();
        // The fill runs from the start in the stat's colour up to value/100 of the track.
        int end = bar.left() + bar.height();
        while (end <= bar.right() && distance(colourAt(image, end, y), s.colour) <= 16) {
            ++end;
        }
        // For a bar starting at 20 and 100 wide, a value of 45 puts the end at 65. `end` is the
        // first pixel no longer in the stat's colour, and 1.5 pixels allow for rounding and a soft
        // edge.
        const double expected = bar.left() + bar.width() * s.value / 100.0;
        EXPECT_NEAR(end, expected, 1.5) << s.label.toStdString();
        // Past the fill, the track: the same colour at 18 %.
        if (s.value < 90) {
            const QColor track = overPanel(s.colour, ui::kTrackOpacity);
            EXPECT_LE(distance(colourAt(image, (end + bar.right()) / 2, y), track), 3)
                << s.label.toStdString();
        }
    }
    // Without satiety no orange anywhere in the stats row.
    if (!view.satiety()) {
        // The band runs from the first label to the last bar, plus two units below, so a leftover
        // label or bar for satiety would fall inside it.
        const QRect band = devicePixels(
            stats.front().labelRect.united(stats.back().barRect).adjusted(0, 0, 0, 2), ratio());
        for (int y = band.top(); y <= band.bottom(); ++y) {
            for (int x = band.left(); x <= band.right(); ++x) {
                ASSERT_GT(distance(colourAt(image, x, y), ui::kSatietyColour), 24) << x << "," << y;
            }
        }
    }
}

TEST_P(HudPanelLooks, ButtonsFollowTheViewAndFadeWhenNotEnabled) {
    const HudView view = viewFor(row());
    const auto& layout = panel.panelLayout();
    // The layout is told by the row, while the buttons and their order come from the view, so the
    // two are checked separately.
    EXPECT_EQ(layout.compactButtons, row().grid);
    ASSERT_EQ(layout.buttons.size(), view.buttons().size());
    std::vector<int> ink;
    int most = 0;
    for (const auto& b : layout.buttons) {
        ink.push_back(inkIn(image, devicePixels(b.rect, ratio())));
        most = std::max(most, ink.back());
    }
    Keys faded;
    for (std::size_t i = 0; i < layout.buttons.size(); ++i) {
        const std::string& key = layout.buttons[i].key;
        EXPECT_EQ(key, view.buttons()[i]);
        auto* button = panel.findChild<ui::HudButton*>(QString::fromStdString("hud-button-" + key));
        ASSERT_NE(button, nullptr) << key;
        EXPECT_EQ(button->isEnabled(), view.isEnabled(key)) << key;
        EXPECT_GT(ink[i], 40) << key << " draws its icon and label";
        // Dim means less than half the ink of the strongest button: with a strongest of 200, an
        // ink of 60 is faded and 120 is not. This needs at least one enabled button to compare
        // with. Even a faded one must pass the limit of 40 above, so it cannot vanish.
        if (ink[i] < most / 2) {
            faded.push_back(key);
        }
    }
    EXPECT_EQ(faded, row().faded);
    if (!row().grid) {
        // One row, equally wide, 8 apart.
        for (std::size_t i = 1; i < layout.buttons.size(); ++i) {
            EXPECT_EQ(layout.buttons[i].rect.top(), layout.buttons[0].rect.top());
            // These are QRectF, whose right() is left plus width, so the difference is the true
            // gap, without the one-pixel shift of QRect.
            EXPECT_NEAR(layout.buttons[i].rect.left() - layout.buttons[i - 1].rect.right(), 8, 1);
            EXPECT_NEAR(layout.buttons[i].rect.width(), layout.buttons[0].rect.width(), 1);
        }
    } else {
        // Four columns of cells 2.2 times as wide as high.
        const QRectF first = layout.buttons[0].rect;
        EXPECT_NEAR(first.width() / first.height(), 2.2, 0.1);
        // With four columns, index 4 is the first button of the second row: it lines up with index
        // 0 and sits one gap below it.
        EXPECT_EQ(layout.buttons[4].rect.left(), first.left());
        EXPECT_NEAR(layout.buttons[4].rect.top() - first.bottom(), 8, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Pets, HudPanelLooks,
                         testing::Combine(testing::Values(kCat, kGirl, kDog),
                                          testing::Values(1.0, 2.0)),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the ratio is written as a whole number: "catAtRatio2".
                             // Ratios such as 1.25 and 1.5 would both become 1 and clash.
                             return std::string(std::get<0>(info.param).name) + "AtRatio" +
                                    std::to_string(int(std::get<1>(info.param)));
                         });

// Sends a press and a release straight to the widget, so its place in the window and what covers
// it play no part. On release the left button is the one that changed but is no longer held, hence
// NoButton as the held state.
void click(QWidget* target) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }
}

TEST(HudPanelInput, ReportsHoverEnabledButtonsAndClose) {
    Recorder recorder;
    ui::HudPanel panel(recorder.screen);
    panel.resize(440, 250);
    recorder.screen.setView(viewFor(kDog));

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&panel, &enter);
    click(panel.findChild<QWidget*>("hud-button-feed"));
    click(panel.findChild<QWidget*>("hud-button-walk"));  // faded: nothing
    click(panel.findChild<QWidget*>("hud-close"));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&panel, &leave);
    // Events are sent synchronously, so the list is complete here. The click on "walk" came
    // between "action feed" and "close" and left no trace.
    EXPECT_EQ(recorder.heard, (Keys{"hover in", "action feed", "close", "hover out"}));
}

TEST(HudPanelInput, DrawsNothingWithoutAView) {
    Recorder recorder;
    ui::HudPanel panel(recorder.screen);
    panel.resize(440, 250);
    const QImage image = render(panel, 1);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ASSERT_EQ(qAlpha(image.pixel(x, y)), 0);
        }
    }
    // Counts hidden children too. The buttons for actions appear only once there is a view, so
    // just the close button exists.
    EXPECT_EQ(panel.findChildren<ui::HudButton*>().size(), 1) << "the close button, hidden";
}

// The avatar's square of the panel for a view whose cover is `cover`.
QImage avatarWith(const std::string& cover, const std::string& name = "糯米") {
    Recorder recorder;
    ui::HudPanel panel(recorder.screen);
    panel.resize(440, 250);
    HudView view = viewFor(kCat);
    Json json = view.toJson();
    json["cover"] = cover;
    json["name"] = name;
    recorder.screen.setView(*HudView::fromJson(json));
    return render(panel, 1).copy(panel.panelLayout().avatar.toRect());
}

TEST(HudPanelAvatar, AMissingOrUnreadableCoverShowsThePaw) {
    test::TempDir dir;
    const std::string notAnImage = dir.path() + "/cover.png";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // panel reads the file.
    std::ofstream(notAnImage) << "not a picture";
    const QImage missing = avatarWith(dir.path() + "/nowhere.png");
    // A file that is absent and one that cannot be decoded must end in the same picture; the next
    // check, with a real cover, shows that the picture is not simply the same for all.
    EXPECT_EQ(avatarWith(notAnImage), missing);
    EXPECT_NE(avatarWith(builtinPet("builtin-ragdoll").coverFile()), missing);
    // The paw is drawn in the accent colour.
    int accent = 0;
    for (int y = 0; y < missing.height(); ++y) {
        for (int x = 0; x < missing.width(); ++x) {
            // The comparison adds 1 for each pixel within 8 of the accent colour.
            accent += distance(colourAt(missing, x, y), ui::hud_style::kAccent) <= 8;
        }
    }
    EXPECT_GT(accent, 100);
}

TEST(HudPanelHeader, ALongNameIsCutBeforeTheBadge) {
    Recorder recorder;
    ui::HudPanel panel(recorder.screen);
    panel.resize(440, 250);
    Json json = viewFor(kCat).toJson();
    // Sixty wide letters cannot fit beside the badge, so the name has to be cut.
    json["name"] = std::string(60, 'W');
    recorder.screen.setView(*HudView::fromJson(json));
    const QImage image = render(panel, 1);
    const auto& l = panel.panelLayout();
    // Everything between the name's right edge and the badge column must match this one sample, so
    // a letter running past its rectangle would show up as a difference.
    const QColor fill = colourAt(image, int(l.name.right()) + 2, int(l.name.center().y()));
    for (int x = int(l.name.right()) + 1; x < int(l.badgeColumn.left()); ++x) {
        for (int y = int(l.name.top()); y < int(l.name.bottom()); ++y) {
            ASSERT_LE(distance(colourAt(image, x, y), fill), 2) << x << "," << y;
        }
    }
}

// Not a check: writes the three panels over a desktop-like background to the file
// KIBBO_HUD_PREVIEW names, at ratio 2 or at KIBBO_HUD_PREVIEW_RATIO (docs/hud.png is
// made so, at ratio 2).
TEST(HudPanelPreview, WritesThePreviewWhenAsked) {
    const char* path = std::getenv("KIBBO_HUD_PREVIEW");
    if (path == nullptr) {
        GTEST_SKIP() << "set KIBBO_HUD_PREVIEW to a .png path";
    }
    const char* ratio = std::getenv("KIBBO_HUD_PREVIEW_RATIO");
    // The variable has to hold a number above 0; atof turns other text into 0, and the sheet would
    // have no pixels to save.
    const qreal kRatio = ratio ? std::atof(ratio) : 2;
    constexpr int kMargin = 28;
    const QSize panelSize(440, 250);
    // Three panels with margins between and around them: 3 * 440 + 4 * 28 = 1432 by 250 + 2 * 28 =
    // 306 units, or 2864 by 612 pixels at ratio 2.
    QImage sheet(
        QSize(3 * panelSize.width() + 4 * kMargin, panelSize.height() + 2 * kMargin) * kRatio,
        QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(kRatio);
    QPainter p(&sheet);
    // The painter works in units, not pixels, on an image with a ratio, so the pixel size is
    // divided back.
    QLinearGradient desk(0, 0, sheet.width() / kRatio, sheet.height() / kRatio);
    desk.setColorAt(0, QColor(0x5B, 0x86, 0xB5));
    desk.setColorAt(1, QColor(0xC9, 0x9A, 0x6B));
    p.fillRect(QRectF(QPointF(), sheet.size() / kRatio), desk);
    int x = kMargin;
    for (const PanelRow& row : {kCat, kGirl, kDog}) {
        Recorder recorder;
        ui::HudPanel panel(recorder.screen);
        panel.resize(panelSize);
        recorder.screen.setView(viewFor(row));
        p.drawImage(QPointF(x, kMargin), render(panel, kRatio));
        x += panelSize.width() + kMargin;
    }
    // The painter must finish with the image before it is saved.
    p.end();
    ASSERT_TRUE(sheet.save(QString::fromUtf8(path)));
}

}  // namespace
}  // namespace kibbo
