#pragma once

// The open-file dialog of the custom-order form.

#include "facilities/photo_files.h"

#include <vector>

namespace kibbo {

// Shows the platform's open-file dialog for several files of the type group "图片"
// (*.jpg *.jpeg *.png) and reads each chosen file whole. Cancelling gives none; throws
// std::runtime_error when a chosen file cannot be read. GUI thread; runs the dialog's
// own event loop.
std::vector<PickedFile> pickPhotosFromDisk();

// The dialog in a later turn of the loop, so it never runs inside its caller.
class QtPhotoPicker final : public PhotoPicker {
  public:
    Future<std::vector<PickedFile>> pickPhotos() override;
};

}  // namespace kibbo
