/*
 * Checks that prepPhoto() turns the bytes of a picture into an upright, opaque JPEG of at most
 * 2048 px on its longer side, or throws PhotoPrepError. The tests build their input in memory,
 * apart from one CMYK file, pass it through and decode the result to look at size and colour.
 * Colours are compared with wide margins because JPEG does not keep them exactly. The last test
 * runs the same work through QtPhotoPreparer, where results and errors arrive by future.
 */
#include "platform/photo_prep.h"

#include "platform/qt_loop.h"
#include "qt_test_support.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <cstdlib>
#include <string>

namespace kibbo {
namespace {

// The high default quality keeps flat colours close to what was painted; tests that only look at
// size or a single colour pass a lower one.
std::string encoded(const QImage& image, const char* format, int quality = 95) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, quality));
    return bytes.toStdString();
}

// Naming the format makes this a check as well: output in another format would fail to load.
QImage decoded(const std::string& jpeg) {
    QImage image;
    EXPECT_TRUE(image.loadFromData(QByteArray::fromStdString(jpeg), "JPEG"));
    return image;
}

// The JPEG with an EXIF segment right after its start marker that records `orientation`.
std::string withOrientation(const std::string& jpeg, int orientation) {
    // The lengths are given in full because these strings contain zero bytes, at which a plain
    // literal would be cut off.
    std::string exif("Exif\0\0", 6);
    exif += std::string("II\x2A\x00\x08\x00\x00\x00", 8);        // TIFF header, IFD0 at 8
    exif += std::string("\x01\x00", 2);                          // one entry
    exif += std::string("\x12\x01\x03\x00\x01\x00\x00\x00", 8);  // Orientation, SHORT, 1
    // The value is a little-endian SHORT in a field of four bytes: the orientation, its zero high
    // byte and two bytes of padding.
    exif += std::string(1, static_cast<char>(orientation)) + std::string(3, '\0');
    exif += std::string(4, '\0');  // no next IFD
    // The length counts its own two bytes but not the marker. Here 6 + 8 + 2 + 8 + 4 + 4 = 32
    // bytes of content give 34, written high byte first as 00 22.
    const std::size_t length = exif.size() + 2;
    std::string segment("\xFF\xE1", 2);
    segment += static_cast<char>(length >> 8);
    segment += static_cast<char>(length & 0xFF);
    return jpeg.substr(0, 2) + segment + exif + jpeg.substr(2);
}

bool isRed(QRgb c) {
    return qRed(c) > 180 && qBlue(c) < 80;
}

TEST(PhotoPrepTest, TheOrientationTagIsAppliedToThePixels) {
    // 40 × 20 stored, its top-left quarter red, the rest blue.
    QImage stored(40, 20, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    // The painter is a temporary and ends with the statement, so the image is finished before it
    // is encoded.
    QPainter(&stored).fillRect(0, 0, 20, 10, Qt::red);
    const std::string plain = encoded(stored, "JPEG");
    // Clockwise from the top left, the same order as `centres` below, so a corner's number is also
    // its index there.
    enum Corner { topLeft, topRight, bottomRight, bottomLeft };
    const struct {
        int orientation;
        bool turned;  // width and height swap
        Corner red;   // where the stored top-left corner shows
    } rows[] = {{1, false, topLeft},    {2, false, topRight}, {3, false, bottomRight},
                {4, false, bottomLeft}, {5, true, topLeft},   {6, true, topRight},
                {7, true, bottomRight}, {8, true, bottomLeft}};
    for (const auto& row : rows) {
        const QImage out = decoded(prepPhoto(withOrientation(plain, row.orientation)));
        ASSERT_EQ(out.size(), row.turned ? QSize(20, 40) : QSize(40, 20)) << row.orientation;
        const int w = out.width();
        const int h = out.height();
        // The middle of each quarter, well away from the colour edges that JPEG blurs. For 40 × 20
        // these are (10, 5), (30, 5), (30, 15) and (10, 15).
        const QPoint centres[] = {
            {w / 4, h / 4}, {3 * w / 4, h / 4}, {3 * w / 4, 3 * h / 4}, {w / 4, 3 * h / 4}};
        for (int corner = 0; corner < 4; ++corner) {
            // Checks all four corners, so red in a second place fails as well as red in the wrong
            // one.
            EXPECT_EQ(isRed(out.pixel(centres[corner])), corner == row.red)
                << "orientation " << row.orientation << ", corner " << corner;
        }
    }
}

TEST(PhotoPrepTest, PhotosAreShrunkToTheLongerSideKeepingTheirShape) {
    const struct {
        QSize in;
        // The shorter side is rounded: 1000 × 2048 / 3000 = 682.7 gives 683, and 10 × 2048 / 2049
        // = 9.995 stays 10. A photo that already fits is not enlarged.
        QSize out;
    } rows[] = {{{4000, 3000}, {2048, 1536}}, {{1000, 3000}, {683, 2048}},
                {{2048, 2048}, {2048, 2048}}, {{3000, 3000}, {2048, 2048}},
                {{2049, 10}, {2048, 10}},     {{300, 200}, {300, 200}}};
    for (const auto& row : rows) {
        QImage image(row.in, QImage::Format_RGB32);
        image.fill(QColor(30, 120, 200));
        EXPECT_EQ(decoded(prepPhoto(encoded(image, "JPEG", 50))).size(), row.out) << row.in.width();
    }
}

TEST(PhotoPrepTest, TransparentPartsOfAPngComeOutWhite) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // The left half is opaque black and the right half stays transparent. The pixels read below,
    // at x 2 and 13, keep clear of the edge at 8.
    QPainter(&image).fillRect(0, 0, 8, 16, Qt::black);
    const QImage out = decoded(prepPhoto(encoded(image, "PNG")));
    ASSERT_EQ(out.size(), QSize(16, 16));
    EXPECT_LT(qGray(out.pixel(2, 8)), 40);
    EXPECT_GT(qGray(out.pixel(13, 8)), 215);
}

