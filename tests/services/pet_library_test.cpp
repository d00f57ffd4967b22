/*
 * Checks how PetLibrary turns two package roots, builtin and custom, into one list of pets, and
 * how loadPetPackage reads a single pet.json. The scan tests build small package folders, scan
 * them, and compare id, folder and log lines in exact order, since order decides which of two pets
 * with the same id is kept. The reading tests go below the scan and call the loader directly,
 * where a refusal is an exception whose text the scan would put in its log line.
 */
#include "services/pet_library.h"

#include "core/log.h"
#include "core/temp_dir.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kibbo {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::writeFile;
using Lines = std::vector<std::string>;

// The least the parser accepts for a pet with one action. The id and origin are pasted in without
// escaping, so they must hold no quotes or backslashes. The cover and clip it implies are not
// created by these tests: a scan accepts a folder on its pet.json alone.
std::string petJson(const std::string& id, const std::string& origin) {
    return R"({"schema":1,"id":")" + id + R"(","name":"N","species":"cat","origin":")" + origin +
           R"(","cover":"cover.png","actions":["stand"]})";
}

class PetLibraryScan : public testing::Test {
  protected:
    // A package folder under `root` holding only `text` as its pet.json.
    std::string package(const std::string& root, const std::string& name, const std::string& text) {
        std::string folder = root + "/" + name;
        fs::create_directories(folder);
        writeFile(folder + "/pet.json", text);
        return folder;
    }

    // The part of a pet the scan tests compare. The output operator makes a failed comparison
    // print as "cat-a in <folder>" instead of raw bytes.
    struct Found {
        std::string id;
        std::string dir;
        friend bool operator==(const Found&, const Found&) = default;
        friend std::ostream& operator<<(std::ostream& out, const Found& f) {
            return out << f.id << " in " << f.dir;
        }
    };
    std::vector<Found> scan() const {
        std::vector<Found> found;
        for (const PetPtr& pet : _library.scan()) {
            found.push_back({pet->id, pet->dir});
        }
        return found;
    }
    Lines logged() const { return _log.linesOf("kibbo.library"); }

    // The roots are only paths at this point; package() creates them when a test needs them, which
    // is how the missing-root test gets by without any setup. _temp must come first because both
    // paths are built from it.
    TempDir _temp;
    std::string _builtin = _temp / "app/assets/pets";
    std::string _custom = _temp / "data/pets";
    PetLibrary _library{_builtin, _custom};
    LogCapture _log;
};

// Folders are created in reverse order so that creation order cannot pass for path order. The key
// is the folder, not the id: under the custom root "a" holds custom-1 and "z" holds paid-1, so
// custom-1 comes first.
TEST_F(PetLibraryScan, BuiltinPetsComeFirstThenInstalledOnesEachInPathOrder) {
    std::string b2 = package(_builtin, "b2", petJson("cat-b", "builtin"));
    std::string b1 = package(_builtin, "b1", petJson("cat-a", "builtin"));
    std::string c2 = package(_custom, "z", petJson("paid-1", "paid"));
    std::string c1 = package(_custom, "a", petJson("custom-1", "custom"));
    EXPECT_EQ(scan(),
              (std::vector<Found>{{"cat-a", b1}, {"cat-b", b2}, {"custom-1", c1}, {"paid-1", c2}}));
    EXPECT_EQ(logged(), Lines{});
}

// The builtin root is read first and the first pet of an id is kept, so the installed copy is
// dropped.
TEST_F(PetLibraryScan, BuiltinPetHidesAnInstalledOneWithTheSameId) {
    std::string builtin = package(_builtin, "mochi", petJson("mochi", "builtin"));
    package(_custom, "mochi", petJson("mochi", "paid"));
    EXPECT_EQ(scan(), (std::vector<Found>{{"mochi", builtin}}));
}

// "b" is written before "a", yet "a" wins: path order settles duplicates, which keeps the result
// the same from one run to the next.
TEST_F(PetLibraryScan, WithinOneRootTheFolderThatSortsFirstWins) {
    package(_custom, "b", petJson("twin", "custom"));
    std::string first = package(_custom, "a", petJson("twin", "custom"));
    EXPECT_EQ(scan(), (std::vector<Found>{{"twin", first}}));
}

