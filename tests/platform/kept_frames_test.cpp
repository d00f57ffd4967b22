// KeptFrames: which frames are kept, what comes back, and what drops them.

#include "ui/kept_frames.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <cstdint>
#include <vector>

namespace kibbo::ui {
namespace {

const KeptFrames::Key kKey{3, QSize(64, 48), false};

// The same seed gives the same picture, and different seeds differ almost everywhere, so a pixel
// from the wrong image is noticed. Each pixel is one 32-bit value, so a row takes width() of them.
QImage noisyImage(QSize size, quint32 seed) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        random.fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), size.width());
    }
    return image;
}

TEST(KeptFrames, FramesAreWantedOnlyOnceTheClipCameRound) {
    // The clip has come round when an index returns after another was shown: 5, 6, 7, 6 counts,
    // but 0, 0, 0 does not.
    struct Case {
        const char* name;
        std::vector<std::uint32_t> shown;
        bool wanted;
    };
    const Case cases[] = {
        {"played once", {0, 1, 2, 3}, false},
        {"the same frame again and again", {0, 0, 0}, false},
        {"back to the first", {0, 1, 2, 0}, true},
        {"back to a middle one", {5, 6, 7, 6}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeptFrames kept;
        kept.use(kKey);
        for (std::uint32_t index : c.shown) {
            kept.shown(index);
        }
        // Frame 9 was never shown in any case: the answer depends on the clip having come round,
        // not on this frame.
        EXPECT_EQ(kept.wanted(9), c.wanted);
    }
}

// The frame comes back into its rectangle; the rest of the rows it spans is cleared (what
// was kept there is not the frame), and the other rows are left as they were.
TEST(KeptFrames, AKeptFrameComesBackIntoTheRowsOfItsRectangle) {
    KeptFrames kept;
    kept.use(kKey);
    for (std::uint32_t index : {0u, 1u, 0u}) {
        kept.shown(index);
    }
    const QImage source = noisyImage(kKey.target, 1);
    const QRect rect(5, 7, 30, 20);
    kept.keep(4, source, rect);
    kept.keep(5, source, QRect());  // a frame that draws nothing
    ASSERT_TRUE(kept.contains(4));
    EXPECT_FALSE(kept.wanted(4)) << "kept once";
    EXPECT_GT(kept.bytes(), 0);

    QImage target = noisyImage(kKey.target, 2);
    const QImage before = target;
    EXPECT_EQ(kept.restore(4, target), rect);
    for (int y = 0; y < target.height(); ++y) {
        for (int x = 0; x < target.width(); ++x) {
            // The rectangle covers x 5 to 34 and y 7 to 26. So (10, 10) comes from the source,
            // (50, 10) is cleared because its row is spanned, and (50, 40) keeps what the target
            // held.
            const QRgb expected = rect.contains(x, y)                     ? source.pixel(x, y)
                                  : y >= rect.top() && y <= rect.bottom() ? 0u
                                                                          : before.pixel(x, y);
            ASSERT_EQ(target.pixel(x, y), expected) << x << "," << y;
        }
    }
    // An empty rectangle means the frame is kept and draws nothing; no value means there is
    // nothing to restore, as for frame 6 or a target of another size.
    EXPECT_EQ(kept.restore(5, target), QRect());
    EXPECT_EQ(kept.restore(6, target), std::nullopt);
    QImage otherSize(32, 32, QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(kept.restore(4, otherSize), std::nullopt);

    kept.use(KeptFrames::Key{kKey.textureId, kKey.target, true});
    EXPECT_FALSE(kept.contains(4)) << "mirrored frames are other frames";
    EXPECT_FALSE(kept.wanted(4)) << "and the new key must come round again";
}

TEST(KeptFrames, NothingMoreIsKeptOverTheBudget) {
    const KeptFrames::Key big{1, QSize(300, 300), false};  // noise does not compress
    // The budget is 360000 bytes, exactly one uncompressed frame at four bytes a pixel.
    KeptFrames kept(300 * 300 * 4);
    kept.use(big);
    for (std::uint32_t index : {0u, 1u, 0u}) {
        kept.shown(index);
    }
    const QImage noise = noisyImage(big.target, 3);
    kept.keep(0, noise, noise.rect());
    // The first frame is accepted although it uses up the whole budget; from then on wanted() is
    // false.
    EXPECT_GE(kept.bytes(), 300 * 300 * 4);
    EXPECT_FALSE(kept.wanted(1));
    // Called in spite of wanted() being false: keep() itself refuses, and the count stays at 1.
    kept.keep(1, noise, noise.rect());
    EXPECT_EQ(kept.count(), 1u);
}

}  // namespace
}  // namespace kibbo::ui
