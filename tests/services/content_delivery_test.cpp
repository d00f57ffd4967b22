// The custom downloader's series of passes, the catalog's service calls and its disk
// copy, and the catalog download, over a scripted service and file server.
#include "core/async/manual_loop.h"
#include "core/log.h"
#include "core/temp_dir.h"
#include "services/catalog_store.h"
#include "services/character_downloader.h"
#include "services/character_service.h"
#include "services/custom_downloader.h"
#include "services/delivery_fixture.h"
#include "services/fake_http_transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kibbo {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const std::string kBase = "http://api.test";

// Wraps data in the reply form for success: code 0, an empty message and the data itself.
std::string ok(const Json& data) {
    return Json{{"code", 0}, {"message", ""}, {"data", data}}.dump();
}

// A service that answers from a table of path -> data, and holds the answers of paths
// marked `held` until the test releases them.
class ScriptedService {
  public:
    // The handler captures this, so the object must not be moved or copied once built. It records
    // the path before looking at `held`, which means `count` includes requests still waiting for
    // an answer.
    ScriptedService() {
        http.answer = [this](const HttpRequest& r) -> std::optional<HttpReply> {
            const std::string path = r.url.substr(kBase.size());
            asked.push_back(path);
            if (held.contains(path)) {
                // No reply leaves the request pending in http.sent, where `release` finds it
                // later.
                return std::nullopt;
            }
            auto it = data.find(path);
            if (it == data.end()) {
                // A path missing from the table is a service error with a code and a message, not
                // a broken connection, so tests can produce one by erasing an entry.
                return HttpReply{404, Json{{"code", 1002}, {"message", "接口不存在"}}.dump()};
            }
            return HttpReply{200, ok(it->second)};
        };
    }
    // Lifts the hold first, so later requests for the path are answered at once, then completes
    // the ones still waiting. The answer is the table's content at this moment, and data.at throws
    // if the path has no entry.
    void release(const std::string& path) {
        held.erase(path);
        for (auto& s : http.sent) {
            if (s.request.url == kBase + path && !s.reply.isDone()) {
                s.reply.complete(HttpReply{200, ok(data.at(path))});
            }
        }
    }
    std::size_t count(const std::string& path) const {
        return static_cast<std::size_t>(std::count(asked.begin(), asked.end(), path));
    }

    test::FakeHttpTransport http;
    std::map<std::string, Json> data;
    std::set<std::string> held;
    std::vector<std::string> asked;
};

class DeliveryTest : public testing::Test {
  protected:
    ManualLoop loop;
    LogCapture log;
    test::TempDir dir;
    std::string root = dir / "pets";
    ScriptedService service;
    test::FakeDownloadTransport files;
    // Built from service.http, so it must stay declared after `service`. The token is fixed, which
    // means sign-in state has to be varied by other means.
    ApiClient api{service.http, kBase, [] { return std::optional<std::string>("t"); }};
};

class CustomDownloaderTest : public DeliveryTest {
  protected:
    // Adds one delivery to the list and serves its package. The whole list is stored again each
    // time because service.data holds its own copy. The version goes into both the URLs and the
    // file contents, so two versions of a pet do not overwrite each other in `files`.
    void deliver(std::int64_t request, const std::string& petId, const std::string& version = "1") {
        deliveries.push_back(Json{{"id", request}, {"pet_id", petId}, {"name", "名" + petId}});
        service.data["/api/kibbo/custom/deliveries"] = deliveries;
        service.data["/api/kibbo/custom/requests/" + std::to_string(request) + "/assets"] =
            test::assetsJson(
                servePackage(files, petId, test::smallPackage(petId, "custom", version), version));
    }

    Json deliveries = Json::array();
    // Read through a callback each time the downloader asks, so a test can change it between runs.
    bool signedIn = true;
    std::vector<std::vector<std::string>> announced;
    // The callbacks capture this and use `signedIn` and `announced`, which are therefore declared
    // first. onInstalled stores one list of pet ids per call, so the outer size counts
    // announcements and the inner lists show what each contained.
    CustomDownloader downloader{CustomDownloader::Parts{
        .root = root,
        .api = api,
        .transport = files,
        .signedIn = [this] { return signedIn; },
        .onInstalled =
            [this](std::vector<CustomDelivery> list) {
                std::vector<std::string> ids;
                for (const CustomDelivery& d : list) {
                    ids.push_back(d.petId);
                }
                announced.push_back(ids);
                return readyFuture();
            },
    }};
};

