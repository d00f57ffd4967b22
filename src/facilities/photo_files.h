#pragma once

// The photos of a custom order: chosen by the user in the platform's open-file dialog,
// then turned into upright JPEGs of bounded size off the loop thread.

#include "core/async/future.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace kibbo {

// One file chosen in the dialog: the last component of its path and its whole content.
struct PickedFile {
    std::string name;
    std::string bytes;
    friend bool operator==(const PickedFile&, const PickedFile&) = default;
};

class PhotoPicker {
  public:
    virtual ~PhotoPicker() = default;
    // The files the user chose (JPEG and PNG offered), in the dialog's order; cancelling
    // gives none. Fails when a chosen file cannot be read. Loop thread only.
    virtual Future<std::vector<PickedFile>> pickPhotos() = 0;
};

// A photo that could not be decoded, oriented, shrunk or encoded.
class PhotoPrepError : public std::runtime_error {
  public:
    PhotoPrepError() : std::runtime_error("PhotoPrepError") {}
};

class PhotoPreparer {
  public:
    virtual ~PhotoPreparer() = default;
    // The photo upright, at most 2048 pixels on its longer side, as a JPEG; fails with
    // PhotoPrepError. The work runs off the loop thread; completes on the loop.
    virtual Future<std::string> prepare(std::string bytes) = 0;
};

}  // namespace kibbo
