// Every store of the data folder, through the owner that saves it in the app, against a
// failing disk (each file call of a save failing in turn) and against a writer killed
// at random moments. Whatever happens the file parses and holds the old or the new
// value, the owner keeps the new value in memory, and a failed save is logged with the
// owner's own line.
//
// A new store is one row of kStores: how its owner saves value n, how the app reads the
// file back, and the owner's log line for a failed save.

#include "app/pet_window/pet_window_controller.h"
#include "app/pet_window/stats_keeper.h"
#include "core/async/manual_loop.h"
#include "core/json_file.h"
#include "core/log.h"
#include "core/temp_dir.h"
#include "fake_facilities.h"
#include "services/autostart.h"
#include "services/needs_store.h"
#include "services/settings_store.h"
#include "services/stats_store.h"
#include "support/file_faults.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kibbo {
namespace {

namespace fs = std::filesystem;
using test::FileCall;
using test::FileFaults;
using test::TempDir;

// A store's owner as the app builds it over one data folder.
class Owner {
  public:
    virtual ~Owner() = default;
    // Makes the store hold value n, the way the app saves it; a failure is the owner's to
    // log, never thrown.
    virtual void save(int n) = 0;
    // The value the owner keeps in memory, for owners that keep one.
    virtual std::optional<std::string> inMemory() const { return std::nullopt; }
    // How many saves the owner reported as done to its listeners, for owners that report.
    virtual std::optional<int> reportedSaves() const { return std::nullopt; }
};

struct StoreCase {
    std::string name;
    std::string file;        // in the data folder
    std::string failureLog;  // the owner's line for a failed save, up to the error text
    std::function<std::unique_ptr<Owner>(const std::string& folder)> make;
    // Value n as the store's text, and the text of what the app reads back (none when
    // there is no file).
    std::function<std::string(int n)> text;
    std::function<std::optional<std::string>(const std::string& folder)> load;
};

// Ids p1 ... pn.
std::vector<std::string> petIds(int n) {
    std::vector<std::string> ids;
    for (int i = 1; i <= n; ++i) {
        ids.push_back("p" + std::to_string(i));
    }
    return ids;
}

class NoPlayer : public ClipPlayer {
  public:
    Future<void> play(std::string, bool, std::function<void()>) override { return readyFuture(); }
};

// settings.json: the controller persists the adopted list that cloud sync brings.
class SettingsOwner : public Owner {
  public:
    explicit SettingsOwner(const std::string& folder)
        : _settings(folder),
          _library(folder + "/builtin", folder + "/pets"),
          _controller(
              _library, _settings, [](std::string clip) { return readyFuture(std::move(clip)); },
              _player, {}, [](LibraryState) { return readyFuture(); }) {
        // As at start-up: the state comes from the file.
        Future<void> booted = _controller.boot();
        _loop.flush();
        booted.value();
    }

    void save(int n) override {
        Future<void> done = _controller.applySynced(LibraryState(std::nullopt, petIds(n)));
        _loop.flush();
        done.value();
    }
    std::optional<std::string> inMemory() const override {
        return std::to_string(_controller.state().adoptedPetIds().size());
    }

  private:
    ManualLoop _loop;
    SettingsStore _settings;
    PetLibrary _library;
    NoPlayer _player;
    PetWindowController _controller;
};

// stats.json: the keeper saves the records that cloud sync brings (value n: n
// interactions today).
class StatsOwner : public Owner {
  public:
    explicit StatsOwner(const std::string& folder)
        : _store(folder),
          _keeper(
              _store, [this] { ++_saves; }, _loop) {
        _keeper.select("mochi", true);
        _saves = 0;
    }
    void save(int n) override {
        _keeper.applySynced(
            {{"mochi", PetStats::fresh(_loop.now()).copyWith({.todayInteractions = n})}});
    }
    std::optional<std::string> inMemory() const override {
        return std::to_string(_keeper.current()->todayInteractions());
    }
    std::optional<int> reportedSaves() const override { return _saves; }

  private:
    ManualLoop _loop;
    StatsStore _store;
    int _saves = 0;
    StatsKeeper _keeper;
};

// needs.json: a feeding n seconds after the epoch.
class NeedsOwner : public Owner {
  public:
    explicit NeedsOwner(const std::string& folder) : _store(folder) {}
    void save(int n) override { _store.served(fromEpochMs(std::int64_t{n} * 1000)); }

  private:
    NeedsStore _store;
};

// autostart.json: the user's choice, on for odd n.
class AutostartOwner : public Owner {
  public:
    explicit AutostartOwner(const std::string& folder) : _autostart(_loginItem, folder, "/bin/x") {}
    void save(int n) override {
        Future<void> done = _autostart.choose(n % 2 == 1);
        _loop.flush();
        done.value();
    }

