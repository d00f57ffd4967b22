// kibbo-pet validate FOLDER...   parse each package as the application would
// kibbo-pet list                 the pets the application finds on this machine
//
// Every message about a package is the application's own, so what a pet maker reads
// here is what the application logs when it passes the package over.

#include "domain/pet.h"
#include "services/app_paths.h"
#include "services/pet_library.h"

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace kibbo;

// Exit status for a run that was understood but failed; it differs from kUsage, so a script can
// tell a bad package from a bad command line.
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Writes by length rather than as a C string, so a zero byte inside a message would not cut the
// line short.
void printLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

// The text goes to stderr, which keeps stdout for results. Returning the status lets main end with
// one statement.
int usage() {
    std::fputs(
        "usage: kibbo-pet validate FOLDER...\n"
        "       kibbo-pet list\n"
        "\n"
        "validate  for each package folder prints \"ok <id> complete\",\n"
        "          \"ok <id> incomplete: <missing files>\" or \"error: <message>\";\n"
        "          exits 1 when any folder has an error.\n"
        "list      prints the pets found in the built-in and installed pet folders:\n"
        "          id, origin, species, complete or incomplete, folder (tab-separated).\n",
        stderr);
    return kUsage;
}

// Turns a loading exception into an "error:" line. `failed` is set on an error and not cleared on
// success, so one flag can be shared across a whole run.
std::string validateOne(const std::string& folder, bool& failed) {
    try {
        Pet pet = loadPetPackage(folder);
        std::vector<std::string> missing = pet.missingFiles();
        if (missing.empty()) {
            return "ok " + pet.id + " complete";
        }
        // Missing files are reported but still count as "ok": `failed` stays untouched and the
        // exit status is not affected.
        std::string line = "ok " + pet.id + " incomplete: ";
        for (std::size_t i = 0; i < missing.size(); ++i) {
            // The separator goes before every name but the first, so files a and b give "a, b"
            // with nothing trailing.
            line += (i == 0 ? "" : ", ") + missing[i];
        }
        return line;
    } catch (const std::exception& e) {
        failed = true;
        return std::string("error: ") + e.what();
    }
}

int validate(const std::vector<std::string>& folders) {
    bool failed = false;
    for (const std::string& folder : folders) {
        // A bad folder does not stop the loop; the folders after it are still checked and printed.
        printLine(validateOne(folder, failed));
    }
    return failed ? kFailed : 0;
}

int list() {
    try {
        PetLibrary library(builtinPetsRoot(), customPetsRoot(appDataRoot()));
        for (const PetPtr& pet : library.scan()) {
            printLine(pet->id + "\t" + std::string(nameOf(pet->origin)) + "\t" +
                      std::string(nameOf(pet->species)) + "\t" +
                      (pet->isComplete() ? "complete" : "incomplete") + "\t" + pet->dir);
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return kFailed;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "validate") {
        // Drops the command word: "validate a b" passes on a and b. The size check above
        // guarantees at least one folder.
        return validate({args.begin() + 1, args.end()});
    }
    // The count must match exactly, so "list" with an extra argument ends in the usage text.
    if (args.size() == 1 && args[0] == "list") {
        return list();
    }
    return usage();
}
