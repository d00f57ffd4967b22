#pragma once
// Voice lines of the built-in pets, spoken by espeak-ng and tidied by sox.

#include <QString>
#include <vector>

#include "characters.h"

namespace petgen {

// Fills in each pet's voices and their lines.
void attachVoices(std::vector<PetSpec>& pets);

// Writes voices/<voice id>/<action>-<n>.wav under `packageDir`. Returns false, with a
// message on stderr, when a tool is missing or fails.
bool writeVoices(const PetSpec& pet, const QString& packageDir);

}  // namespace petgen
