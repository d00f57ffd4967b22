#pragma once

// Pictures of the library window, read and scaled on worker threads and kept per size,
// so that painting a card only draws an image that is ready.

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>

namespace kibbo::ui {

// How a picture meets its box.
enum class PictureFit {
    fill,     // covers the box, cut at the edges
    contain,  // whole, inside the box
};

struct PictureRequest {
    QString path;
    QSize size;  // device pixels
    PictureFit fit = PictureFit::fill;
    // Decode no wider than this first (0: as stored); big photos then cost little.
    int decodeWidth = 0;

    QString key() const;
};

// What a request gives now.
struct Picture {
    enum class State { loading, ready, unreadable };
    State state = State::loading;
    QImage image;  // when ready: premultiplied ARGB of the requested size (contain: at most)
};

// Reads each (path, size, fit) once; a picture that does not read is remembered as
// unreadable. GUI thread only, except the workers it owns.
class PictureCache : public QObject {
    Q_OBJECT
  public:
    explicit PictureCache(QObject* parent = nullptr);
    ~PictureCache() override;

    // The picture when it is ready or known unreadable; otherwise starts reading it (once)
    // and answers loading, and `loaded` follows.
    Picture request(const PictureRequest& request);

    // Drops what it holds; reads already running finish into the new state.
    void clear();
    // Reads started since construction (each (path, size, fit) counts once).
    int readsStarted() const { return _readsStarted; }
    // Waits for every running read and delivers its result (tests, shutdown).
    void waitForReads();

    // Reads and scales on the calling thread; what a worker does.
    static QImage readScaled(const PictureRequest& request);

  signals:
    // A read finished: the picture under `key` is ready or unreadable.
    void loaded(const QString& key);

  private:
    void _deliver(const QString& key, const QImage& image);

    QThreadPool _pool;
    QCache<QString, QImage> _ready;    // cost: kilobytes
    QHash<QString, bool> _unreadable;  // keys that did not read
    QHash<QString, bool> _running;     // keys being read
    int _readsStarted = 0;
};

// The window's cache, made on first use and owned by the application object.
PictureCache& pictureCache();
// Ends the window's cache, once its reads have finished. Called before the application
// object goes: a read that scales a big picture hands parts of it to Qt's shared pool,
// which the application waits for only while it is being destroyed, before its children.
void endPictureReads();

}  // namespace kibbo::ui
