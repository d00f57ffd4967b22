/*
 * Exercises the storing of JSON documents on a real file system, each test in its own temporary
 * folder. Writing goes through a temporary sibling that is renamed over the target, so the failure
 * tests check two things: the old content survives and no sibling is left over. Reading sorts its
 * outcomes into ok, missing, failed for bad content and unreadable for errors of the moment, and
 * quarantine moves a bad file to ".bad" and logs it. FileFaults makes a chosen file call fail by
 * its position in the sequence, and LogCapture collects the log lines to compare.
 */
#include "core/json_file.h"

#include "core/log.h"
#include "core/temp_dir.h"
#include "support/file_faults.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <system_error>

namespace kibbo {
namespace {

using test::exists;
using test::fileContent;
using test::TempDir;
using test::writeFile;

// The names in `folder`, sorted.
std::vector<std::string> siblings(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives its entries in no particular order, so the comparisons with fixed
    // lists depend on this sort.
    std::sort(names.begin(), names.end());
    return names;
}

// The order of insertion matters: tests compare the written bytes with
// {"schema":1,"deviceId":"x"}.
Json deviceDocument() {
    Json j;
    j["schema"] = 1;
    j["deviceId"] = "x";
    return j;
}

// Runs `write`, expects a std::system_error with errno `code` whose text names
// `path`, and returns its text.
template <typename F>
std::string expectSystemError(F&& write, int code, const std::string& path) {
    try {
        write();
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), code) << e.what();
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        return e.what();
    }
    // FAIL() and the ASSERT macros need a function returning void, so this records the failure and
    // lets the caller go on with an empty text.
    ADD_FAILURE() << "no std::system_error";
    return {};
}

// --- writeJsonAtomic ------------------------------------------------------------

TEST(WriteJsonAtomic, WritesOneCompactLineInInsertionOrder) {
    TempDir dir;
    const std::string file = dir / "device.json";
    writeJsonAtomic(file, deviceDocument());
    EXPECT_EQ(fileContent(file), R"({"schema":1,"deviceId":"x"})");
}

TEST(WriteJsonAtomic, WritesTextAsUtf8) {
    TempDir dir;
    const std::string file = dir / "voice.json";
    writeJsonAtomic(file, Json{{"name", "小白"}});
    EXPECT_EQ(fileContent(file), "{\"name\":\"\xe5\xb0\x8f\xe7\x99\xbd\"}");
}

TEST(WriteJsonAtomic, CreatesTheFolderAndItsAncestors) {
    TempDir dir;
    // None of these folders exists yet, and one has a space in its name.
    const std::string file = dir / "home/Library/Application Support/com.kibbo/kibbo/settings.json";
    writeJsonAtomic(file, Json::object());
    EXPECT_EQ(fileContent(file), "{}");
}

TEST(WriteJsonAtomic, LeavesNoTmpSiblingAfterSuccess) {
    TempDir dir;
    const std::string file = dir / "stats.json";
    writeJsonAtomic(file, deviceDocument());
    EXPECT_FALSE(exists(file + ".tmp"));
    EXPECT_EQ(std::filesystem::directory_iterator(dir.path())->path().filename(), "stats.json");
}

TEST(WriteJsonAtomic, ReplacesTheOldFileAndAStaleTmp) {
    TempDir dir;
    const std::string file = dir / "account.json";
    writeFile(file, R"({"schema":1,"token":"old"})");
    // Longer than the new text on purpose: reusing this file without truncating it would leave its
    // tail behind the new JSON.
    writeFile(file + ".tmp", "half-written garbage that is longer than the new text");
    writeJsonAtomic(file, Json{{"schema", 1}});
    EXPECT_EQ(fileContent(file), R"({"schema":1})");
    EXPECT_FALSE(exists(file + ".tmp"));
}

