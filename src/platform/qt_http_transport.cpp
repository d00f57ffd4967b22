/*
 * Sends one HTTP request and settles one Future with the answer or a failure. A bad address fails
 * at once; otherwise timers and the reply's signals watch the exchange. A limit that trips writes
 * its reason into a shared Cut and aborts the reply, and the finished handler, where each sent
 * request is settled, reads that reason first.
 */
#include "platform/qt_http_transport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <stdexcept>
#include <string>

namespace kibbo {
namespace {

// Why a reply was cut short by us rather than by the network.
struct Cut {
    // Empty means no limit has tripped; the handlers below rely on that.
    std::string reason;
};

}  // namespace

QtHttpTransport::QtHttpTransport(Duration limit, std::size_t maxBody,
                                 std::optional<Duration> connectLimit)
    : _manager(std::make_unique<QNetworkAccessManager>()),
      _limit(limit),
      _maxBody(maxBody),
      _connectLimit(connectLimit) {
    _manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

// Deleting the manager deletes its child replies, and with them the finished handlers that hold
// the last copies of the promises.
QtHttpTransport::~QtHttpTransport() = default;

Future<HttpReply> QtHttpTransport::send(HttpRequest request) {
    QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        return failedFuture<HttpReply>(
            std::make_exception_ptr(std::runtime_error("invalid address " + request.url)));
    }
    QNetworkRequest qrequest(url);
    for (const auto& [name, value] : request.headers) {
        qrequest.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    }
    QByteArray verb = QByteArray::fromStdString(request.method);
    // An absent body and an empty one differ: only the latter passes data, of zero length.
    QNetworkReply* reply =
        request.body
            ? _manager->sendCustomRequest(qrequest, verb, QByteArray::fromStdString(*request.body))
            : _manager->sendCustomRequest(qrequest, verb);

    Promise<HttpReply> result;
    auto cut = std::make_shared<Cut>();
    const long long limitMs = std::chrono::duration_cast<std::chrono::milliseconds>(_limit).count();
    // As a child of the reply, the timer cannot outlive the object it aborts.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, cut, limitMs] {
        cut->reason = "timed out after " + std::to_string(limitMs) + " ms";
        reply->abort();
    });
    timer->start(static_cast<int>(limitMs));
    // A connect limit equal to or above the whole limit could never trip first, so it gets no
    // timer.
    if (_connectLimit && *_connectLimit < _limit) {
        const long long connectMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(*_connectLimit).count();
        auto* connecting = new QTimer(reply);
        connecting->setSingleShot(true);
        QObject::connect(connecting, &QTimer::timeout, reply, [reply, cut, connectMs] {
            if (cut->reason.empty()) {
                cut->reason = "no connection within " + std::to_string(connectMs) + " ms";
                reply->abort();
            }
        });
        // Bytes of the request went out, or an answer came: the connection is up.
        QObject::connect(reply, &QNetworkReply::uploadProgress, connecting,
                         [connecting](qint64 sent, qint64) {
                             // A report of 0 bytes proves no connection, so the timer keeps
                             // running.
                             if (sent > 0) {
                                 connecting->stop();
                             }
                         });
        // Covers requests without a body, whose answer may be slow although the connection is up.
        QObject::connect(reply, &QNetworkReply::requestSent, connecting, &QTimer::stop);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, connecting, &QTimer::stop);
        connecting->start(static_cast<int>(connectMs));
    }
    const auto maxBody = static_cast<qint64>(_maxBody);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, cut, maxBody](qint64 received, qint64) {
                         // Exactly maxBody bytes still pass: with the default, 16777216 is
                         // accepted and 16777217 aborts.
                         if (received > maxBody && cut->reason.empty()) {
                             cut->reason =
                                 "answer larger than " + std::to_string(maxBody) + " bytes";
                             reply->abort();
                         }
                     });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, cut, result] {
        // Deletion must wait, since this handler runs inside the reply's own signal, perhaps under
        // abort().
        reply->deleteLater();
        // Must precede the status check: a reply aborted in mid-body may already carry a 200.
        if (!cut->reason.empty()) {
            result.fail(std::runtime_error(cut->reason));
            return;
        }
        // No status means no HTTP answer came, as with a refused connection. A 404 has one, so it
        // completes as a reply.
        QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            result.fail(std::runtime_error(reply->errorString().toStdString()));
            return;
        }
        result.complete(HttpReply{status.toInt(), reply->readAll().toStdString()});
    });
    return result.future();
}

}  // namespace kibbo
