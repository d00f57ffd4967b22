/*
 * Renders QR codes and checks them in two ways: by reading them back with the external zbarimg
 * program and by measuring their pixels. The round trip goes from text to image, to a PNG in a
 * temporary directory, to the decoder's standard output, so it needs zbarimg on the PATH. The
 * layout test reads the scan lines itself, one byte a pixel, and needs no decoder.
 */
#include "platform/qr_image.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdio>
#include <string>

namespace kibbo {
namespace {

// What zbarimg reads from the picture, or empty.
std::string decoded(const QString& file) {
    const std::string command = "zbarimg --raw -q '" + file.toStdString() + "' 2>/dev/null";
    // popen starts a shell, so it succeeds even when zbarimg is not installed; the output is then
    // empty and the comparison with the text fails.
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {};
    }
    std::string out;
    char buf[512];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) {
        out.append(buf, n);
    }
    ::pclose(pipe);
    // zbarimg ends its output with a newline that is not part of the code's text.
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

TEST(QrImageTest, RenderedCodesReadBackWithZbarimg) {
    QTemporaryDir dir;
    const std::string texts[] = {
        "http://127.0.0.1:8080/pay/KB1700000000000" + std::string(32, 'a'),
        "weixin://wxpay/bizpayurl?pr=abc123XYZ",
        "https://pay.example.com/订单/1",
    };
    int i = 0;
    for (const std::string& text : texts) {
        for (int side : {220, 97}) {
            QImage qr = renderQrCode(text, side);
            ASSERT_FALSE(qr.isNull()) << text;
            // The picture may be smaller than asked, since modules are whole pixels: 33 modules at
            // 220 give 6 * 33 = 198.
            EXPECT_LE(qr.width(), side);
            const QString file = dir.filePath(QString("qr%1.png").arg(i++));
            ASSERT_TRUE(qr.save(file));
            EXPECT_EQ(decoded(file), text) << side;
        }
    }
}

TEST(QrImageTest, ModulesAreWholePixelsInsideAFourModuleQuietZone) {
    QImage qr = renderQrCode("http://127.0.0.1/pay/KB1", 220);
    ASSERT_FALSE(qr.isNull());
    EXPECT_EQ(qr.width(), qr.height());
    int firstDark = qr.width();
    for (int y = 0; y < qr.height(); ++y) {
        const uchar* line = qr.constScanLine(y);
        for (int x = 0; x < qr.width(); ++x) {
            ASSERT_TRUE(line[x] == 0 || line[x] == 255) << "grey at " << x << "," << y;
            if (line[x] == 0) {
                firstDark = std::min(firstDark, x);
            }
        }
    }
    // Version 2 is 25 modules; with the quiet zone 33, so 6 pixels a module at 220.
    const int scale = qr.width() / 33;
    EXPECT_EQ(qr.width() % 33, 0);
    EXPECT_EQ(firstDark, 4 * scale) << "the finder pattern starts after the quiet zone";
    // 20 pixels for 33 modules is less than one pixel a module.
    EXPECT_TRUE(renderQrCode("http://127.0.0.1/pay/KB1", 20).isNull()) << "too small to draw";
}

}  // namespace
}  // namespace kibbo
