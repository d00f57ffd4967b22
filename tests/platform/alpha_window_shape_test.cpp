/*
 * Checks how a translucent window is cut to the pixels its content draws when no compositor runs.
 * A fake display server records the requests in a log owned by the fixture. Tests change the log's
 * switches or the blob's rectangle, repaint, spin the event loop and then read what was asked.
 */
#include "platform/alpha_window_shape.h"

#include "qt_test_support.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

namespace kibbo {
namespace {

// What the shape asked of the display server.
struct ServerLog {
    bool canShape = true;
    bool compositor = false;
    int compositorAsks = 0;
    std::vector<QRegion> shapes;
    int resets = 0;
};

class FakeShapeServer final : public ShapeServer {
  public:
    // Holds a reference because the shape takes ownership of the fake, while the tests go on
    // reading and switching the log.
    explicit FakeShapeServer(ServerLog& log) : _log(log) {}
    bool canShape() const override { return _log.canShape; }
    bool compositorRunning() override {
        ++_log.compositorAsks;
        return _log.compositor;
    }
    bool setShape(QWidget*, const QRegion& region) override {
        _log.shapes.push_back(region);
        return true;
    }
    bool resetShape(QWidget*) override {
        ++_log.resets;
        return true;
    }

  private:
    ServerLog& _log;
};

// Draws one opaque rectangle on nothing.
class Blob : public QWidget {
  public:
    explicit Blob(QWidget* parent) : QWidget(parent) {}
    QRect rect{10, 10, 40, 30};

  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect, Qt::red); }
};

class AlphaWindowShapeTest : public testing::Test {
  protected:
    AlphaWindowShapeTest() {
        window.setAttribute(Qt::WA_TranslucentBackground);
        window.setGeometry(0, 0, 100, 100);
        blob->setGeometry(0, 0, 100, 100);
    }

    void showWithContent() {
        window.show();
        shape.setContent(blob);
        test::spinEvents();
    }

    ServerLog server;
    QWidget window;
    // The window owns the blob as its child. Members die in reverse order: the shape first, then
    // the window with the blob, and the log last, so it outlasts the fake that refers to it.
    Blob* blob = new Blob(&window);
    AlphaWindowShape shape{window, std::make_unique<FakeShapeServer>(server),
                           std::chrono::milliseconds(0)};
};

TEST_F(AlphaWindowShapeTest, WithoutACompositorTheWindowIsCutToWhatItsContentDraws) {
    showWithContent();
    ASSERT_FALSE(server.shapes.empty());
    EXPECT_EQ(server.shapes.back(), QRegion(10, 10, 40, 30));
    // Reading the shape may itself render the content; a further spin with no new ask shows that
    // this render does not set off another round.
    const int asks = server.compositorAsks;
    test::spinEvents();
    EXPECT_EQ(server.compositorAsks, asks) << "the shape's own render reshaped again";

    blob->rect = QRect(0, 0, 20, 20);  // a new frame of the clip
    blob->repaint();
    test::spinEvents();
    EXPECT_EQ(server.shapes.back(), QRegion(0, 0, 20, 20));
}

// The first repaint after the switch must drop the shape exactly once. The second, with a
// different rectangle, must add neither a shape nor another reset.
TEST_F(AlphaWindowShapeTest, ACompositorThatStartsTakesTheShapeOff) {
    showWithContent();
    const auto shapes = server.shapes.size();
    server.compositor = true;
    blob->repaint();
    test::spinEvents();
    EXPECT_EQ(server.resets, 1);
    blob->rect = QRect(0, 0, 20, 20);
    blob->repaint();
    test::spinEvents();
    EXPECT_EQ(server.shapes.size(), shapes);
    EXPECT_EQ(server.resets, 1) << "with a compositor the alpha shows as it is";
}

// The two conditions are tried in turn: first an opaque window on a server that can shape, then a
// translucent one on a server that cannot. The counts are read once at the end, so they cover both
// halves; zero compositor asks means that neither case gets as far as that question.
TEST_F(AlphaWindowShapeTest, NeitherAnOpaqueWindowNorOneWithoutTheShapeExtensionIsShaped) {
    window.setAttribute(Qt::WA_TranslucentBackground, false);
    showWithContent();
    window.setAttribute(Qt::WA_TranslucentBackground);
    server.canShape = false;
    blob->repaint();
    test::spinEvents();
    EXPECT_TRUE(server.shapes.empty());
    EXPECT_EQ(server.compositorAsks, 0);
}

}  // namespace
}  // namespace kibbo
