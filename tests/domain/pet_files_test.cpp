/*
 * Checks which files a pet package has and which voice lines it offers, against real folders in a
 * temporary directory. The fixture fills in a Pet by hand, without parsing a pet.json, and the
 * tests then create, remove or link files before asking. The first group covers the cover and the
 * clips through isComplete and missingFiles, the second the file names that voiceLines returns.
 * Links run through both: what they resolve to must lie inside the package.
 */
#include "domain/pet.h"

#include "core/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kibbo {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::writeFile;

// The pet names a card, but no helper creates it, so each test that expects a complete package
// also shows that a missing card does no harm.
class PetFiles : public testing::Test {
  protected:
    PetFiles() {
        fs::create_directories(_package);
        _pet.dir = _package;
        _pet.cover = "cover.png";
        _pet.actions = {"stand", "walk"};
        _pet.card = "card.png";
    }

    // Creates the parent folders first, so a name may hold a path such as
    // "voices/warm/feed-1.wav".
    void add(const std::string& name) {
        fs::create_directories(fs::path(_package + "/" + name).parent_path());
        writeFile(_package + "/" + name, "x");
    }
    void addAll() {
        add("cover.png");
        add("stand.mp4");
        add("walk.mp4");
    }

    // Must stay above _package, whose initialiser uses it: members are initialised in the order of
    // their declaration.
    TempDir _temp;
    std::string _package = _temp / "pets/shiba";
    Pet _pet;
};

TEST_F(PetFiles, CompleteWithCoverAndEveryClipAndNoCard) {
    addAll();
    EXPECT_TRUE(_pet.isComplete());
}

TEST_F(PetFiles, IncompleteWithoutOneClip) {
    add("cover.png");
    add("stand.mp4");
    EXPECT_FALSE(_pet.isComplete());
}

TEST_F(PetFiles, MissingFilesNameCoverThenClipsInActionOrder) {
    add("walk.mp4");
    // The order is the cover first, then the clips as listed in _pet.actions, whatever is found on
    // disk.
    EXPECT_EQ(_pet.missingFiles(), (std::vector<std::string>{"cover.png", "stand.mp4"}));
    addAll();
    EXPECT_TRUE(_pet.missingFiles().empty());
}

TEST_F(PetFiles, IncompleteWithoutCover) {
    add("stand.mp4");
    add("walk.mp4");
    EXPECT_FALSE(_pet.isComplete());
}

TEST_F(PetFiles, IncompleteWhenTheFolderIsGone) {
    addAll();
    fs::remove_all(_package);
    EXPECT_FALSE(_pet.isComplete());
}

TEST_F(PetFiles, ClipLinkedFromOutsideThePackageCountsAsAbsent) {
    addAll();
    // The target exists and is a regular file, so only its place outside the package can make the
    // clip count as absent.
    writeFile(_temp / "elsewhere.mp4", "x");
    fs::remove(_package + "/walk.mp4");
    fs::create_symlink(_temp / "elsewhere.mp4", _package + "/walk.mp4");
    EXPECT_FALSE(_pet.isComplete());
}

TEST_F(PetFiles, ClipLinkedWithinThePackageCounts) {
    addAll();
    fs::remove(_package + "/walk.mp4");
    // A relative link target is resolved from the folder of the link, so this points to the clip
    // beside it.
    fs::create_symlink("stand.mp4", _package + "/walk.mp4");
    EXPECT_TRUE(_pet.isComplete());
}

