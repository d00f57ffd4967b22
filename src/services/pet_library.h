#pragma once

#include "domain/pet.h"

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kibbo {

// pet.json could not be read as a file of the package (as opposed to FormatError: it was
// read and breaks a rule). what() is one line, e.g. "cannot read pet.json: Permission
// denied".
class PackageReadError : public std::runtime_error {
  public:
    explicit PackageReadError(const std::string& message) : std::runtime_error(message) {}
};

// The largest pet.json that is read. Real ones hold a few hundred bytes.
inline constexpr std::size_t kMaxPetJsonBytes = 1 << 20;

// Reads `<folder>/pet.json` and parses it with `folder` as the package folder. Throws
// PackageReadError when the file cannot be read, is not a regular file, is a symbolic
// link that leads out of the folder or is larger than kMaxPetJsonBytes; FormatError when
// it breaks a rule. Never reads outside the folder and never blocks on a special file.
Pet loadPetPackage(const std::string& folder);

// Finds every valid pet package under the built-in root (read-only, in the application)
// and the custom root (installed by the user). Holds nothing but the two paths; every
// scan reads the disk afresh. Synchronous; for the calling engine's loop thread.
class PetLibrary {
  public:
    PetLibrary(std::string builtinRoot, std::string customRoot);

    const std::string& builtinRoot() const { return _builtinRoot; }
    const std::string& customRoot() const { return _customRoot; }

    // The built-in pets, then the installed ones, each root in folder path order; the
    // first pet of an id hides any later one (so a built-in pet hides a download of the
    // same id). Never fails: a root that cannot be listed gives nothing ("cannot list"
    // under "kibbo.library"), a package that cannot be read or breaks a rule is passed
    // over ("skipping"), a missing root or a folder without pet.json silently.
    std::vector<PetPtr> scan() const;

    // The first pet in `pets` with this id, or null.
    static PetPtr byId(const std::vector<PetPtr>& pets, std::string_view id);

  private:
    // The pets of one root whose origin is one of `origins`; the first origin names the
    // root in the message about a package in the wrong root.
    std::vector<PetPtr> _scanRoot(const std::string& root,
                                  std::span<const PetOrigin> origins) const;
    // The last path component begins with "." (the installer's working folders).
    static bool _isDotFolder(const std::string& folder);

    std::string _builtinRoot;
    std::string _customRoot;
};

}  // namespace kibbo
