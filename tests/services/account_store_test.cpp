/*
 * Checks the two small files the client keeps in its data folder, the account and the device
 * identity, by writing them, reading them back through fresh objects and planting damaged ones.
 * Each test works in a temporary folder of its own, and a second object on the same folder stands
 * for the next start of the app. A damaged file is moved aside under a .bad name and logged; after
 * that the account counts as absent, while the device gets a new identity.
 */
#include "services/account_store.h"

#include "core/log.h"
#include "core/temp_dir.h"
#include "services/device_identity.h"
#include "services/uuid_check.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace kibbo {
namespace {

// Masking with 0777 drops the file type bits, leaving the permissions to compare with values such
// as 0600. If stat fails, the zeroed struct makes the result 0 after the failure is recorded.
unsigned modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

const Account kAccount{"a1b2c3", AccountUser{42, "用户8000", "138****8000"}};

TEST(AccountStore, SavesTheAccountForTheUserAloneAndLoadsItBack) {
    test::TempDir dir;
    AccountStore store(dir.path());
    EXPECT_EQ(store.load(), std::nullopt);
    store.save(kAccount);
    EXPECT_EQ(modeOf(dir / "account.json"), 0600u);
    // The exact text is compared because the key names and the schema number are the format that
    // later starts must read.
    EXPECT_EQ(
        test::fileContent(dir / "account.json"),
        R"({"schema":1,"token":"a1b2c3","user":{"id":42,"name":"用户8000","phone_masked":"138****8000"}})");
    // A new store has nothing in memory, so this account must come from the file.
    EXPECT_EQ(AccountStore(dir.path()).load(), kAccount);
    EXPECT_EQ(store.readToken(), "a1b2c3");
    store.clear();
    // The second call finds no file, and clearing must tolerate that.
    store.clear();
    EXPECT_FALSE(test::exists(dir / "account.json"));
}

TEST(AccountStore, AFileThatIsNoAccountIsQuarantinedAndReadTokenTakesOnlyAToken) {
    struct Row {
        const char* name;
        std::string content;
        std::string error;                 // of the quarantine line
        // Kept apart from the load result because the two reads differ in strictness: the schema2
        // row is rejected by load() yet still yields the token "t". An empty token counts as none.
        std::optional<std::string> token;  // readToken
    };
    const std::vector<Row> rows = {
        {"schema2", R"({"schema":2,"token":"t","user":{"id":1,"name":"n","phone_masked":"p"}})",
         "bad schema", "t"},
        {"noUser", R"({"schema":1,"token":"t"})", "bad account", "t"},
        {"emptyToken", R"({"schema":1,"token":"","user":{"id":1,"name":"n","phone_masked":"p"}})",
         "bad account", std::nullopt},
        {"idAsText", R"({"schema":1,"token":"t","user":{"id":"1","name":"n","phone_masked":"p"}})",
         "bad account", "t"},
        {"aList", "[]", "bad schema", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::TempDir dir;
        test::writeFile(dir / "account.json", row.content);
        AccountStore store(dir.path());
        // The token has to be read first, since load() renames the rejected file and nothing would
        // be left to read.
        EXPECT_EQ(store.readToken(), row.token);
        LogCapture log;
        EXPECT_EQ(store.load(), std::nullopt);
        EXPECT_EQ(log.linesOf("kibbo.account"),
                  std::vector<std::string>{"kibbo.account: account.json unreadable (" + row.error +
                                           "); quarantined as .bad"});
        EXPECT_TRUE(test::exists(dir / "account.json.bad"));
    }
}

TEST(DeviceIdentity, IsCreatedOnceKeptAndReadInLowerCase) {
    test::TempDir dir;
    DeviceIdentity first(dir.path());
    const std::string id = first.id();
    EXPECT_TRUE(test::isLowerUuidV4(id)) << id;
    EXPECT_EQ(test::fileContent(dir / "device.json"), R"({"schema":1,"deviceId":")" + id + R"("})");
    // The second object must find the saved id instead of making another.
    EXPECT_EQ(DeviceIdentity(dir.path()).id(), id);

    // Upper case is valid input; the id is lowered on reading, so comparisons elsewhere see one
    // spelling.
    test::writeFile(dir / "device.json",
                    R"({"schema":1,"deviceId":"3F2B8C1E-9A4D-4C7E-B1F0-5D6E7A8B9C0D"})");
    EXPECT_EQ(DeviceIdentity(dir.path()).id(), "3f2b8c1e-9a4d-4c7e-b1f0-5d6e7a8b9c0d");
}

TEST(DeviceIdentity, ABadFileIsQuarantinedAndReplaced) {
    // The remaining rows have a wrong schema, an underscore in place of the first dash, no id at
    // all, and JSON that breaks off.
    const std::vector<std::string> bad = {
        R"({"schema":1,"deviceId":"3f2b8c1e-9a4d-4c7e-b1f0-5d6e7a8b9c0"})",  // 31 digits
        R"({"schema":2,"deviceId":"3f2b8c1e-9a4d-4c7e-b1f0-5d6e7a8b9c0d"})",
        R"({"schema":1,"deviceId":"3f2b8c1e_9a4d-4c7e-b1f0-5d6e7a8b9c0d"})",
        R"({"schema":1})",
        "{",
    };
    for (const std::string& content : bad) {
        SCOPED_TRACE(content);
        test::TempDir dir;
        test::writeFile(dir / "device.json", content);
        LogCapture log;
        const std::string id = DeviceIdentity(dir.path()).id();
        EXPECT_EQ(log.linesOf("kibbo.device").size(), 1u);
        EXPECT_EQ(test::fileContent(dir / "device.json.bad"), content);
        // The replacement was saved too: a later start returns the same id instead of quarantining
        // again.
        EXPECT_EQ(DeviceIdentity(dir.path()).id(), id);
    }
}

TEST(DeviceIdentity, WithoutAWritableFolderEachStartHasItsOwnId) {
    test::TempDir dir;
    // No file can be created beneath a regular file, even by root, whom permission bits would not
    // stop.
    test::writeFile(dir / "data", "");  // the data folder is a file: nothing is saved
    LogCapture log;
    DeviceIdentity a(dir / "data");
    DeviceIdentity b(dir / "data");
    EXPECT_NE(a.id(), b.id());
    EXPECT_EQ(a.id(), a.id()) << "kept in memory";
    // One line for each object, although a's id is asked for several times: the failure is logged
    // once and not at each call.
    ASSERT_EQ(log.linesOf("kibbo.device").size(), 2u);
    for (const std::string& line : log.linesOf("kibbo.device")) {
        EXPECT_TRUE(line.starts_with("kibbo.device: device.json ")) << line;
    }
}

}  // namespace
}  // namespace kibbo
