// The catalog and custom deliveries as the admin commands fill them and the app reads
// them: lists, package files with their links, and the files themselves by digest.
#include "admin/publish.h"
#include "server_harness.h"
#include "util/crypto.h"

#include <filesystem>
#include <fstream>

namespace kibbo::server::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Publishes a small pet folder through the admin functions and reads it back over HTTP. SetUp
// writes the folder; publishCharacter and deliverCustomPet then fill the harness database and a
// blob store under the harness folder, with no request to the server. From there the tests go the
// app's way: a list or delivery gives a code or id, its assets give links with sizes and digests,
// and fetch follows the links. Refusal tests also check that the catalog stays empty. Each test
// has its own server and folder.
class DeliveryTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        server = std::make_unique<ServerHarness>(GetParam());
        if (!server->ready()) {
            GTEST_SKIP() << server->skipReason();
        }
        folder = server->folder() / "pet";
        fs::create_directories(folder / "voices" / "v");
        fs::create_directories(folder / ".git");
        // The id and origin are deliberately those of a built-in pet, so that the tests can see
        // both replaced in the published copy.
        write("pet.json", json{{"schema", 1},
                               {"id", "builtin-x"},
                               {"name", "露娜"},
                               {"species", "cat"},
                               {"origin", "builtin"},
                               {"blurb", "b"},
                               {"tags", {"t"}},
                               {"voices", {{{"id", "v"}, {"name", "V"}}}},
                               {"cover", "cover.png"},
                               {"card", "card.jpg"},
                               {"actions", {"stand"}}}
                              .dump());
        write("cover.png", "cover");
        write("card.jpg", "card picture");
        write("stand.mp4", std::string(300000, 's'));
        write("voices/v/stand-1.wav", "wave");
        // The sixth file written here, in a hidden folder; publishing must leave it out and count
        // five.
        write(".git/config", "hidden");
    }
    // ofstream creates no folders, so the parent must exist already, as voices/v does from SetUp.
    // The stream closes within the statement, so the content is on disk before a publish reads it.
    void write(const std::string& path, const std::string& content) {
        std::ofstream(folder / path, std::ios::binary) << content;
    }
    // Each call opens a new store on the same directory, so what one call wrote is found by the
    // next only through the files on disk.
    BlobStore blobs() { return BlobStore((server->folder() / "files").string()); }
    // Follows a link exactly as the server gave it. The link must start with this server's own
    // address, which is then cut off because the client wants only the path.
    httplib::Result fetch(const std::string& url) {
        const std::string prefix = "http://127.0.0.1:" + std::to_string(server->port());
        EXPECT_TRUE(url.starts_with(prefix)) << url;
        httplib::Client client("127.0.0.1", server->port());
        return client.Get(url.substr(prefix.size()).c_str());
    }

    std::unique_ptr<ServerHarness> server;
    fs::path folder;
};

TEST_P(DeliveryTest, PublishedCharacterIsListedAndItsFilesServedByDigest) {
    // The code becomes part of the pet id: "luna1" gives "paid-luna1".
    PublishResult published =
        publishCharacter(server->db(), blobs(), folder.string(), "luna1", server->clock().nowMs());
    EXPECT_EQ(published.petId, "paid-luna1");
    EXPECT_EQ(published.files, 5u);

    Reply list = server->get("/api/kibbo/characters");
    ASSERT_EQ(list.status, 200) << list.body;
    ASSERT_EQ(list.data().size(), 1u);
    const json character = list.data()[0];
    EXPECT_EQ(character["code"], "luna1");
    EXPECT_EQ(character["name"], "露娜");
    EXPECT_EQ(character["species"], "cat");
    EXPECT_EQ(character["voices"], json::array({{{"id", "v"}, {"name", "V"}}}));
    httplib::Result card = fetch(character["card_url"]);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->body, "card picture");

    Reply assets = server->get("/api/kibbo/characters/luna1/assets");
    ASSERT_EQ(assets.status, 200) << assets.body;
    EXPECT_EQ(assets.data()["pet_id"], "paid-luna1");
    std::vector<std::string> paths;
    const json files = assets.data()["files"];
    for (const json& f : files) {
        paths.push_back(f["path"]);
        httplib::Result got = fetch(f["url"]);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->status, 200);
        // The listed size, the Content-Length header and the digest of the received bytes must all
        // agree for each file.
        EXPECT_EQ(got->get_header_value("Content-Length"),
                  std::to_string(f["bytes"].get<long long>()));
        EXPECT_EQ(sha256Hex(got->body), f["sha256"]);
        // pet.json is rewritten on publishing, so its listed size and digest are those of the new
        // text and not of the file in the folder.
        if (f["path"] == "pet.json") {
            json pet = json::parse(got->body);
            EXPECT_EQ(pet["id"], "paid-luna1");
            EXPECT_EQ(pet["origin"], "paid");
        }
    }
    // The paths come sorted, with folders written into the name and nothing from .git.
    EXPECT_EQ(paths, (std::vector<std::string>{"card.jpg", "cover.png", "pet.json", "stand.mp4",
                                               "voices/v/stand-1.wav"}));

    // Publishing again replaces the files and keeps one entry.
    write("cover.png", "new cover");
    publishCharacter(server->db(), blobs(), folder.string(), "luna1", server->clock().nowMs());
    EXPECT_EQ(server->get("/api/kibbo/characters").data().size(), 1u);
}