// The installer keeps its working folders under names like these in the same root. The first one
// holds a valid pet.json and would add a pet if read; the second holds broken text and would add a
// log line.
TEST_F(PetLibraryScan, DotFoldersAreNeverParsed) {
    package(_custom, ".downloading", petJson("half", "custom"));
    package(_custom, ".old-x", "not json");
    EXPECT_EQ(scan(), std::vector<Found>{});
    EXPECT_EQ(logged(), Lines{});
}

TEST_F(PetLibraryScan, PackageInTheWrongRootIsSkippedWithItsOrigin) {
    std::string builtinInCustom = package(_custom, "a", petJson("a", "builtin"));
    std::string customInBuiltin = package(_builtin, "b", petJson("b", "custom"));
    std::string paid = package(_custom, "c", petJson("c", "paid"));
    EXPECT_EQ(scan(), (std::vector<Found>{{"c", paid}}));
    // The line about the builtin root comes first although its package was created second, because
    // that root is scanned first. The custom root takes both custom and paid pets.
    EXPECT_EQ(logged(), (Lines{"kibbo.library: skipping " + customInBuiltin +
                                   ": origin custom under the builtin root",
                               "kibbo.library: skipping " + builtinInCustom +
                                   ": origin builtin under the custom root"}));
}

TEST_F(PetLibraryScan, InvalidPackageIsSkippedWithTheParsersMessage) {
    std::string bad = package(_custom, "a", R"({"schema":2})");
    std::string good = package(_custom, "b", petJson("b", "custom"));
    // One bad package costs only itself: the scan goes on to the next folder.
    EXPECT_EQ(scan(), (std::vector<Found>{{"b", good}}));
    EXPECT_EQ(logged(), (Lines{"kibbo.library: skipping " + bad + ": pet.json schema must be 1"}));
}

TEST_F(PetLibraryScan, MissingRootsGiveNothingAndNoLogLine) {
    EXPECT_EQ(scan(), std::vector<Found>{});
    EXPECT_EQ(logged(), Lines{});
}

TEST_F(PetLibraryScan, RootThatCannotBeListedGivesNothingFromIt) {
    // The parent folder has to exist before a plain file can be written where the builtin root
    // should be. Unlike a missing root, this one is logged, and the custom root is still scanned.
    fs::create_directories(_temp / "app/assets");
    writeFile(_builtin, "a file, not a folder");
    std::string good = package(_custom, "b", petJson("b", "custom"));
    EXPECT_EQ(scan(), (std::vector<Found>{{"b", good}}));
    EXPECT_EQ(logged(), (Lines{"kibbo.library: cannot list " + _builtin + ": Not a directory"}));
}

TEST_F(PetLibraryScan, FilesLinksAndFoldersWithoutPetJsonArePassedOverSilently) {
    fs::create_directories(_custom + "/empty");
    writeFile(_custom + "/pet.json", petJson("loose", "custom"));
    fs::create_symlink(_temp / "nowhere", _custom + "/dangling");
    // A relative link target is resolved from the link's own folder, so this link points at itself
    // and cannot be resolved. Like the dangling one, it must be passed over without an exception
    // or a log line.
    fs::create_symlink("looping", _custom + "/looping");
    EXPECT_EQ(scan(), std::vector<Found>{});
    EXPECT_EQ(logged(), Lines{});
}

TEST_F(PetLibraryScan, LinkedPackageFolderIsScanned) {
    std::string real = package(_temp / "elsewhere", "dev", petJson("dev", "custom"));
    fs::create_directories(_custom);
    fs::create_directory_symlink(real, _custom + "/dev");
    // The pet's folder is the path through the link, not the resolved target elsewhere.
    EXPECT_EQ(scan(), (std::vector<Found>{{"dev", _custom + "/dev"}}));
}

