// Downloads over Qt Network against local HTTP servers: the transport's answers to good
// and broken files (its limit made short, so a stall costs a fraction of a second), and
// a published catalog character installed from a real kibbo-server.
#include "admin/publish.h"
#include "core/log.h"
#include "core/sha256.h"
#include "platform/qt_download_transport.h"
#include "platform/qt_http_transport.h"
#include "platform/qt_loop.h"
#include "qt_test_support.h"
#include "server_harness.h"
#include "services/api_client.h"
#include "services/character_downloader.h"
#include "services/pet_installer.h"
#include "services/pet_library.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace kibbo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Binary mode keeps the bytes as they are, so sizes and contents can be compared exactly.
std::string readAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file server with one route per fault. A stalled answer waits until the test ends.
class FaultyServer {
  public:
    // Routes are registered before the listener thread starts, and the constructor returns only
    // once the server is running, so a test may request a URL right away.
    FaultyServer() {
        server.Get("/good", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "application/octet-stream");
        });
        server.Get("/short", [this](const httplib::Request&, httplib::Response& res) {
            // The full length is announced but only half is written: of 200003 bytes, 100001 go
            // out before the provider gives up. The client can tell the body is short only by
            // comparing it with the announced length.
            res.set_content_provider(body.size(), "application/octet-stream",
                                     [this](std::size_t, std::size_t, httplib::DataSink& sink) {
                                         sink.write(body.data(), body.size() / 2);
                                         return false;  // the connection ends early
                                     });
        });
        server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such file", "text/plain");
        });
        server.Get("/stall-body", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(
                body.size(), "application/octet-stream",
                [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    // The provider is called again with the offset reached so far. The first call,
                    // at 0, sends 10 bytes; the next, at 10, blocks. The client therefore sees a
                    // good head and some data, then silence.
                    if (offset == 0) {
                        return sink.write(body.data(), 10);
                    }
                    waitForEnd();
                    return false;
                });
        });
        server.Get("/stall-head", [this](const httplib::Request&, httplib::Response& res) {
            // The response is sent only after the handler returns, so blocking here holds back
            // even the status line.
            waitForEnd();
            res.set_content(body, "application/octet-stream");
        });
        // Binding to any free port avoids clashes between parallel runs. It happens on the
        // constructing thread, so the port is known before url() can be called.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        // A readiness wait, not a timing: the listener runs once this holds.
        while (!server.is_running()) {
            std::this_thread::yield();
        }
    }
    // Stalled handlers must be released before the server is stopped and its thread joined. A
    // handler still waiting would keep its worker busy, and the join would not return.
    ~FaultyServer() {
        {
            // Setting the flag under the mutex closes the gap between a waiter's check and its
            // sleep, in which the notification would be lost.
            std::lock_guard lock(mutex);
            ended = true;
        }
        wake.notify_all();
        server.stop();
        thread.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

    std::string body = std::string(200000, 'b') + "end";

  private:
    void waitForEnd() {
        std::unique_lock lock(mutex);
        // The predicate lets a handler that arrives after the end return at once, and it absorbs
        // spurious wake-ups.
        wake.wait(lock, [this] { return ended; });
    }

    httplib::Server server;
    int port = 0;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool ended = false;  // guarded by mutex
};

class DownloadTest : public testing::Test {
  protected:
    // mkdtemp replaces the X characters in place, so the pattern must be a writable string. Each
    // test gets its own folder, and the name is kept only once the folder exists.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kibbo-download-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        // The overload with an error code does not throw, so a failed cleanup cannot fail the
        // test.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // "" on success, else the failure's reason.
    std::string download(DownloadTransport& transport, const std::string& url,
                         const std::string& file) {
        Future<void> done = transport.download(url, file);
        // EXPECT is used because ASSERT returns without a value and does not compile in a function
        // returning a string.
        EXPECT_TRUE(test::spinUntil([&] { return done.isReady(); }, 20000));
        try {
            // value() rethrows the failure stored in the future. Only DownloadFailed becomes a
            // reason; another exception type would fail the test.
            done.value();
            return "";
        } catch (const DownloadFailed& e) {
            return e.reason();
        }
    }

    QtLoop loop;
    std::string folder;
};