TEST_P(DeliveryTest, UnknownCodesAndDigestsAreNotFound) {
    EXPECT_EQ(server->get("/api/kibbo/characters/nobody/assets").status, 404);
    // The encoded slashes must be treated as part of an unknown code and not as a path.
    EXPECT_EQ(server->get("/api/kibbo/characters/..%2F..%2Fetc/assets").status, 404);
    // Has the length and characters of a SHA-256 digest, but no file was stored under it.
    EXPECT_EQ(server->get("/files/" + std::string(64, 'a')).status, 404);
    EXPECT_EQ(server->get("/files/../kibbo.db").status, 404);
    EXPECT_EQ(server->get("/files/kibbo.db").status, 404);
}

TEST_P(DeliveryTest, DeliveriesBelongToTheirUser) {
    const std::string alice = server->signIn("13800138000")["token"];
    const std::string bob = server->signIn("13900139000")["token"];
    // Nobody has signed in with this phone number, so there is no user to deliver to.
    EXPECT_THROW(deliverCustomPet(server->db(), blobs(), folder.string(), "13700137000", "7",
                                  std::nullopt, std::nullopt, 1),
                 AdminError);
    // No request 7 was filed in this test, so a delivery does not depend on one. The name given
    // here replaces the one in the folder's pet.json.
    PublishResult delivered = deliverCustomPet(server->db(), blobs(), folder.string(),
                                               "13800138000", "7", std::nullopt, "咪咪", 1);
    EXPECT_EQ(delivered.petId, "custom-r7");

    EXPECT_EQ(server->get("/api/kibbo/custom/deliveries").status, 401);
    Reply mine = server->get("/api/kibbo/custom/deliveries", alice);
    ASSERT_EQ(mine.status, 200) << mine.body;
    // The request id was passed as the string "7" and comes back as a number.
    EXPECT_EQ(mine.data(), json::array({{{"id", 7}, {"pet_id", "custom-r7"}, {"name", "咪咪"}}}));
    EXPECT_EQ(server->get("/api/kibbo/custom/deliveries", bob).data(), json::array());

    Reply assets = server->get("/api/kibbo/custom/requests/7/assets", alice);
    ASSERT_EQ(assets.status, 200) << assets.body;
    EXPECT_EQ(assets.data()["pet_id"], "custom-r7");
    const json files = assets.data()["files"];
    for (const json& f : files) {
        if (f["path"] == "pet.json") {
            json pet = json::parse(fetch(f["url"])->body);
            EXPECT_EQ(pet["origin"], "custom");
            EXPECT_EQ(pet["name"], "咪咪");
        }
    }
    // A request delivered to someone else and one with no delivery, on the next line, both answer
    // 404.
    EXPECT_EQ(server->get("/api/kibbo/custom/requests/7/assets", bob).status, 404);
    EXPECT_EQ(server->get("/api/kibbo/custom/requests/8/assets", alice).status, 404);
}

// A pet id is also the installed package's id, which admits no "_": such a code would
// install a package the app never lists.
TEST_P(DeliveryTest, CodeThatMakesNoPackageIdIsRefused) {
    for (const char* code : {"luna_1", "luna-1", "Luna", "", "x/y"}) {
        EXPECT_THROW(publishCharacter(server->db(), blobs(), folder.string(), code, 1), AdminError)
            << code;
    }
    // None of the refused codes may leave a catalog entry behind.
    EXPECT_EQ(server->get("/api/kibbo/characters").data(), json::array());
}

TEST_P(DeliveryTest, FolderWithANameTheAppRefusesIsNotPublished) {
    write("bad name.mp4", "x");
    // "luna" is an acceptable code, and the same folder publishes without the extra file, so the
    // space in the file name is what causes this refusal.
    EXPECT_THROW(publishCharacter(server->db(), blobs(), folder.string(), "luna", 1), AdminError);
    EXPECT_THROW(publishCharacter(server->db(), blobs(), folder.string(), "Luna-1", 1), AdminError);
    EXPECT_EQ(server->get("/api/kibbo/characters").data(), json::array());
}

INSTANTIATE_TEST_SUITE_P(Backends, DeliveryTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgresql), backendName);

}  // namespace
}  // namespace kibbo::server::test