TEST(WriteJsonAtomic, FileIsPrivateToTheUser) {
    TempDir dir;
    const std::string file = dir / "account.json";
    writeJsonAtomic(file, Json::object());
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // 0077 selects the permission bits of group and others; all of them must be off.
    EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST(WriteJsonAtomic, WritesAFileWithoutFolderPartIntoTheWorkingFolder) {
    TempDir dir;
    const auto previous = std::filesystem::current_path();
    // A name without a slash gives the writer no folder to create or sync by name, so it has to
    // fall back on the working folder. That setting belongs to the whole process and is put back
    // before the result is checked.
    std::filesystem::current_path(dir.path());
    writeJsonAtomic("plain.json", Json{{"a", 1}});
    std::filesystem::current_path(previous);
    EXPECT_EQ(fileContent(dir / "plain.json"), R"({"a":1})");
}

TEST(WriteJsonAtomic, TargetThatIsAFolderFailsAndStaysAsItWas) {
    TempDir dir;
    const std::string file = dir / "settings.json";
    // A regular file can't be renamed over a folder, so the write gets as far as its last step and
    // fails there with EISDIR. The temporary file is complete by then and still has to be removed,
    // which the list of siblings shows.
    std::filesystem::create_directories(file + "/inside");
    const std::string what =
        expectSystemError([&] { writeJsonAtomic(file, deviceDocument()); }, EISDIR, file);
    EXPECT_TRUE(what.starts_with("rename " + file + ".tmp.")) << what;
    EXPECT_TRUE(what.ends_with(" to " + file + ": Is a directory")) << what;
    EXPECT_TRUE(std::filesystem::is_directory(file + "/inside"));
    EXPECT_EQ(siblings(dir.path()), std::vector<std::string>{"settings.json"});
}

// What an older build or an intruder left at the fixed name ".tmp" is never written
// through: a link there is removed (its target untouched), a folder there is passed by.
TEST(WriteJsonAtomic, NeverWritesThroughWhatStandsAtTheOldTemporaryName) {
    TempDir dir;
    const std::string file = dir / "settings.json";
    const std::string victim = dir / "victim.txt";
    writeFile(victim, "precious");
    writeFile(file, R"({"old":true})");
    // Opening this name for writing would follow the link and overwrite victim.txt.
    std::filesystem::create_symlink(victim, file + ".tmp");
    writeJsonAtomic(file, deviceDocument());
    EXPECT_EQ(fileContent(victim), "precious");
    // symlink_status doesn't follow links, so this would fail if the link itself had been renamed
    // into place.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
    EXPECT_EQ(fileContent(file), R"({"schema":1,"deviceId":"x"})");
    EXPECT_FALSE(exists(file + ".tmp"));

    // The child folder makes a plain remove of ".tmp" fail, and the write must succeed all the
    // same.
    std::filesystem::create_directories(file + ".tmp/blocker");
    writeJsonAtomic(file, Json{{"schema", 2}});
    EXPECT_EQ(fileContent(file), R"({"schema":2})");
}

// The temporary file is only ever a new one, private from its first byte: a name that is
// taken is passed by for a fresh one, and the umask cannot widen the mode.
TEST(WriteJsonAtomic, TheTemporaryFileIsFreshAndPrivate) {
    TempDir dir;
    const std::string file = dir / "account.json";
    // With a umask of 0 nothing is masked out, so the 0600 found below can only come from the mode
    // the writer itself sets. The local variable hides the function's name, hence the "::" when it
    // is restored.
    const mode_t umask = ::umask(0);
    {
        test::FileFaults faults;
        // Position 0 is the first file call, the creation of the temporary file. EEXIST makes its
        // name look taken, and the injected() count proves that the writer really met the fault
        // and tried again.
        faults.arm(0, EEXIST);
        writeJsonAtomic(file, Json::object());
        EXPECT_EQ(faults.injected(), 1u);
    }
    ::umask(umask);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(fileContent(file), "{}");
}

// Killed writers leave their temporary files; the next write removes those of processes
// that are gone and leaves those of a writer that still runs.
TEST(WriteJsonAtomic, RemovesTheTemporaryFilesOfGoneWriters) {
    TempDir dir;
    const std::string file = dir / "stats.json";
    const pid_t gone = ::fork();
    // The child leaves by _exit so that it runs none of the test program's exit handlers. Once
    // waitpid has reaped it, its pid stands for a process that is gone.
    if (gone == 0) {
        ::_exit(0);
    }
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    // The names follow the writer's pattern: target, ".tmp.", process id, a dot and a suffix. The
    // process id is what tells a leftover from a file still in use.
    const std::string ofGone = file + ".tmp." + std::to_string(gone) + ".abcdefgh";
    // The parent process is alive during the test and plays the other running writer. A leftover
    // with this process's own id is removed as well, although the process runs, so only the
    // parent's file stays in the list below.
    const std::string ofRunning = file + ".tmp." + std::to_string(::getppid()) + ".abcdefgh";
    const std::string ofThis = file + ".tmp." + std::to_string(::getpid()) + ".abcdefgh";
    for (const std::string& name : {ofGone, ofRunning, ofThis}) {
        writeFile(name, "{half");
    }
    // Belongs to another target, so writing stats.json must leave it alone whatever its process
    // id.
    writeFile(dir / "other.json.tmp.1.x", "not ours");
    writeJsonAtomic(file, Json::object());
    EXPECT_EQ(
        siblings(dir.path()),
        (std::vector<std::string>{"other.json.tmp.1.x", "stats.json",
                                  "stats.json.tmp." + std::to_string(::getppid()) + ".abcdefgh"}));
}

// Once the rename is done the file is replaced: a folder that cannot be synced afterwards
// is reported and logged, never thrown as a failed write.
TEST(WriteJsonAtomic, AFolderSyncFailureAfterTheRenameIsReportedNotThrown) {
    TempDir dir;
    const std::string file = dir / "settings.json";
    writeFile(file, R"({"old":true})");
    test::FileFaults faults;
    writeJsonAtomic(file, Json{{"n", 1}});
    // The first write serves only to record the sequence of file calls. Its last two are the fsync
    // and close of the folder, so the folder's sync is at size() - 2: with 8 calls, for example,
    // at position 6.
    const std::vector<test::FileCall> calls = faults.calls();
    ASSERT_EQ(calls.back(), test::FileCall::close);
    ASSERT_EQ(calls[calls.size() - 2], test::FileCall::fsync) << "the folder's sync";
    faults.restart();
    // The second write repeats the same sequence, so the fault strikes after the rename, when the
    // new content is already in place.
    faults.arm(calls.size() - 2, EIO);
    LogCapture log;
    WriteReport report;
    // The report is assigned inside the macro but declared outside it, so its text can be checked
    // afterwards.
    EXPECT_NO_THROW(report = writeJsonAtomic(file, Json{{"n", 2}}));
    EXPECT_EQ(report.folderNotSynced, "fsync " + dir.path() + ": Input/output error");
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "kibbo.files: settings.json saved, but its folder was not synced "
                               "(fsync " +
                               dir.path() + ": Input/output error)"});
    EXPECT_EQ(fileContent(file), R"({"n":2})");
}

