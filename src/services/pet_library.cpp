/*
 * Reads pet packages from disk and builds the list of pets from two roots. scan runs _scanRoot on
 * the built-in root and then on the custom one; _scanRoot lists the sub-folders, loads each
 * pet.json through loadPetPackage, and logs and skips a package that cannot be used, so the others
 * still appear. The file is read under a size limit before it is parsed. The library stores only
 * the two root paths, so every scan reads the disk again.
 */
#include "services/pet_library.h"

#include "core/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace fs = std::filesystem;

namespace kibbo {
namespace {

constexpr std::string_view kLogName = "kibbo.library";
constexpr std::array<PetOrigin, 1> kBuiltinOrigins = {PetOrigin::builtin};
// The custom root holds two kinds of pets. The first entry of each array also names the root in
// the error for a wrong origin.
constexpr std::array<PetOrigin, 2> kCustomOrigins = {PetOrigin::custom, PetOrigin::paid};

[[noreturn]] void failRead(const std::string& why) {
    throw PackageReadError("cannot read pet.json: " + why);
}

// Owns a descriptor so that each throw in readPetJson still closes it. It cannot be copied,
// because two owners would close the same number twice. A negative value is allowed and means
// nothing to close.
class Fd {
  public:
    explicit Fd(int fd) : _fd(fd) {}
    ~Fd() {
        if (_fd >= 0) {
            ::close(_fd);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return _fd; }

  private:
    int _fd;
};

std::string readPetJson(const std::string& folder) {
    const std::string path = folder + "/pet.json";
    std::error_code ec;
    // A link inside the package is followed; one that leads elsewhere is refused before
    // anything is opened.
    if (fs::is_symlink(fs::symlink_status(path, ec)) && fs::exists(path, ec) &&
        !packageFileExists(folder, "pet.json")) {
        throw PackageReadError("pet.json leads outside the package folder");
    }
    // Non-blocking so that a FIFO cannot stall the scan; it is refused just below.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        failRead(std::strerror(errno));
    }
    struct stat info {};
    // Asks about the opened descriptor, not the path, so the file that is checked is the file that
    // is read even if the path is replaced meanwhile.
    if (::fstat(fd.get(), &info) != 0) {
        failRead(std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        throw PackageReadError("pet.json is not a regular file");
    }
    const std::string tooLarge =
        "pet.json is larger than " + std::to_string(kMaxPetJsonBytes) + " bytes";
    if (static_cast<std::size_t>(info.st_size) > kMaxPetJsonBytes) {
        throw PackageReadError(tooLarge);
    }
    std::string text;
    char buffer[16 * 1024];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        // A signal interrupted the read before any data came; this is not an error, so it is tried
        // again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            failRead(std::strerror(errno));
        }
        if (n == 0) {
            break;
        }
        // The file may grow while it is read.
        if (text.size() + static_cast<std::size_t>(n) > kMaxPetJsonBytes) {
            throw PackageReadError(tooLarge);
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// The sub-folders of `root` that are not dot folders, sorted by path byte by byte.
// Throws std::system_error when the root cannot be listed.
std::vector<std::string> packageFolders(const std::string& root) {
    std::vector<std::string> folders;
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    // increment reports an error through ec and ends the loop; the check below then throws, so a
    // partial listing is never returned as if it were whole.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // An entry that cannot be looked at (a dangling or looping link) is no folder.
        std::error_code entryError;
        if (it->is_directory(entryError)) {
            folders.push_back(root + "/" + it->path().filename().string());
        }
    }
    if (ec) {
        throw std::system_error(ec);
    }
    // The file system gives no fixed order. Sorting makes the result repeatable, and with it which
    // of two packages with the same id is found first.
    std::sort(folders.begin(), folders.end());
    return folders;
}

}  // namespace

Pet loadPetPackage(const std::string& folder) {
    return parsePet(readPetJson(folder), folder);
}

PetLibrary::PetLibrary(std::string builtinRoot, std::string customRoot)
    : _builtinRoot(std::move(builtinRoot)), _customRoot(std::move(customRoot)) {}

std::vector<PetPtr> PetLibrary::scan() const {
    std::vector<PetPtr> pets;
    std::unordered_set<std::string> seen;
    for (auto&& found :
         {_scanRoot(_builtinRoot, kBuiltinOrigins), _scanRoot(_customRoot, kCustomOrigins)}) {
        for (const PetPtr& pet : found) {
            // The first pet with an id wins. A built-in pet hides a custom one with the same id,
            // and if folders "a" and "b" of one root both hold id "x", the pet in "a" is kept.
            if (seen.insert(pet->id).second) {
                pets.push_back(pet);
            }
        }
    }
    return pets;
}

// Gives null for an unknown id. The result shares ownership, so it stays valid after the list is
// gone.
PetPtr PetLibrary::byId(const std::vector<PetPtr>& pets, std::string_view id) {
    auto it = std::find_if(pets.begin(), pets.end(), [&](const PetPtr& p) { return p->id == id; });
    return it == pets.end() ? nullptr : *it;
}

std::vector<PetPtr> PetLibrary::_scanRoot(const std::string& root,
                                          std::span<const PetOrigin> origins) const {
    std::error_code ec;
    // Only a root that is really absent is silent; one that cannot even be looked at is
    // logged by the listing below.
    if (!fs::exists(root, ec) && !ec) {
        return {};
    }
    std::vector<std::string> folders;
    try {
        folders = packageFolders(root);
    } catch (const std::system_error& e) {
        logLine(kLogName, "cannot list " + root + ": " + e.code().message());
        return {};
    }
    std::vector<PetPtr> pets;
    for (const std::string& folder : folders) {
        // Folders without a pet.json are passed over without a log line. exists follows links, so
        // a dangling pet.json link is passed over too.
        if (_isDotFolder(folder) || !fs::exists(folder + "/pet.json", ec)) {
            continue;
        }
        try {
            Pet pet = loadPetPackage(folder);
            // The folder's place must agree with what the package claims: one that calls itself
            // paid is refused under the built-in root.
            if (std::find(origins.begin(), origins.end(), pet.origin) == origins.end()) {
                throw FormatError("origin " + std::string(nameOf(pet.origin)) + " under the " +
                                  std::string(nameOf(origins.front())) + " root");
            }
            pets.push_back(std::make_shared<const Pet>(std::move(pet)));
        } catch (const std::runtime_error& e) {
            logLine(kLogName, "skipping " + folder + ": " + e.what());
        }
    }
    return pets;
}

// Looks at the last path component only, so a dot folder higher up does not matter:
// "/pets/.downloading" gives true and "/.data/pets/cat" gives false.
bool PetLibrary::_isDotFolder(const std::string& folder) {
    std::size_t slash = folder.rfind('/');
    std::string_view last =
        std::string_view(folder).substr(slash == std::string::npos ? 0 : slash + 1);
    return last.starts_with('.');
}

}  // namespace kibbo