TEST_F(CustomDownloaderTest, InstallsMissingDeliveriesAndAnnouncesThemOnce) {
    deliver(7, "custom-mimi");
    deliver(8, "custom-dudu");
    Future<void> run = downloader.run();
    loop.runUntilIdle();
    ASSERT_TRUE(run.isReady());
    // One announcement carries both pets, in the order the service listed them.
    EXPECT_EQ(announced, (std::vector<Lines>{{"custom-mimi", "custom-dudu"}}));
    EXPECT_TRUE(PetInstaller::isComplete(root + "/custom-dudu", "custom-dudu", PetOrigin::custom));
    // Installed ones are skipped: the next pass asks for no files.
    service.asked.clear();
    downloader.run();
    loop.runUntilIdle();
    // The list is still fetched, but neither request's assets path is asked for, since both pets
    // are complete on disk.
    EXPECT_EQ(service.asked, (Lines{"/api/kibbo/custom/deliveries"}));
    EXPECT_EQ(announced.size(), 1u);
}

TEST_F(CustomDownloaderTest, RunsDuringAPassCauseExactlyOneMorePass) {
    deliver(7, "custom-mimi");
    service.held.insert("/api/kibbo/custom/deliveries");
    Future<void> first = downloader.run();
    // Lets the first run get as far as the held list request, so that the next two runs arrive
    // while its pass is unfinished.
    loop.flush();
    Future<void> second = downloader.run();
    Future<void> third = downloader.run();
    service.held.clear();
    service.release("/api/kibbo/custom/deliveries");
    loop.runUntilIdle();
    ASSERT_TRUE(first.isReady() && second.isReady() && third.isReady());
    // Three runs make two passes: the one that was held, and a single follow-up shared by the
    // second and third run.
    EXPECT_EQ(service.count("/api/kibbo/custom/deliveries"), 2u);
    // Idle again: a new run is a new series.
    downloader.run();
    loop.runUntilIdle();
    EXPECT_EQ(service.count("/api/kibbo/custom/deliveries"), 3u);
}

TEST_F(CustomDownloaderTest, SignedOutAsksNothingAndPaidPackageIsRefused) {
    deliver(7, "custom-mimi");
    signedIn = false;
    downloader.run();
    loop.runUntilIdle();
    EXPECT_TRUE(service.asked.empty());

    signedIn = true;
    // The request's files are a package that declares itself paid.
    service.data["/api/kibbo/custom/requests/7/assets"] = test::assetsJson(
        servePackage(files, "custom-mimi", test::smallPackage("custom-mimi", "paid"), "p"));
    downloader.run();
    loop.runUntilIdle();
    EXPECT_TRUE(announced.empty());
    EXPECT_FALSE(test::exists(root + "/custom-mimi"));
}

TEST_F(CustomDownloaderTest, UnusableAnswersAreLoggedAndSkipped) {
    deliver(7, "custom-mimi");
    deliver(8, "custom-dudu");
    // Request 7's files claim another pet; request 8's answer is an error.
    service.data["/api/kibbo/custom/requests/7/assets"]["pet_id"] = "custom-other";
    service.data.erase("/api/kibbo/custom/requests/8/assets");
    downloader.run();
    loop.runUntilIdle();
    // Both lines appear in delivery order, which shows that the first failure does not end the
    // pass. The second line carries the message of the scripted 404 reply.
    EXPECT_EQ(log.linesOf("kibbo.custom"),
              (Lines{"kibbo.custom: custom-mimi: unusable assets reply",
                     "kibbo.custom: custom-dudu assets: 接口不存在"}));
    // A pass that installs nothing makes no announcement at all, not even an empty one.
    EXPECT_TRUE(announced.empty());
}