TEST(WriteJsonAtomic, ParentThatIsAFileFails) {
    TempDir dir;
    writeFile(dir / "plain", "not a folder");
    const std::string file = dir / "plain/sub/x.json";
    try {
        writeJsonAtomic(file, deviceDocument());
        FAIL() << "no failure";
    } catch (const std::system_error& e) {
        // "/" binds tighter than "+", so the expected text is "create folder " followed by the
        // path ending in "plain/sub: ". What the system says after that is left open.
        EXPECT_TRUE(std::string(e.what()).starts_with("create folder " + dir / "plain/sub: "))
            << e.what();
    }
    EXPECT_EQ(fileContent(dir / "plain"), "not a folder");
}

TEST(WriteJsonAtomic, ReadOnlyFolderFailsAndKeepsTheOldFile) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root ignores folder permissions";
    }
    TempDir dir;
    const std::string folder = dir / "data";
    const std::string file = folder + "/settings.json";
    std::filesystem::create_directories(folder);
    writeFile(file, R"({"old":true})");
    // Without write permission on the folder no temporary file can be created in it. The old file
    // itself stays writable, so a writer that fell back to overwriting it in place would be caught
    // by the content check.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    // The folder's mode is restored right after this, before any check, so that its contents can
    // be deleted again.
    expectSystemError([&] { writeJsonAtomic(file, deviceDocument()); }, EACCES, file);
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(fileContent(file), R"({"old":true})");
    EXPECT_EQ(siblings(folder), std::vector<std::string>{"settings.json"});
}

