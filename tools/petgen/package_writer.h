#pragma once
// Writes one complete pet package: pet.json, a clip per action, cover, card and voices.

#include <QString>

#include "characters.h"
#include "clip_encoder.h"

namespace petgen {

// Writes `pet` into `packageDir` (created when missing; files of the package replaced).
// Returns an empty string on success, else what failed.
QString writePackage(const PetSpec& pet, const QString& packageDir, const EncodeSettings& video);

// A cover: the character at rest on a transparent square of `edge`, framed tightly.
QImage renderCover(const PetSpec& pet, int edge);

// A card picture: the character on a soft backdrop, 1.15 times as wide as high.
QImage renderCard(const PetSpec& pet, int height);

}  // namespace petgen
