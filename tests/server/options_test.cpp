// Where the database comes from: the flag, then KIBBO_SERVER_DB, then SQLite in the data
// folder.
#include "options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace kibbo::server {
namespace {

struct DbRow {
    const char* name;
    std::vector<const char*> args;
    const char* environment;  // nullptr: unset
    std::string db;
};

class DatabaseChoice : public testing::TestWithParam<DbRow> {
  protected:
    // The environment belongs to the whole process, so a value left behind would leak into later
    // tests.
    void TearDown() override { ::unsetenv("KIBBO_SERVER_DB"); }
};

TEST_P(DatabaseChoice, FlagThenEnvironmentThenSqliteInTheDataFolder) {
    // The null case clears the variable explicitly, because the shell that runs the tests may have
    // set it. An empty string is a separate case: the variable exists but has to count as unset.
    if (GetParam().environment != nullptr) {
        ::setenv("KIBBO_SERVER_DB", GetParam().environment, 1);
    } else {
        ::unsetenv("KIBBO_SERVER_DB");
    }
    // The program name takes index 0, as in main, so a row's own arguments start at index 1.
    std::vector<const char*> argv = {"kibbo-server"};
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    std::string error;
    std::optional<Options> options =
        parseOptions(static_cast<int>(argv.size()), argv.data(), error);
    // Has to be an ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(options.has_value()) << error;
    EXPECT_EQ(options->db, GetParam().db);
}

// The rows go up the order of precedence. With only --data /srv/k the result is
// sqlite3:/srv/k/kibbo.db; the last row sets both sources, and the flag's /tmp/x.db has to win.
INSTANTIATE_TEST_SUITE_P(
    Options, DatabaseChoice,
    testing::Values(
        DbRow{"sqliteByDefault", {"--data", "/srv/k"}, nullptr, "sqlite3:/srv/k/kibbo.db"},
        DbRow{"emptyVariableIsUnset", {"--data", "/srv/k"}, "", "sqlite3:/srv/k/kibbo.db"},
        DbRow{"fromTheEnvironment", {}, "postgresql://k:pw@db/k", "postgresql://k:pw@db/k"},
        DbRow{"flagWins",
              {"--db", "sqlite3:/tmp/x.db"},
              "postgresql://k:pw@db/k",
              "sqlite3:/tmp/x.db"}),
    [](const testing::TestParamInfo<DbRow>& info) { return info.param.name; });

}  // namespace
}  // namespace kibbo::server