// A write that fails half-way through the text (here: the file size limit) leaves
// the old file whole and removes the half-written ".tmp".
TEST(WriteJsonAtomic, WriteFailingHalfWayKeepsTheOldFile) {
    TempDir dir;
    const std::string file = dir / "stats.json";
    writeFile(file, R"({"old":true})");
    Json big = Json::object();
    // 64 KiB of text against a limit of 4096 bytes: the file can be created, but its text can't be
    // written in full.
    big["pets"] = std::string(64 * 1024, 'p');

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the file size limit raises SIGXFSZ, which by default ends the process. Ignored,
    // it lets the write call fail with EFBIG instead.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The message is kept and checked later because the limit applies to every file this process
    // writes, including a test report sent to a file.
    std::string what;
    try {
        writeJsonAtomic(file, big);
    } catch (const std::system_error& e) {
        what = e.what();
        EXPECT_EQ(e.code().value(), EFBIG);
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_TRUE(what.starts_with("write " + file + ".tmp.")) << what;
    EXPECT_TRUE(what.ends_with(": File too large")) << what;
    EXPECT_EQ(fileContent(file), R"({"old":true})");
    EXPECT_EQ(siblings(dir.path()), std::vector<std::string>{"stats.json"});
}

TEST(WriteJsonAtomic, InvalidUtf8FailsBeforeTouchingTheDisk) {
    TempDir dir;
    const std::string file = dir / "voice.json";
    writeFile(file, "{}");
    // The type_error comes from turning the value into text, so that step has to be finished
    // before any file is created or replaced.
    EXPECT_THROW(writeJsonAtomic(file, Json{{"name", std::string("\xff")}}), Json::type_error);
    EXPECT_EQ(fileContent(file), "{}");
    EXPECT_FALSE(exists(file + ".tmp"));
}

TEST(WriteJsonAtomic, RoundTripsThroughReadJsonFile) {
    TempDir dir;
    const std::string file = dir / "needs.json";
    // The first number doesn't fit in 32 bits, so it also shows that integers keep their full
    // width on the way to disk and back.
    Json j = {{"lastServedAt", 1774738800123}, {"ratio", 0.5}, {"ids", {"a", "b"}}};
    writeJsonAtomic(file, j);
    JsonFileRead read = readJsonFile(file);
    ASSERT_EQ(read.status, FileReadStatus::ok) << read.error;
    EXPECT_EQ(read.value, j);
    EXPECT_EQ(readInt(read.value, "lastServedAt"), 1774738800123);
    // 0.5 is a real, and readInt gives nothing for it rather than rounding.
    EXPECT_EQ(readInt(read.value, "ratio"), std::nullopt);
}

// --- quarantine -------------------------------------------------------------------

TEST(Quarantine, MovesTheFileAsideAndLogsTheExactLine) {
    TempDir dir;
    const std::string file = dir / "account.json";
    writeFile(file, "garbage");
    LogCapture log;
    quarantine(file, "kibbo.account", "bad schema");
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"kibbo.account: account.json unreadable (bad schema); "
                                       "quarantined as .bad"});
    EXPECT_FALSE(exists(file));
    EXPECT_EQ(fileContent(file + ".bad"), "garbage");
}

TEST(Quarantine, ErrorTextIsLoggedAsGiven) {
    TempDir dir;
    const std::string file = dir / "sync_meta.json";
    writeFile(file, "{");
    LogCapture log;
    quarantine(file, "kibbo.sync", "parse error (line 1); more");
    // The reason has its own parentheses and semicolon; it goes into the line unescaped, so the
    // line can't be split reliably at those signs.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0],
              "kibbo.sync: sync_meta.json unreadable (parse error (line 1); more); "
              "quarantined as .bad");
}

TEST(Quarantine, ReplacesAnOlderBadSibling) {
    TempDir dir;
    const std::string file = dir / "device.json";
    writeFile(file, "newer");
    // There is one ".bad" per file: the latest bad content wins and the older one is lost.
    writeFile(file + ".bad", "older");
    LogCapture log;
    quarantine(file, "kibbo.device", "bad deviceId");
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_FALSE(exists(file));
    EXPECT_EQ(fileContent(file + ".bad"), "newer");
}

TEST(Quarantine, VanishedFileLogsTheFailureAndReturns) {
    TempDir dir;
    const std::string file = dir / "device.json";
    LogCapture log;
    quarantine(file, "kibbo.device", "bad deviceId");
    ASSERT_EQ(log.lines().size(), 2u);
    // The first line says "quarantined" even though the move fails; only a second line tells of
    // the failure. Whoever reads the log needs both, and the caller gets no exception.
    EXPECT_EQ(log.lines()[0],
              "kibbo.device: device.json unreadable (bad deviceId); quarantined as .bad");
    EXPECT_EQ(log.lines()[1], "kibbo.device: quarantine failed (rename " + file + " to " + file +
                                  ".bad: No such file or directory)");
    EXPECT_FALSE(exists(file + ".bad"));
}

TEST(Quarantine, BadSiblingThatCannotBeDeletedLeavesTheFileInPlace) {
    TempDir dir;
    const std::string file = dir / "stats.json";
    writeFile(file, "garbage");
    // A folder with something in it can't be deleted like a file. The old ".bad" is deleted before
    // the rename, so a failure there means that the bad file hasn't moved.
    std::filesystem::create_directories(file + ".bad/keep");
    LogCapture log;
    quarantine(file, "kibbo.stats", "bad schema");
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(
        log.lines()[1].starts_with("kibbo.stats: quarantine failed (delete " + file + ".bad: "))
        << log.lines()[1];
    EXPECT_TRUE(log.lines()[1].ends_with(")"));
    EXPECT_EQ(fileContent(file), "garbage");
}