TEST(PhotoPrepTest, ACmykJpegBecomesAnOrdinaryOne) {
    // The test data directory comes from the environment; without the file the test stops at the
    // next line.
    QFile file(QString::fromLocal8Bit(std::getenv("KIBBO_TEST_DATA")) + "/photos/cmyk.jpg");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QImage out = decoded(prepPhoto(file.readAll().toStdString()));
    EXPECT_EQ(out.size(), QSize(24, 16));
    const QRgb centre = out.pixel(12, 8);
    EXPECT_TRUE(isRed(centre)) << qRed(centre) << " " << qGreen(centre) << " " << qBlue(centre);
}

// A PNG whose header says `width` × `height`, with a broken image stream after it.
std::string pngDeclaring(quint32 width, quint32 height) {
    std::string ihdr("IHDR", 4);
    for (quint32 v : {width, height}) {
        // PNG numbers have the high byte first, so 12000 becomes 00 00 2E E0.
        for (int shift = 24; shift >= 0; shift -= 8) {
            ihdr += static_cast<char>((v >> shift) & 0xFF);
        }
    }
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    // The CRC-32 of the chunk type and its data, one bit at a time. It has to be right, or the
    // header could be refused for its checksum and the declared size would never matter.
    quint32 crc = 0xFFFFFFFFu;
    for (unsigned char c : ihdr) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) {
            // The bracket is all ones when the lowest bit is set and zero otherwise, so the
            // polynomial is applied without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    crc ^= 0xFFFFFFFFu;
    std::string png("\x89PNG\r\n\x1A\n", 8);
    // The length 13 covers the two sizes and the five bytes after them, but not the type.
    png += std::string("\x00\x00\x00\x0D", 4) + ihdr;
    for (int shift = 24; shift >= 0; shift -= 8) {
        png += static_cast<char>((crc >> shift) & 0xFF);
    }
    png += std::string("\x00\x00\x00\x04IDAT\x78\x9C\x00\x00\x00\x00\x00\x00", 16);
    return png;
}

TEST(PhotoPrepTest, WhatCannotBeReadIsAPhotoPrepError) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::green);
    const std::string jpeg = encoded(image, "JPEG");
    // Half a JPEG has a valid header and some rows, yet it must be refused rather than come out as
    // a partly filled picture.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"text", "not an image at all"},
        {"truncated jpeg", jpeg.substr(0, jpeg.size() / 2)},
        {"jpeg header only", jpeg.substr(0, 20)},
        {"png declaring 12000 x 12000", pngDeclaring(12000, 12000)},
        {"png declaring 100000 x 100000", pngDeclaring(100000, 100000)},
    };
    for (const auto& [name, bytes] : cases) {
        EXPECT_THROW(prepPhoto(bytes), PhotoPrepError) << name;
    }
}

TEST(PhotoPrepTest, AboveTheDecodeLimitOnlyJpegsAreReadAndThenAtTheirFinalSize) {
    // 2400 × 1800 at four bytes a pixel is 17.3 million bytes, above the 16 MB set below, which is
    // 16.8 million. The final 2048 × 1536 needs 12.6 million and fits.
    QImage image(2400, 1800, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    const std::string jpeg = encoded(image, "JPEG", 60);
    const std::string png = encoded(image, "PNG");
    // With Qt's limit at 16 MB, 4.2 million pixels are the most decoded whole.
    const int saved = QImageReader::allocationLimit();
    // The limit holds for the whole process, so it is put back afterwards. The checks in between
    // are EXPECTs, which do not leave the test before that happens.
    QImageReader::setAllocationLimit(16);
    QImage out;
    EXPECT_NO_THROW(out = decoded(prepPhoto(jpeg)));
    EXPECT_THROW(prepPhoto(png), PhotoPrepError);
    QImageReader::setAllocationLimit(saved);
    EXPECT_EQ(out.size(), QSize(2048, 1536));
    EXPECT_TRUE(isRed(out.pixel(1024, 768)));
}

TEST(PhotoPrepTest, BackgroundPreparationCompletesOnTheLoopInOrder) {
    QtLoop loop;
    QtPhotoPreparer preparer;
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    Future<std::string> good = preparer.prepare(encoded(image, "PNG"));
    Future<std::string> bad = preparer.prepare("nothing");
    // The futures complete while events are handled, so the test spins instead of blocking on
    // them.
    ASSERT_TRUE(test::spinUntil([&] { return good.isReady() && bad.isReady(); }));
    EXPECT_EQ(decoded(good.value()).size(), QSize(30, 20));
    // The failure is kept in the future and thrown when the value is read, with the same type as
    // from prepPhoto().
    EXPECT_THROW(bad.value(), PhotoPrepError);
}

}  // namespace
}  // namespace kibbo
