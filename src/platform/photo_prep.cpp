#include "platform/photo_prep.h"

#include "core/async/loop.h"

#include <QBuffer>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <utility>

namespace kibbo {
namespace {

// Qt refuses any single image allocation above this; set once, before any worker runs.
constexpr int kAllocationLimitMb = 256;

// The size with the longer side at most kPhotoMaxSide: for width < height the height
// becomes the limit, otherwise (squares too) the width does.
QSize boundedSize(QSize size) {
    const int w = size.width();
    const int h = size.height();
    if (w <= kPhotoMaxSide && h <= kPhotoMaxSide) {
        return size;
    }
    if (w < h) {
        const int width = static_cast<int>(std::lround(double(w) * kPhotoMaxSide / h));
        return {std::max(1, width), kPhotoMaxSide};
    }
    const int height = static_cast<int>(std::lround(double(h) * kPhotoMaxSide / w));
    return {kPhotoMaxSide, std::max(1, height)};
}

// The most pixels decoded whole: kPhotoMaxDecodedPixels, or less when Qt's own limit on
// one image (4 bytes a pixel) is lower.
qint64 decodablePixels() {
    const qint64 limitMb = QImageReader::allocationLimit();
    const qint64 byLimit = limitMb > 0 ? limitMb * 1024 * 1024 / 4 : kPhotoMaxDecodedPixels;
    return std::min(kPhotoMaxDecodedPixels, byLimit);
}

// A JPEG cut short still decodes, its missing part grey; its end-of-image marker must
// follow the last start-of-scan marker (entropy-coded data never holds either).
bool isCutJpeg(const std::string& bytes) {
    if (!bytes.starts_with("\xFF\xD8\xFF")) {
        return false;
    }
    const std::size_t scan = bytes.rfind("\xFF\xDA");
    return scan == std::string::npos || bytes.find("\xFF\xD9", scan) == std::string::npos;
}

QImage decode(const std::string& bytes) {
    if (isCutJpeg(bytes)) {
        throw PhotoPrepError();
    }
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) {
        throw PhotoPrepError();
    }
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty()) {
        throw PhotoPrepError();
    }
    const qint64 pixels = qint64(stored.width()) * stored.height();
    if (pixels > decodablePixels()) {
        if (reader.format() != "jpeg" || !reader.supportsOption(QImageIOHandler::ScaledSize)) {
            throw PhotoPrepError();
        }
        // The JPEG decoder scales while decoding, so the full size is never held. The
        // stored size is before orientation; the bound is the same either way round.
        reader.setScaledSize(boundedSize(stored));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        throw PhotoPrepError();
    }
    return image;
}

// JPEG has no alpha: transparent parts go on white rather than black.
QImage opaque(QImage image) {
    if (!image.hasAlphaChannel()) {
        return image.convertToFormat(QImage::Format_RGB32);
    }
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat;
}

}  // namespace

std::string prepPhoto(const std::string& bytes) {
    try {
        QImage image = decode(bytes);
        const QSize target = boundedSize(image.size());
        if (target != image.size()) {
            image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        image = opaque(std::move(image));
        if (image.isNull()) {
            throw PhotoPrepError();
        }
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(kPhotoJpegQuality);
        if (!writer.write(image)) {
            throw PhotoPrepError();
        }
        return out.toStdString();
    } catch (const PhotoPrepError&) {
        throw;
    } catch (...) {
        // Out of memory or anything else inside the codecs.
        throw PhotoPrepError();
    }
}

Future<std::string> prepPhotoInBackground(QThreadPool& pool, std::string bytes) {
    Promise<std::string> promise;
    Loop& loop = Loop::current();
    pool.start([promise, bytes = std::move(bytes), &loop] {
        auto result = std::make_shared<std::string>();
        std::exception_ptr error;
        try {
            *result = prepPhoto(bytes);
        } catch (...) {
            error = std::current_exception();
        }
        loop.post([promise, result, error] {
            if (error) {
                promise.fail(error);
            } else {
                promise.complete(std::move(*result));
            }
        });
    });
    return promise.future();
}

QtPhotoPreparer::QtPhotoPreparer() {
    // One photo at a time, in the order asked.
    _pool.setMaxThreadCount(1);
    const int limit = QImageReader::allocationLimit();
    if (limit == 0 || limit > kAllocationLimitMb) {
        QImageReader::setAllocationLimit(kAllocationLimitMb);
    }
}

QtPhotoPreparer::~QtPhotoPreparer() {
    _pool.waitForDone();
}

Future<std::string> QtPhotoPreparer::prepare(std::string bytes) {
    return prepPhotoInBackground(_pool, std::move(bytes));
}

}  // namespace kibbo
