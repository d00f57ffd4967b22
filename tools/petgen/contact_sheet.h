#pragma once
// docs/pets.png: every action of every built-in pet, decoded from its clip, keyed and laid
// on a checkerboard, so a reader sees the characters as the application will show them.

#include <QString>
#include <vector>

#include "characters.h"

namespace petgen {

// Reads the clips from `petsDir`/<id>/ and writes the sheet to `path`. Returns an empty
// string on success, else what failed.
QString writeContactSheet(const std::vector<PetSpec>& pets, const QString& petsDir,
                          const QString& path);

}  // namespace petgen
