/*
 * Downloads an http or https address into a file, writing the body as it arrives, and reports the
 * outcome through a future. The reply's handlers share one Transfer: the timer and the write path
 * note there why they stopped and abort the reply, and the finished handler alone settles the
 * promise. Only the body of a 200 answer is written. After a failure the file stays in place with
 * whatever it holds by then.
 */
#include "platform/qt_download_transport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace kibbo {
namespace {

// One download's file and why it ended early, shared by the reply's handlers.
struct Transfer {
    int fd = -1;
    std::string file;
    // Also set by a write that fails in the finished handler. It takes precedence over the reply's
    // own error, which after an abort would only say that the operation was cancelled.
    std::string cut;  // set when we aborted the reply
    int status = 0;   // once the head arrived
    std::optional<qint64> declaredLength;

    // Closes the file when the last handler lets go of the transfer, even if the reply is
    // destroyed before it finishes.
    ~Transfer() { closeFile(); }
    void closeFile() {
        if (fd >= 0) {
            ::close(fd);  // a close error cannot change the outcome any more
            fd = -1;
        }
    }
    // Loops because write() may take fewer bytes than offered, and retries when a signal
    // interrupts it. On failure the reason is left in `cut`.
    bool write(const QByteArray& bytes) {
        const char* data = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            ssize_t n = ::write(fd, data, static_cast<std::size_t>(left));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                cut = "write " + file + ": " + std::strerror(errno);
                return false;
            }
            data += n;
            left -= n;
        }
        return true;
    }
    // Needs the open descriptor, so it must be called before closeFile(); afterwards it gives
    // nothing.
    std::optional<qint64> fileLength() const {
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0) {
            return std::nullopt;
        }
        return static_cast<qint64>(info.st_size);
    }
};

}  // namespace

QtDownloadTransport::QtDownloadTransport(Duration limit)
    : _manager(std::make_unique<QNetworkAccessManager>()), _limit(limit) {
    // Redirects are followed except from https to http.
    _manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

QtDownloadTransport::~QtDownloadTransport() = default;

Future<void> QtDownloadTransport::download(std::string url, std::string file) {
    // Checked before the file is opened, so a bad address does not truncate an existing file.
    QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    if (!address.isValid() || address.host().isEmpty() ||
        (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https"))) {
        return failedFuture<void>(std::make_exception_ptr(DownloadFailed("invalid address")));
    }
    auto transfer = std::make_shared<Transfer>();
    transfer->file = file;
    // Never through a link: the file lies in a folder that outside content can reach.
    transfer->fd =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    // Fails before any request is sent, for instance when the last part of the path is a symbolic
    // link.
    if (transfer->fd < 0) {
        return failedFuture<void>(
            std::make_exception_ptr(DownloadFailed("open " + file + ": " + std::strerror(errno))));
    }

    QNetworkRequest request(address);
    // The length on the wire must be the length on disk.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply* reply = _manager->get(request);
    // Caps what Qt buffers at 1 MiB, so a large body is not held in memory when it arrives faster
    // than it is written.
    reply->setReadBufferSize(1 << 20);

    Promise<void> result;
    const int limitMs =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(_limit).count());
    // A child of the reply, so it is deleted together with it.
    auto* quiet = new QTimer(reply);
    quiet->setSingleShot(true);
    QObject::connect(quiet, &QTimer::timeout, reply, [reply, transfer, limitMs] {
        // Must be set before abort(), which makes the reply finish: the finished handler reads it
        // as the reason.
        transfer->cut = transfer->status == 0
                            ? "no answer within " + std::to_string(limitMs) + " ms"
                            : "no data for " + std::to_string(limitMs) + " ms";
        reply->abort();
    });
    quiet->start(limitMs);

    QObject::connect(
        reply, &QNetworkReply::metaDataChanged, reply, [reply, transfer, quiet, limitMs] {
            QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // The signal can come more than once; the first valid status is kept.
            if (!status.isValid() || transfer->status != 0) {
                return;
            }
            transfer->status = status.toInt();
            bool known = false;
            // Without a usable length header `known` is false, and the length check at the end is
            // skipped.
            const qint64 length =
                reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (known) {
                transfer->declaredLength = length;
            }
            // A refusal's body is read and dropped within one limit in all.
            if (transfer->status == 200) {
                quiet->start(limitMs);
            }
        });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, transfer, quiet, limitMs] {
        // Read even when the bytes are dropped: left in the capped buffer, they would stall the
        // reply.
        QByteArray bytes = reply->readAll();
        if (transfer->status != 200 || !transfer->cut.empty()) {
            return;
        }
        // Restarting on each arrival makes the limit one on silence, not on total time: with 30 s,
        // a download may take an hour if no gap reaches 30 s.
        quiet->start(limitMs);
        if (!transfer->write(bytes)) {
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, transfer, result] {
        reply->deleteLater();
        if (transfer->status == 200 && transfer->cut.empty() &&
            reply->error() == QNetworkReply::NoError) {
            // Writes what is still buffered before the length is measured. This can set `cut`,
            // which is why it is tested again below.
            transfer->write(reply->readAll());
        }
        std::optional<qint64> length = transfer->fileLength();
        transfer->closeFile();
        std::string reason;
        // The most specific reason wins: our own abort or write error, then a status such as 404,
        // then the length. With 1000 bytes declared and 600 on disk the reason is "short body",
        // even if the reply reports an error too. A length that could not be read also counts as a
        // mismatch.
        if (!transfer->cut.empty()) {
            reason = transfer->cut;
        } else if (transfer->status != 0 && transfer->status != 200) {
            reason = "HTTP " + std::to_string(transfer->status);
        } else if (transfer->status == 200 && transfer->declaredLength &&
                   length != transfer->declaredLength) {
            reason = "short body";
        } else if (reply->error() != QNetworkReply::NoError || transfer->status == 0) {
            reason = reply->errorString().toStdString();
        }
        if (reason.empty()) {
            result.complete();
        } else {
            result.fail(DownloadFailed(reason));
        }
    });
    return result.future();
}

}  // namespace kibbo
