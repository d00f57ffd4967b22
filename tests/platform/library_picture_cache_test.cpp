/*
 * Checks a picture cache that answers a request at once with a state and reads the file in the
 * background. The first request for a path, size and fit starts a read and gets loading; settle()
 * waits for the reads and asks again to get the result. readsStarted() tells a remembered answer
 * from a new read.
 */
#include "platform/qt_test_support.h"
#include "ui/library/picture_cache.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kibbo::ui {
namespace {

class PictureCacheTest : public testing::Test {
  protected:
    // ASSERT macros need a void function, which a constructor is not; a failure here also skips
    // the test body.
    void SetUp() override {
        ASSERT_TRUE(_dir.isValid());
        // Twice as wide as high, so filling and containing a square give different sizes.
        QImage wide(400, 200, QImage::Format_RGB32);
        wide.fill(Qt::red);
        ASSERT_TRUE(wide.save(path("wide.png")));
        QFile broken(path("broken.png"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        // The file closes when it goes out of scope, so its bytes are written before a test asks
        // for them.
        broken.write("not a picture");
    }
    QString path(const char* name) const { return _dir.filePath(name); }

    // Asks until the answer is no longer "loading".
    Picture settle(const PictureRequest& request) {
        Picture picture = _cache.request(request);
        if (picture.state == Picture::State::loading) {
            _cache.waitForReads();
            picture = _cache.request(request);
        }
        return picture;
    }

    // Declared before the cache, so the directory is removed only after the cache is gone.
    QTemporaryDir _dir;
    PictureCache _cache;
};

TEST_F(PictureCacheTest, ReadsOffTheCallerOncePerSizeAndFit) {
    int loaded = 0;
    QObject::connect(&_cache, &PictureCache::loaded, [&loaded] { ++loaded; });
    const PictureRequest fill{path("wide.png"), QSize(100, 100), PictureFit::fill, 0};
    EXPECT_EQ(_cache.request(fill).state, Picture::State::loading);
    EXPECT_EQ(_cache.request(fill).state, Picture::State::loading);  // one read, not two
    const Picture ready = settle(fill);
    ASSERT_EQ(ready.state, Picture::State::ready);
    EXPECT_EQ(ready.image.size(), QSize(100, 100));  // cut to the box
    EXPECT_EQ(loaded, 1);

    // 400 shrinks to 100 and 200 to 50. The other fit is an entry of its own and costs the second
    // read.
    const Picture contained = settle({path("wide.png"), QSize(100, 100), PictureFit::contain, 0});
    ASSERT_EQ(contained.state, Picture::State::ready);
    EXPECT_EQ(contained.image.size(), QSize(100, 50));  // whole, inside the box

    settle(fill);
    EXPECT_EQ(_cache.readsStarted(), 2);
}

TEST_F(PictureCacheTest, APictureThatDoesNotReadIsRememberedAsUnreadable) {
    const PictureRequest broken{path("broken.png"), QSize(50, 50), PictureFit::fill, 0};
    EXPECT_EQ(settle(broken).state, Picture::State::unreadable);
    EXPECT_EQ(settle({path("absent.png"), QSize(50, 50), PictureFit::fill, 0}).state,
              Picture::State::unreadable);
    // A failed read is remembered like a good one: two files, two reads, and none for this repeat.
    EXPECT_EQ(_cache.request(broken).state, Picture::State::unreadable);
    EXPECT_EQ(_cache.readsStarted(), 2);
    // No path or no size is unreadable at once, with no read.
    EXPECT_EQ(_cache.request({QString(), QSize(50, 50), PictureFit::fill, 0}).state,
              Picture::State::unreadable);
    EXPECT_EQ(_cache.request({path("wide.png"), QSize(0, 50), PictureFit::fill, 0}).state,
              Picture::State::unreadable);
    EXPECT_EQ(_cache.readsStarted(), 2);
}

TEST_F(PictureCacheTest, ABigPictureIsDecodedNoWiderThanAsked) {
    // The decode limit keeps the aspect; the box then cuts it.
    const QImage image =
        PictureCache::readScaled({path("wide.png"), QSize(300, 150), PictureFit::contain, 200});
    // The limit of 200 is below the box width of 300, yet the result has the full box size; both
    // are 2:1, so containing leaves no margin.
    EXPECT_EQ(image.size(), QSize(300, 150));
    EXPECT_EQ(image.pixelColor(150, 75), QColor(Qt::red));
}

}  // namespace
}  // namespace kibbo::ui
