/*
 * Sends real requests to a local server that accepts them and never answers, so an exchange can
 * end only by one of the transport's time limits. The scheme decides which: https stalls in the
 * TLS handshake and meets the 500 ms connection limit, while http connects, delivers its request
 * and runs on to the 2000 ms limit. The error text tells the two apart. Client and server share
 * one thread, so both advance only while the test spins the event loop.
 */
#include "platform/qt_http_transport.h"

#include "core/error_text.h"
#include "platform/qt_loop.h"
#include "qt_test_support.h"

#include <QHostAddress>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace kibbo {
namespace {

using namespace std::chrono_literals;

// A peer that takes connections and reads what comes, but never says a word.
class SilentPeer {
  public:
    SilentPeer() {
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time. The sockets are children of the server and go with it.
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [socket] { socket->readAll(); });
            }
        });
        // With no port given the system picks a free one, which url() reads back.
        _server.listen(QHostAddress::LocalHost);
    }
    std::string url(const char* scheme) const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(_server.serverPort()) + "/";
    }

  private:
    QTcpServer _server;
};

struct ConnectLimitCase {
    const char* name;
    const char* scheme;
    const char* error;
};

class QtHttpTransportConnectLimit : public ::testing::TestWithParam<ConnectLimitCase> {};

// A long exchange (an upload) has a short limit for connecting, TLS included; once the
// request is out, only the whole exchange's limit applies.
TEST_P(QtHttpTransportConnectLimit, CutsOnlyAConnectionThatIsNotUpInTime) {
    const ConnectLimitCase& c = GetParam();
    if (std::string(c.scheme) == "https" && !QSslSocket::supportsSsl()) {
        GTEST_SKIP() << "no TLS backend";
    }
    QtLoop loop;
    SilentPeer peer;
    // The 2000 ms cover the whole exchange, the 500 ms only connecting; both end well inside
    // spinUntil's default 5000 ms.
    QtHttpTransport transport(2000ms, QtHttpTransport::kMaxBody, 500ms);
    Future<HttpReply> reply =
        transport.send(HttpRequest{"POST", peer.url(c.scheme), {}, std::string(100, 'x')});
    ASSERT_TRUE(test::spinUntil([&] { return reply.isReady(); }));
    ASSERT_TRUE(reply.hasError());
    EXPECT_EQ(errorText(reply.error()), c.error);
}

INSTANTIATE_TEST_SUITE_P(Peers, QtHttpTransportConnectLimit,
                         ::testing::Values(ConnectLimitCase{"silentTls", "https",
                                                            "no connection within 500 ms"},
                                           ConnectLimitCase{"requestTakenNeverAnswered", "http",
                                                            "timed out after 2000 ms"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kibbo
