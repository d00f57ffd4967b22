#pragma once

#include "domain/walker.h"  // Facing: the way a walk clip faces

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kibbo {

// Member names are the values written in pet.json; declaration order matters (menus).
enum class Species { dog, cat, other, girl, boy, anime };
enum class PetOrigin { builtin, custom, paid };

std::string_view nameOf(Species species);
std::string_view nameOf(PetOrigin origin);
std::string_view nameOf(Facing facing);
// The member with exactly this name (case-sensitive), or empty.
std::optional<Species> speciesNamed(std::string_view name);
std::optional<PetOrigin> originNamed(std::string_view name);

// A package that breaks a rule of the pet.json format. what() is the one message that
// names the first broken rule; callers log it or treat the package as absent.
class FormatError : public std::runtime_error {
  public:
    explicit FormatError(const std::string& message) : std::runtime_error(message) {}
};

struct PetVoice {
    std::string id;    // matches ^[a-z0-9-]+$
    std::string name;  // display name, never blank

    friend bool operator==(const PetVoice&, const PetVoice&) = default;
};

// One parsed pet package. Holders share it as a PetPtr and never change it. Paths are
// plain strings joined with "/"; nothing is normalised.
struct Pet {
    std::string id;
    std::string name;
    Species species = Species::other;
    PetOrigin origin = PetOrigin::builtin;
    std::string blurb;
    std::string dir;                   // the package folder that was parsed
    std::string cover;                 // bare file name
    std::vector<std::string> actions;  // in file order; always holds "stand"
    Facing walkFacing = Facing::right;
    std::vector<PetVoice> voices;
    std::optional<std::string> card;  // bare file name, or none
    std::vector<std::string> tags;    // at most 3

    std::string coverFile() const;
    std::optional<std::string> cardFile() const;
    // `<dir>/<key>.mp4`, whether or not `key` is one of `actions`.
    std::string actionFile(std::string_view key) const;

    // The cover and every action clip exist as regular files; their content is not read.
    // Anything else at the name (a folder, a FIFO, a device) counts as absent, and so does
    // a symbolic link leading out of the package folder, so that nothing outside the
    // package is ever read as part of it. Reads the disk on every call.
    bool isComplete() const;
    // What isComplete misses: the bare names of the cover and of the clips that are
    // absent, cover first, then in action order.
    std::vector<std::string> missingFiles() const;

    // The recordings `<dir>/voices/<voiceId>/<key>-<digits>.wav`, sorted by path byte by
    // byte (so "-10" comes before "-2"). Empty when the folder is missing, when voiceId is
    // not a voice id, or for files that lead out of the package through a symbolic link.
    std::vector<std::string> voiceLines(std::string_view voiceId, std::string_view key) const;

    friend bool operator==(const Pet&, const Pet&) = default;
};

using PetPtr = std::shared_ptr<const Pet>;

// Parses the whole text of a pet.json; `dir` is recorded as the package folder. Touches
// no file. Throws FormatError on the first broken rule.
Pet parsePet(std::string_view text, std::string dir);

// True when `<dir>/<name>` exists and, if it is a symbolic link, resolves to a place
// inside `dir`. `name` is a bare file name.
bool packageFileExists(const std::string& dir, std::string_view name);

// Looping clips repeat until something else plays: "stand", "walk" and "sleep".
bool isLooping(std::string_view key);
// The display label of an action, or the key itself when it has none.
std::string labelFor(std::string_view key);

// Nothing is left after trimming white space (Unicode's, so a text of ideographic spaces
// is blank too).
bool isBlank(std::string_view s);

// ^[a-z0-9-]+$: pet ids and voice ids.
bool isValidPetId(std::string_view id);

}  // namespace kibbo