// Only a regular file (or a link inside the package to one) is a cover or a clip.
TEST_F(PetFiles, WhatIsNotARegularFileAtAFileNameCountsAsAbsent) {
    // One way to occupy a file name with something else; plant gets the full path after the
    // regular file there has been removed.
    struct Case {
        const char* name;
        const char* file;
        std::function<void(const std::string&)> plant;
    };
    const Case cases[] = {
        {"folder as cover", "cover.png", [](const std::string& at) { fs::create_directory(at); }},
        {"folder as clip", "walk.mp4", [](const std::string& at) { fs::create_directory(at); }},
        {"fifo as clip", "walk.mp4",
         [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        {"link to a folder inside", "walk.mp4",
         [this](const std::string& at) {
             // The folder lies inside the package, so the link is turned down for leading to a
             // folder and not for leading outside.
             fs::create_directory(_package + "/voices");
             fs::create_symlink("voices", at);
         }},
        {"dangling link", "walk.mp4",
         [](const std::string& at) { fs::create_symlink("nothing.mp4", at); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts from an empty package, since a former plant may leave a folder, a fifo
        // or a link behind that addAll does not clear.
        fs::remove_all(_package);
        addAll();
        const std::string at = _package + "/" + c.file;
        fs::remove(at);
        c.plant(at);
        EXPECT_FALSE(_pet.isComplete());
        // Only the planted name may be reported; the other files are still in place.
        EXPECT_EQ(_pet.missingFiles(), std::vector<std::string>{c.file});
    }
}

// The clip link resolves to a path under the real package folder, not under "linked". Comparing it
// with the unresolved _pet.dir would wrongly put it outside.
TEST_F(PetFiles, PackageFolderThatIsALinkIsItsOwnInside) {
    addAll();
    std::string linked = _temp / "linked";
    fs::create_directory_symlink(_package, linked);
    fs::remove(_package + "/walk.mp4");
    fs::create_symlink("stand.mp4", _package + "/walk.mp4");
    _pet.dir = linked;
    EXPECT_TRUE(_pet.isComplete());
}

// Numbers in the names are not compared as numbers: after "feed-1" the "." sorts before "0", so 1
// comes before 10, and 10 before 2.
TEST_F(PetFiles, VoiceLinesSortByPathByteByByte) {
    for (const char* name : {"feed-2.wav", "feed-10.wav", "feed-1.wav", "play-1.wav"}) {
        add(std::string("voices/warm/") + name);
    }
    std::string folder = _package + "/voices/warm/";
    EXPECT_EQ(_pet.voiceLines("warm", "feed"),
              (std::vector<std::string>{folder + "feed-1.wav", folder + "feed-10.wav",
                                        folder + "feed-2.wav"}));
}

// A line is the key, one hyphen, ASCII digits and a lower-case ".wav", with nothing before or
// after. The last name has a digit from outside ASCII.
TEST_F(PetFiles, VoiceLineNamesMustMatchExactly) {
    for (const char* name : {"feed-.wav", "feed-1.WAV", "feed-1.wav.bak", "feed-1a.wav",
                             "xfeed-1.wav", "feed1.wav", "feed-1-2.wav", "feed-\xd9\xa3.wav"}) {
        add(std::string("voices/warm/") + name);
    }
    EXPECT_TRUE(_pet.voiceLines("warm", "feed").empty());
}

// Used as a regular expression, "a.b" would also match "axb-1.wav", and "a+" would not match
// "a+-1.wav".
TEST_F(PetFiles, VoiceKeyIsTakenLiterally) {
    add("voices/warm/a.b-1.wav");
    add("voices/warm/axb-1.wav");
    add("voices/warm/a+-1.wav");
    EXPECT_EQ(_pet.voiceLines("warm", "a.b"),
              (std::vector<std::string>{_package + "/voices/warm/a.b-1.wav"}));
    EXPECT_EQ(_pet.voiceLines("warm", "a+"),
              (std::vector<std::string>{_package + "/voices/warm/a+-1.wav"}));
}

TEST_F(PetFiles, VoiceSubFoldersArePassedOver) {
    // Since add creates parent folders, "feed-1.wav" becomes a folder with a perfect line name,
    // which must still be skipped.
    add("voices/warm/feed-1.wav/inner.wav");
    add("voices/warm/feed-2.wav");
    EXPECT_EQ(_pet.voiceLines("warm", "feed"),
              (std::vector<std::string>{_package + "/voices/warm/feed-2.wav"}));
}

TEST_F(PetFiles, MissingVoiceFolderHasNoLines) {
    EXPECT_TRUE(_pet.voiceLines("warm", "feed").empty());
}

// Joined to the voices folder as they are, ".." would lead to the feed-1.wav in the package itself
// and "../voices/warm" to the real voice folder. Both files exist, so the empty results come from
// refusing the id.
TEST_F(PetFiles, VoiceIdThatIsNoIdNamesNoFolder) {
    add("voices/warm/feed-1.wav");
    add("feed-1.wav");
    EXPECT_TRUE(_pet.voiceLines("..", "feed").empty());
    EXPECT_TRUE(_pet.voiceLines("../voices/warm", "feed").empty());
    EXPECT_TRUE(_pet.voiceLines("", "feed").empty());
}

TEST_F(PetFiles, VoiceLinesLinkedFromOutsideArePassedOver) {
    add("voices/warm/feed-1.wav");
    writeFile(_temp / "secret.wav", "x");
    fs::create_symlink(_temp / "secret.wav", _package + "/voices/warm/feed-2.wav");
    fs::create_symlink("feed-1.wav", _package + "/voices/warm/feed-3.wav");
    std::string folder = _package + "/voices/warm/";
    // An inner link is listed under its own name, feed-3.wav, not under that of its target.
    EXPECT_EQ(_pet.voiceLines("warm", "feed"),
              (std::vector<std::string>{folder + "feed-1.wav", folder + "feed-3.wav"}));
}

// The line file itself is regular here; the link sits one level up, so the folder must be checked
// as well.
TEST_F(PetFiles, VoiceFolderLinkedFromOutsideHasNoLines) {
    fs::create_directories(_temp / "outside");
    writeFile(_temp / "outside/feed-1.wav", "x");
    fs::create_directories(_package + "/voices");
    fs::create_directory_symlink(_temp / "outside", _package + "/voices/warm");
    EXPECT_TRUE(_pet.voiceLines("warm", "feed").empty());
}

}  // namespace
}  // namespace kibbo