  private:
    ManualLoop _loop;
    test::FakeLoginItem _loginItem;
    Autostart _autostart;
};

template <typename T>
std::function<std::unique_ptr<Owner>(const std::string&)> owner() {
    return [](const std::string& folder) { return std::make_unique<T>(folder); };
}

std::string number(int n) {
    return std::to_string(n);
}

// The file's value as the app reads it at start-up; none without the file.
template <typename F>
std::function<std::optional<std::string>(const std::string&)> reading(const char* file, F read) {
    return [file, read](const std::string& folder) -> std::optional<std::string> {
        if (!test::exists(folder + "/" + file)) {
            return std::nullopt;
        }
        return read(folder);
    };
}

const StoreCase kStores[] = {
    {"Settings", "settings.json",
     "kibbo.pet_window: settings save failed: ", owner<SettingsOwner>(), number,
     reading("settings.json",
             [](const std::string& folder) {
                 return number(
                     static_cast<int>(SettingsStore(folder).load().adoptedPetIds().size()));
             })},
    {"Stats", "stats.json", "kibbo.stats: stats save failed: ", owner<StatsOwner>(), number,
     reading("stats.json",
             [](const std::string& folder) {
                 StatsById all = StatsStore(folder).load();
                 const PetStats* mochi = findStats(all, "mochi");
                 return mochi ? number(static_cast<int>(mochi->todayInteractions())) : "none";
             })},
    {"Needs", "needs.json", "kibbo.needs: saving needs.json failed: ", owner<NeedsOwner>(), number,
     reading("needs.json",
             [](const std::string& folder) {
                 std::optional<TimePoint> served = NeedsStore(folder).lastServed();
                 return served ? number(static_cast<int>(toEpochMs(*served) / 1000)) : "none";
             })},
    {"Autostart", "autostart.json", "kibbo.autostart: saving autostart.json failed: ",
     owner<AutostartOwner>(), [](int n) { return std::string(n % 2 == 1 ? "on" : "off"); },
     reading("autostart.json",
             [](const std::string& folder) {
                 test::FakeLoginItem item;
                 return std::string(Autostart(item, folder, "/bin/x").wanted() ? "on" : "off");
             })},
};

// Totals over the whole run, for the summary line.
struct Totals {
    int faults = 0;
    int kills = 0;
    int lost = 0;
};
Totals& totals() {
    static Totals t;
    return t;
}

// The data folder holds the file and nothing a write left behind.
void expectOnlyTheFile(const std::string& folder, const std::string& file) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{file});
}

class StoreFaults : public testing::TestWithParam<StoreCase> {};

// Each file call of a save fails in turn, with each error it can meet. A failure before
// the new file is in place keeps the old file and is logged by the owner; anything after
// it (the folder's sync), an interrupted call or a short write is no failure at all.
TEST_P(StoreFaults, EveryFailingCallKeepsTheOldOrTheNewValue) {
    const StoreCase& c = GetParam();
    std::vector<FileCall> calls;
    {
        TempDir dir;
        auto owner = c.make(dir.path());
        owner->save(1);
        ASSERT_EQ(c.load(dir.path()), c.text(1));
        FileFaults faults;
        owner->save(2);
        calls = faults.calls();
    }
    const auto renamed = std::find(calls.begin(), calls.end(), FileCall::rename);
    ASSERT_NE(renamed, calls.end());
    const std::size_t renameAt = static_cast<std::size_t>(renamed - calls.begin());

    for (std::size_t at = 0; at < calls.size(); ++at) {
        for (int error : test::faultsFor(calls[at])) {
            SCOPED_TRACE(testing::Message()
                         << "call " << at << ": " << test::describe(calls[at], error));
            TempDir dir;
            auto owner = c.make(dir.path());
            FileFaults faults;
            owner->save(1);
            faults.restart();
            faults.arm(at, error);
            LogCapture log;
            owner->save(2);
            faults.disarm();
            ASSERT_EQ(faults.injected(), 1u);
            ++totals().faults;

            const std::string file = dir / c.file;
            EXPECT_EQ(readJsonFile(file).status, FileReadStatus::ok) << "the file parses";
            const std::optional<std::string> value = c.load(dir.path());
            const bool recovers = error == EINTR || error == test::kShortWrite;
            const bool kept = at <= renameAt && !recovers;
            EXPECT_EQ(value, c.text(kept ? 1 : 2));
            if (value != c.text(1) && value != c.text(2)) {
                ++totals().lost;
            }
            std::vector<std::string> failures;
            for (const std::string& line : log.lines()) {
                if (line.starts_with(c.failureLog)) {
                    failures.push_back(line);
                }
            }
            EXPECT_EQ(failures.size(), kept ? 1u : 0u) << testing::PrintToString(log.lines());
            if (std::optional<std::string> memory = owner->inMemory()) {
                EXPECT_EQ(*memory, c.text(2)) << "the owner keeps what it was told";
            }
            if (std::optional<int> reported = owner->reportedSaves()) {
                EXPECT_EQ(*reported, kept ? 1 : 2) << "only a save that happened is reported";
            }

            // The next save succeeds and cleans up whatever the failure left.
            owner->save(3);
            EXPECT_EQ(c.load(dir.path()), c.text(3));
            owner->save(4);
            expectOnlyTheFile(dir.path(), c.file);
        }
    }
}