class CatalogTest : public DeliveryTest {
  protected:
    // Without a card the field is JSON null, which is a different input from an empty string; the
    // store test uses both.
    Json character(const std::string& code, std::optional<std::string> card = std::nullopt) {
        return Json{{"code", code},
                    {"name", "名"},
                    {"species", "dog"},
                    {"card_url", card ? Json(*card) : Json(nullptr)}};
    }
    int expired = 0;
    CharacterService characters{api, [this] { ++expired; }};
    CatalogStore store{dir.path()};
};

TEST_F(CatalogTest, ServiceCallsTurnFailuresIntoCustomFailure) {
    service.data["/api/kibbo/characters"] = Json::array({character("a"), character("B")});
    Future<std::vector<PaidCharacter>> catalog = characters.catalog();
    loop.runUntilIdle();
    // The two entries differ only in their code and one of them is left out, while the list as a
    // whole still succeeds.
    ASSERT_EQ(catalog.value().size(), 1u);

    // The reply succeeds, but `files` is a number where a list is needed. The request has to be
    // sent before the handler is replaced below, or it would end as a connection failure instead.
    service.data["/api/kibbo/characters/a/assets"] = Json{{"pet_id", "paid-a"}, {"files", 3}};
    Future<CustomAssets> unusable = characters.assets("a");
    // Replaces the table for the remaining calls: "b" gets a 401 with an empty body, and any other
    // path throws as a failed connection would.
    service.http.answer = [](const HttpRequest& r) -> std::optional<HttpReply> {
        if (r.url.ends_with("/b/assets")) {
            return HttpReply{401, ""};
        }
        throw std::runtime_error("connection refused");
    };
    Future<CustomAssets> expiredCall = characters.assets("b");
    Future<CustomAssets> offline = characters.assets("c");
    loop.runUntilIdle();
    // Joins message and code into one text, so that a single comparison covers both; "none" stands
    // for a failure without a code.
    auto failureOf = [](const auto& future) {
        try {
            future.value();
        } catch (const CustomFailure& f) {
            return f.message() + "|" + (f.code() ? std::to_string(*f.code()) : "none");
        }
        return std::string("no failure");
    };
    EXPECT_EQ(failureOf(unusable), "服务暂时不可用，请稍后再试|none");
    // The body was empty, so code 1003 and this text follow from the 401 status alone.
    EXPECT_EQ(failureOf(expiredCall), "登录已过期，请重新登录|1003");
    EXPECT_EQ(failureOf(offline), "网络连接失败，请稍后再试|none");
    // Of the three failures only the refused sign-in calls the hook.
    EXPECT_EQ(expired, 1);
}

TEST_F(CatalogTest, StoreRoundTripsAndCachesCardsThroughPart) {
    EXPECT_FALSE(store.load());
    // Three kinds of card: a real URL, an empty one and none. Only the first should lead to a
    // download below.
    std::vector<PaidCharacter> catalog = paidCatalogFrom(Json::array(
        {character("a", "http://files.test/a.jpg"), character("b", ""), character("c")}));
    store.save(catalog);
    EXPECT_EQ(store.load(), catalog);
    // Nothing may be left under the temporary name once saving has finished.
    EXPECT_FALSE(test::exists(store.folder() + "/catalog.json.tmp"));

    files.files["http://files.test/a.jpg"] = "jpeg";
    for (const PaidCharacter& c : catalog) {
        store.cacheCard(c, files);
    }
    loop.runUntilIdle();
    EXPECT_EQ(test::fileContent(store.cardFile("a")), "jpeg");
    EXPECT_EQ(files.asked, (Lines{"http://files.test/a.jpg"}));
    // A card on disk is not fetched again; an empty one is.
    store.cacheCard(catalog[0], files);
    loop.runUntilIdle();
    EXPECT_EQ(files.asked.size(), 1u);
    // Zero bytes count as no card, so the next call fetches again; the fault then makes that fetch
    // fail, which has to end in a log line.
    test::writeFile(store.cardFile("a"), "");
    files.faults["http://files.test/a.jpg"] = test::FakeDownloadTransport::Fault::notFound;
    store.cacheCard(catalog[0], files);
    loop.runUntilIdle();
    EXPECT_EQ(files.asked.size(), 2u);
    EXPECT_EQ(log.linesOf("kibbo.catalog"),
              (Lines{"kibbo.catalog: card a not cached (DownloadFailed(HTTP 404))"}));
}