TEST_F(DownloadTest, GoodAndBrokenAnswers) {
    FaultyServer files;
    // The 300 ms given here reappear in the two stall reasons below.
    QtDownloadTransport transport(300ms);
    const std::string file = folder + "/f";
    EXPECT_EQ(download(transport, files.url("/good"), file), "");
    EXPECT_EQ(readAll(file), files.body);

    // Each of these downloads targets the file that already holds the complete body, so leftovers
    // from an earlier one would show in the size check below.
    EXPECT_EQ(download(transport, files.url("/short"), file), "short body");
    EXPECT_EQ(download(transport, files.url("/missing"), file), "HTTP 404");
    EXPECT_EQ(download(transport, files.url("/stall-body"), file), "no data for 300 ms");
    // Exactly the 10 bytes sent before the stall are left: the 200003 bytes of the first download
    // were replaced, not appended to, and the partial data stays on disk after a failure.
    EXPECT_EQ(readAll(file).size(), 10u);
    // Silence before the head gets a different reason from silence within the body.
    EXPECT_EQ(download(transport, files.url("/stall-head"), file), "no answer within 300 ms");
    EXPECT_EQ(download(transport, "ftp://127.0.0.1/x", file), "invalid address");
}

TEST_F(DownloadTest, NeverWritesThroughALink) {
    FaultyServer files;
    QtDownloadTransport transport(5s);
    const std::string outside = folder + "/outside";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // link is made.
    std::ofstream(outside) << "mine";
    fs::create_symlink(outside, folder + "/link.part");
    // Any failure reason will do here. What matters is that the link's target keeps its content,
    // which the next check reads directly.
    EXPECT_NE(download(transport, files.url("/good"), folder + "/link.part"), "");
    EXPECT_EQ(readAll(outside), "mine");
}

// The whole road of a catalog character: published by the admin command, its files
// fetched from the service by digest, verified and swapped into the pet library.
TEST_F(DownloadTest, PublishedCharacterInstallsFromTheService) {
    using server::test::ServerHarness;
    ServerHarness service{server::test::Backend::kSqlite};
    ASSERT_TRUE(service.ready());
    const std::string source = std::string(KIBBO_ASSETS_DIR) + "/pets/builtin-shiba";
    // The character goes into the harness's own database and the "files" folder beneath its data
    // folder, so the HTTP requests below find what was published here.
    server::publishCharacter(service.db(), server::BlobStore((service.folder() / "files").string()),
                             source, "shibatwo", 1);
    QtHttpTransport http;
    // The token supplier returns nothing, so the catalog is asked for without a sign-in.
    ApiClient api(http, "http://127.0.0.1:" + std::to_string(service.port()),
                  [] { return std::nullopt; });
    CharacterService characters(api);
    QtDownloadTransport transport;
    const std::string root = folder + "/pets";
    PetInstaller installer(root, transport);
    std::vector<std::int64_t> progress;
    CharacterDownloader downloader({
        .service = characters,
        .installer = installer,
        .onProgress = [&](const std::string&, std::int64_t done,
                          std::int64_t) { progress.push_back(done); },
        .onInstalled = [](const std::string&) { return readyFuture(); },
    });
    // The catalog name is "shibatwo"; once installed, the pet's folder and id are "paid-shibatwo",
    // as checked below.
    Future<bool> done = downloader.download("shibatwo");
    ASSERT_TRUE(test::spinUntil([&] { return done.isReady(); }, 60000));
    ASSERT_TRUE(done.value());
    EXPECT_FALSE(progress.empty());
    // The first folder is never created, so the single pet found by the scan must come from the
    // download root.
    PetLibrary library(folder + "/none", root);
    std::vector<PetPtr> pets = library.scan();
    ASSERT_EQ(pets.size(), 1u);
    EXPECT_EQ(pets[0]->id, "paid-shibatwo");
    EXPECT_EQ(pets[0]->origin, PetOrigin::paid);
    EXPECT_TRUE(pets[0]->isComplete());
    // Equal digests show that the installed video matches the published source byte for byte.
    EXPECT_EQ(sha256File(root + "/paid-shibatwo/stand.mp4"), sha256File(source + "/stand.mp4"));
}

}  // namespace
}  // namespace kibbo