// Both scans go through the same library object, so a result cached by the first would miss the
// new folder.
TEST_F(PetLibraryScan, ScanReadsTheDiskEveryTime) {
    EXPECT_EQ(scan(), std::vector<Found>{});
    std::string added = package(_custom, "a", petJson("a", "custom"));
    EXPECT_EQ(scan(), (std::vector<Found>{{"a", added}}));
}

TEST_F(PetLibraryScan, ByIdFindsTheFirstPetOfTheId) {
    package(_builtin, "a", petJson("a", "builtin"));
    package(_custom, "b", petJson("b", "custom"));
    std::vector<PetPtr> pets = _library.scan();
    ASSERT_EQ(pets.size(), 2U);
    // Builtin pets come first, so "b" is at index 1. The result is the same pointer as in the
    // list; an id that is not there gives null.
    EXPECT_EQ(PetLibrary::byId(pets, "b"), pets[1]);
    EXPECT_EQ(PetLibrary::byId(pets, "c"), nullptr);
}

// What loadPetPackage refuses before the parser sees anything.
class PetJsonRead : public testing::Test {
  protected:
    // Runs after the members are initialised, so _folder is already set. Tests here start with an
    // empty package folder.
    PetJsonRead() { fs::create_directories(_folder); }

    // Turns a refusal into its text so that it can be compared in one line; "(loaded)" stands for
    // no exception and makes an unexpected success readable.
    std::string loadError() {
        try {
            loadPetPackage(_folder);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(loaded)";
    }

    TempDir _temp;
    std::string _folder = _temp / "pets/p";
};

TEST_F(PetJsonRead, MissingFile) {
    EXPECT_EQ(loadError(), "cannot read pet.json: No such file or directory");
}

TEST_F(PetJsonRead, LinkOutOfThePackageIsRefused) {
    // The target is a valid package description, so only its place outside the folder can be the
    // reason for the refusal.
    writeFile(_temp / "secret.json", petJson("p", "custom"));
    fs::create_symlink(_temp / "secret.json", _folder + "/pet.json");
    EXPECT_EQ(loadError(), "pet.json leads outside the package folder");
}

TEST_F(PetJsonRead, LinkWithinThePackageIsFollowed) {
    writeFile(_folder + "/real.json", petJson("p", "custom"));
    fs::create_symlink("real.json", _folder + "/pet.json");
    EXPECT_EQ(loadPetPackage(_folder).id, "p");
}

TEST_F(PetJsonRead, FifoIsRefusedWithoutBlocking) {
    // A plain blocking open of a FIFO for reading waits until a writer appears, and none does
    // here, so a loader that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo((_folder + "/pet.json").c_str(), 0600), 0);
    EXPECT_EQ(loadError(), "pet.json is not a regular file");
}

TEST_F(PetJsonRead, FolderIsRefused) {
    fs::create_directory(_folder + "/pet.json");
    EXPECT_EQ(loadError(), "pet.json is not a regular file");
}

TEST_F(PetJsonRead, HugeFileIsRefused) {
    // One byte over the limit: 1048577 spaces against 1048576. The size message, not a JSON error,
    // shows that the check comes before parsing.
    writeFile(_folder + "/pet.json", std::string(kMaxPetJsonBytes + 1, ' '));
    EXPECT_EQ(loadError(), "pet.json is larger than 1048576 bytes");
}

TEST_F(PetJsonRead, InvalidUtf8IsNotJson) {
    // The bytes C0 AF are never valid in UTF-8. Only the start of the message is compared, as the
    // rest is the JSON parser's own wording.
    writeFile(_folder + "/pet.json", "{\"schema\":1,\"id\":\"\xc0\xaf\"}");
    EXPECT_TRUE(loadError().starts_with("pet.json is not JSON: ")) << loadError();
}

TEST_F(PetJsonRead, ParsedWithItsFolder) {
    writeFile(_folder + "/pet.json", petJson("p", "paid"));
    Pet pet = loadPetPackage(_folder);
    EXPECT_EQ(pet.dir, _folder);
    EXPECT_EQ(pet.origin, PetOrigin::paid);
}

}  // namespace
}  // namespace kibbo