TEST_F(CatalogTest, UnreadableCatalogFileMeansNothingCachedAndStays) {
    fs::create_directories(store.folder());
    test::writeFile(store.folder() + "/catalog.json", "[{");
    EXPECT_FALSE(store.load());
    ASSERT_EQ(log.linesOf("kibbo.catalog").size(), 1u);
    EXPECT_TRUE(
        log.linesOf("kibbo.catalog")[0].starts_with("kibbo.catalog: catalog.json unreadable ("));
    // The broken file is left where it is; loading does not delete it.
    EXPECT_TRUE(test::exists(store.folder() + "/catalog.json"));
    test::writeFile(store.folder() + "/catalog.json", "{}");
    // Valid JSON that is not a list gives an empty catalog, whereas the broken text above gave no
    // catalog at all.
    EXPECT_EQ(store.load(), std::vector<PaidCharacter>{});
}

class CharacterDownloaderTest : public CatalogTest {
  protected:
    // The catalog code and the delivered pet id are separate, so a test can make the service hand
    // over a pet that does not belong to the code.
    void offer(const std::string& code, const std::string& deliveredId) {
        service.data["/api/kibbo/characters/" + code + "/assets"] = test::assetsJson(
            servePackage(files, deliveredId, test::smallPackage(deliveredId, "paid")));
    }
    PetInstaller installer{root, files};
    // Progress and completion go into one list, so their relative order can be checked too. It is
    // declared before the downloader whose callbacks write to it.
    Lines events;
    CharacterDownloader downloader{CharacterDownloader::Parts{
        .service = characters,
        .installer = installer,
        .onProgress =
            [this](const std::string& code, std::int64_t done, std::int64_t total) {
                events.push_back(code + " " + std::to_string(done) + "/" + std::to_string(total));
            },
        .onInstalled =
            [this](const std::string& code) {
                events.push_back("installed " + code);
                return readyFuture();
            },
    }};
};

TEST_F(CharacterDownloaderTest, InstallsUnderPaidIdWithProgressAndSharesARunningDownload) {
    offer("luna", "paid-luna");
    // Holding the assets reply keeps the first download unfinished while the second call is made.
    service.held.insert("/api/kibbo/characters/luna/assets");
    Future<bool> first = downloader.download("luna");
    Future<bool> second = downloader.download("luna");
    loop.flush();
    service.release("/api/kibbo/characters/luna/assets");
    loop.runUntilIdle();
    ASSERT_TRUE(first.value());
    EXPECT_TRUE(second.value());
    // Both calls succeed on a single assets request, so the second joined the first instead of
    // starting its own.
    EXPECT_EQ(service.count("/api/kibbo/characters/luna/assets"), 1u);
    // Progress counts files, not bytes: the small package has four, giving 1/4 to 4/4, and the
    // installed event follows the last of them.
    EXPECT_EQ(events, (Lines{"luna 1/4", "luna 2/4", "luna 3/4", "luna 4/4", "installed luna"}));
    EXPECT_TRUE(PetInstaller::isComplete(root + "/paid-luna", "paid-luna", PetOrigin::paid));
}

TEST_F(CharacterDownloaderTest, AnotherPetIdOrABadCodeInstallsNothing) {
    offer("luna", "paid-other");
    Future<bool> other = downloader.download("luna");
    Future<bool> traversal = downloader.download("../x");
    loop.runUntilIdle();
    EXPECT_FALSE(other.value());
    EXPECT_FALSE(traversal.value());
    // The bad code is logged first although it was asked second, because it is refused without a
    // request while "luna" has to wait for its reply.
    EXPECT_EQ(log.linesOf("kibbo.paid"),
              (Lines{"kibbo.paid: ../x: not a catalog code",
                     "kibbo.paid: luna: the server delivered paid-other"}));
    EXPECT_FALSE(test::exists(root + "/paid-luna"));
    // The code is never put into a request path.
    EXPECT_EQ(service.count("/api/kibbo/characters/../x/assets"), 0u);
}

}  // namespace
}  // namespace kibbo
