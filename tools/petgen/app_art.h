#pragma once
// The application's own pictures: tray icon, logo tile and the discover banners.

#include <QImage>
#include <vector>

#include "characters.h"

namespace petgen {

// A cat head for the status bar, `edge` pixels square (18, and 36 for 2x screens).
QImage renderTrayIcon(int edge);

// The app's logo: the ragdoll peeking up from an orange tile with round corners.
QImage renderLogoTile(const std::vector<PetSpec>& pets, int edge);

// Banner pictures, 268 points high drawn at 2x. The right part holds the art; the page
// washes the left part out under its text.
QImage renderPetsBanner(const std::vector<PetSpec>& pets, int width, int height);
QImage renderPeopleBanner(const std::vector<PetSpec>& pets, int width, int height);

}  // namespace petgen
