// Schema versioning at start-up, on SQLite and PostgreSQL.
#include "store/migrations.h"
#include "server_harness.h"

namespace kibbo::server::test {
namespace {

class MigrationsTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        server = std::make_unique<ServerHarness>(GetParam());
        // GTEST_SKIP in SetUp also keeps the test body from running, so the tests below use db()
        // without checking for an unavailable backend.
        if (!server->ready()) {
            GTEST_SKIP() << server->skipReason();
        }
    }
    std::unique_ptr<ServerHarness> server;
};

TEST_P(MigrationsTest, NewDatabaseReachesTheNewestVersionAndARestartKeepsItsData) {
    // Read from the end of the list, so adding a migration needs no edit here as long as the
    // highest version stays last.
    const int newest = migrations().back().version;
    EXPECT_EQ(schemaVersion(server->db()), newest);
    server->signIn("13800138000");

    // The harness has already migrated this database, so a second call on it plays the part of a
    // restart.
    migrate(server->db());
    long long users = 0, versions = 0;
    server->db().withSession([&](soci::session& s) {
        s << "SELECT COUNT(*) FROM users", soci::into(users);
        s << "SELECT COUNT(*) FROM schema_version", soci::into(versions);
    });
    EXPECT_EQ(users, 1);
    // One row per migration: a rerun that applied any of them again would raise the count.
    EXPECT_EQ(versions, static_cast<long long>(migrations().size()));
}

TEST_P(MigrationsTest, DatabaseNewerThanTheServerIsRefused) {
    server->db().withSession([](soci::session& s) {
        // 9999 has to stay above every real version, or the refusal below would no longer be
        // provoked.
        s << "INSERT INTO schema_version (version, applied_at) VALUES (9999, 0)";
    });
    EXPECT_THROW(migrate(server->db()), std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(Db, MigrationsTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgresql), backendName);

}  // namespace
}  // namespace kibbo::server::test
