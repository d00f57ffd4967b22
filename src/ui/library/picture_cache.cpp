/*
 * Answers picture requests from memory and hands misses to worker threads that decode and scale. A
 * request looks at the finished pictures, then at the keys known not to read, then at the running
 * ones; a key found in none of them starts a read. The worker queues its result back to the
 * cache's thread, where _deliver files it and emits loaded, so workers never touch the maps.
 */
#include "ui/library/picture_cache.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace kibbo::ui {
namespace {

// About 96 MB of scaled pictures: a grid of 60 cards at ratio 2 needs a third of it.
constexpr int kCacheKilobytes = 96 * 1024;

}  // namespace

// The decode width belongs to the key because it can change the pixels of the result.
QString PictureRequest::key() const {
    return QString("%1|%2x%3|%4|%5")
        .arg(path)
        .arg(size.width())
        .arg(size.height())
        .arg(fit == PictureFit::fill ? "fill" : "contain")
        .arg(decodeWidth);
}

PictureCache::PictureCache(QObject* parent) : QObject(parent) {
    _pool.setMaxThreadCount(2);
    _ready.setMaxCost(kCacheKilobytes);
}

PictureCache::~PictureCache() {
    // Workers post to this object, so they must end before it does.
    _pool.waitForDone();
}

Picture PictureCache::request(const PictureRequest& request) {
    if (request.path.isEmpty() || request.size.isEmpty()) {
        return {Picture::State::unreadable, {}};
    }
    const QString key = request.key();
    if (QImage* image = _ready.object(key)) {
        // The cache may evict its image on a later insert, so the caller gets its own QImage,
        // which shares the pixels.
        return {Picture::State::ready, *image};
    }
    if (_unreadable.contains(key)) {
        return {Picture::State::unreadable, {}};
    }
    if (!_running.contains(key)) {
        // Marked before the start, so repeated requests while it runs do not read again.
        _running.insert(key, true);
        ++_readsStarted;
        QPointer<PictureCache> self(this);
        _pool.start([self, request, key, target = this] {
            QImage image = readScaled(request);
            // Queued to the cache's thread; dropped when the cache is gone.
            QMetaObject::invokeMethod(
                target,
                [self, key, image] {
                    if (self) {
                        self->_deliver(key, image);
                    }
                },
                Qt::QueuedConnection);
        });
    }
    return {};
}

void PictureCache::_deliver(const QString& key, const QImage& image) {
    _running.remove(key);
    if (image.isNull()) {
        _unreadable.insert(key, true);
    } else {
        // A 400 by 348 picture at 4 bytes a pixel costs 543; the minimum of 1 keeps tiny ones from
        // counting as free.
        const int kilobytes = std::max<int>(1, static_cast<int>(image.sizeInBytes() / 1024));
        _ready.insert(key, new QImage(image), kilobytes);
    }
    emit loaded(key);
}

void PictureCache::clear() {
    _ready.clear();
    _unreadable.clear();
}

void PictureCache::waitForReads() {
    _pool.waitForDone();
    // Finished workers have only queued their results; this runs those deliveries now.
    QCoreApplication::sendPostedEvents(this);
}

QImage PictureCache::readScaled(const PictureRequest& request) {
    QImageReader reader(request.path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (request.decodeWidth > 0 && stored.isValid() && stored.width() > request.decodeWidth) {
        // Only the width limits here: 4000 by 3000 with a decode width of 800 is read as 800 by
        // 600.
        reader.setScaledSize(
            stored.scaled(request.decodeWidth, stored.height(), Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QSize box = request.size;
    if (request.fit == PictureFit::contain) {
        return image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    const QImage covered =
        image.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return covered.copy((covered.width() - box.width()) / 2, (covered.height() - box.height()) / 2,
                        box.width(), box.height());
}

namespace {

QPointer<PictureCache>& appCache() {
    static QPointer<PictureCache> cache;
    return cache;
}

}  // namespace

PictureCache& pictureCache() {
    QPointer<PictureCache>& cache = appCache();
    // The QPointer turns null when the cache is deleted, so a later call makes a new one.
    if (!cache) {
        cache = new PictureCache(QCoreApplication::instance());
    }
    return *cache;
}

void endPictureReads() {
    // The destructor waits for the workers; without a cache this deletes null, which does nothing.
    delete appCache().data();
}

}  // namespace kibbo::ui