TEST(Quarantine, UsesOnlyTheLastPathComponentInTheLogLine) {
    TempDir dir;
    const std::string file = dir / "a/b/settings.json";
    std::filesystem::create_directories(dir / "a/b");
    writeFile(file, "x");
    LogCapture log;
    quarantine(file, "kibbo.settings", "e");
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines()[0], "kibbo.settings: settings.json unreadable (e); quarantined as .bad");
}

// --- readTextFile / readJsonFile --------------------------------------------------

TEST(ReadTextFile, ReadsTheWholeFile) {
    TempDir dir;
    const std::string file = dir / "t.txt";
    // Long enough that a reader with a small buffer has to loop, which would show a lost or
    // repeated piece.
    const std::string content(40000, 'z');
    writeFile(file, content);
    TextFileRead read = readTextFile(file);
    EXPECT_EQ(read.status, FileReadStatus::ok);
    EXPECT_EQ(read.text, content);
}

TEST(ReadTextFile, MissingIsNotAFailure) {
    TempDir dir;
    EXPECT_EQ(readTextFile(dir / "none.json").status, FileReadStatus::missing);
    EXPECT_EQ(readJsonFile(dir / "none.json").status, FileReadStatus::missing);
}

// Only a regular file holds a store's content; anything else standing there is bad
// content, and a FIFO or a device is never waited on.
TEST(ReadTextFile, WhatIsNotARegularFileFailsAtOnce) {
    TempDir dir;
    const std::string fifo = dir / "settings.json";
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here: a reader
    // that simply opened it would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // /dev/zero is the opposite case: it opens at once but never ends, so the kind of file has to
    // be checked before the content is read.
    for (const std::string& path : {fifo, dir.path(), std::string("/dev/zero")}) {
        TextFileRead read = readTextFile(path);
        EXPECT_EQ(read.status, FileReadStatus::failed) << path;
        EXPECT_EQ(read.error, path + " is not a regular file");
        EXPECT_EQ(readJsonFile(path).status, FileReadStatus::failed) << path;
    }
}

// A file that cannot be read now may be perfectly good: it is `unreadable`, never
// `failed`, so that nobody quarantines it.
TEST(ReadTextFile, ErrorsOfTheMomentLeaveTheFileUnreadableNotFailed) {
    TempDir dir;
    const std::string file = dir / "settings.json";
    writeFile(file, "{}");
    struct Case {
        std::size_t at;  // open, fstat, read, read, close
        int error;
        const char* text;
    };
    for (const Case& c : {Case{0, EMFILE, "open"}, Case{0, EIO, "open"}, Case{1, EIO, "stat"},
                          Case{2, EIO, "read"}}) {
        test::FileFaults faults;
        faults.arm(c.at, c.error);
        JsonFileRead read = readJsonFile(file);
        EXPECT_EQ(read.status, FileReadStatus::unreadable) << c.text;
        EXPECT_EQ(read.error, std::string(c.text) + " " + file + ": " + std::strerror(c.error));
    }
    writeFile(dir / "plain", "x");
    // A parent that is a plain file gives ENOTDIR, which counts as unreadable, unlike a name that
    // simply isn't there, which is missing.
    EXPECT_EQ(readTextFile(dir / "plain/a.json").status, FileReadStatus::unreadable);
    test::FileFaults faults;
    // Position 2 is the first read call. EINTR says only that a signal came in between, so the
    // read has to be repeated and not reported.
    faults.arm(2, EINTR);
    EXPECT_EQ(readJsonFile(file).status, FileReadStatus::ok) << "an interrupted read goes on";
}

TEST(ReadJsonFile, BadJsonIsAFailureWithTheParseMessage) {
    TempDir dir;
    // An empty file, an unclosed object, a byte that is not UTF-8 inside a string, and a second
    // value after the first. The empty file counts as failed, not as missing.
    for (const char* bad : {"", "{", "{\"a\":\"\xff\"}", "{} {}"}) {
        const std::string file = dir / "bad.json";
        writeFile(file, bad);
        JsonFileRead read = readJsonFile(file);
        EXPECT_EQ(read.status, FileReadStatus::failed) << bad;
        EXPECT_TRUE(read.error.starts_with("parse error")) << read.error;
    }
}

TEST(ReadJsonFile, AnyJsonValueIsRead) {
    TempDir dir;
    const std::string file = dir / "list.json";
    writeFile(file, "[1,2.0]");
    JsonFileRead read = readJsonFile(file);
    ASSERT_EQ(read.status, FileReadStatus::ok);
    EXPECT_EQ(asInt(read.value[0]), 1);
    // 2.0 is whole, but written as a real, so it isn't taken as an integer.
    EXPECT_EQ(asInt(read.value[1]), std::nullopt);
}

}  // namespace
}  // namespace kibbo