// Reads that fail for the moment leave the file where it is, and the next save keeps it
// aside instead of writing over what was never read.
TEST_P(StoreFaults, AFileThatCouldNotBeReadIsNeverLost) {
    const StoreCase& c = GetParam();
    TempDir dir;
    c.make(dir.path())->save(1);
    const std::optional<std::string> before = test::fileContent(dir / c.file);
    std::unique_ptr<Owner> owner;
    {
        FileFaults faults;
        faults.beforeCall = [&](std::size_t, FileCall call) {
            if (call == FileCall::open) {
                faults.arm(faults.calls().size() - 1, EMFILE);  // every read fails
            }
        };
        owner = c.make(dir.path());
        ++totals().faults;
    }
    // Left in place, or kept aside by an owner that saved at once (the stats keeper).
    EXPECT_TRUE(test::fileContent(dir / c.file) == before ||
                test::fileContent(dir / (c.file + ".unread")) == before);
    EXPECT_FALSE(test::exists(dir / (c.file + ".bad")));
    owner->save(2);
    EXPECT_EQ(c.load(dir.path()), c.text(2));
    // Owners that build their save on what they read keep the unread file; the others
    // write a value that does not depend on it.
    if (owner->inMemory()) {
        EXPECT_EQ(test::fileContent(dir / (c.file + ".unread")), before);
    }
}

// Reads the numbers a writer reported until it dies; gives the last one, or `none`.
int lastReported(int fd, int none) {
    int last = none;
    int n = 0;
    while (::read(fd, &n, sizeof n) == static_cast<ssize_t>(sizeof n)) {
        last = n;
    }
    return last;
}

// A writer saving in a loop is killed with SIGKILL, 200 times over: half of the kills come
// from outside at whatever moment, half at a randomly chosen file call of the writer.
// After each the file parses and holds the value of the last save that completed or of
// the one under way, never an empty or torn file.
TEST_P(StoreFaults, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
    const StoreCase& c = GetParam();
    constexpr int kKills = 200;
    TempDir dir;
    c.make(dir.path())->save(1);
    std::mt19937 random(20260105);
    int done = 1;  // the last value known to be saved whole
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE(testing::Message() << "kill " << kill);
        int reports[2];
        ASSERT_EQ(::pipe(reports), 0);
        const bool fromInside = kill % 2 == 1;
        const std::size_t killAt = std::uniform_int_distribution<std::size_t>(0, 40)(random);
        const int start = done + 1;
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            ::close(reports[0]);
            std::optional<FileFaults> faults;
            if (fromInside) {
                faults.emplace();
                faults->beforeCall = [killAt](std::size_t at, FileCall) {
                    if (at == killAt) {
                        ::raise(SIGKILL);
                    }
                };
            }
            auto owner = c.make(dir.path());
            for (int n = start;; ++n) {
                owner->save(n);
                if (::write(reports[1], &n, sizeof n) != static_cast<ssize_t>(sizeof n)) {
                    ::_exit(1);
                }
            }
        }
        ::close(reports[1]);
        int last = done;  // the last save the writer reported whole
        if (!fromInside) {
            // Killed after a random number of completed saves, somewhere in the next.
            const int saves = std::uniform_int_distribution<int>(1, 4)(random);
            for (int i = 0; i<saves&& ::read(reports[0], &last, sizeof last)> 0; ++i) {
            }
            ::kill(writer, SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        last = lastReported(reports[0], last);
        ::close(reports[0]);
        ++totals().kills;

        // The last save reported whole, or the one under way when the writer died.
        ASSERT_EQ(readJsonFile(dir / c.file).status, FileReadStatus::ok);
        const std::optional<std::string> value = c.load(dir.path());
        if (value == c.text(last + 1)) {
            done = last + 1;
        } else {
            EXPECT_EQ(value, c.text(last));
            if (value != c.text(last)) {
                ++totals().lost;
            }
            done = last;
        }
    }
    // A last writer removes the temporary files that the killed ones left.
    c.make(dir.path())->save(done + 1);
    expectOnlyTheFile(dir.path(), c.file);
}

INSTANTIATE_TEST_SUITE_P(Table, StoreFaults, testing::ValuesIn(kStores),
                         [](const testing::TestParamInfo<StoreCase>& info) {
                             return info.param.name;
                         });

// The figures of the run, printed once at the end.
class Summary : public testing::Environment {
  public:
    void TearDown() override {
        if (totals().faults + totals().kills > 0) {
            std::cout << "store faults: " << totals().faults << " faults injected, "
                      << totals().kills << " writers killed, " << totals().lost << " files lost\n";
        }
    }
};
const testing::Environment* const kSummary = testing::AddGlobalTestEnvironment(new Summary);

}  // namespace
}  // namespace kibbo
