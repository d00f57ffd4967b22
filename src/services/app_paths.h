#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace kibbo {

// A call made when the program's state does not allow it (Dart's StateError), such as
// asking for the data folder without HOME.
class StateError : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

// The data folders. Paths are plain strings joined with "/", never normalised;
// no function here creates a folder (each writer creates what it needs).

// HOME + "/Library/Application Support/com.kibbo/kibbo". Fails with
// StateError("HOME is not set") when HOME is absent or empty.
std::string appDataRoot();

// dataFolder + "/pets": installed custom and catalog pets.
std::string customPetsRoot(std::string_view dataFolder);

// dataFolder + "/matte-cache/v1": prepared matte cache files.
std::string matteCacheRoot(std::string_view dataFolder);

// The built-in pets folder for the running executable (/proc/self/exe), by
// builtinPetsRootFor. Fails with StateError only if the executable's path cannot be
// read.
std::string builtinPetsRoot();

// The name of the asset folder inside a macOS-style bundle's
// Contents/Frameworks/App.framework/Resources (the packaging's choice).
inline constexpr std::string_view kBundleAssetFolder = "kibbo";

// The rule of builtinPetsRoot for an absolute executable path:
// - inside a bundle (the executable's folder ends in "/Contents/MacOS"): that folder
//   cut at its last "/" (".../Contents") + "/Frameworks/App.framework/Resources/" +
//   kBundleAssetFolder + "/assets/pets";
// - otherwise: the executable's folder + "/../share/kibbo/assets/pets" (the build
//   tree and the installed tree both lay assets out so).
std::string builtinPetsRootFor(std::string_view executablePath);

}  // namespace kibbo
