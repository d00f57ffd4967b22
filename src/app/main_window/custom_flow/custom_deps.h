#pragma once

#include "facilities/photo_files.h"
#include "services/custom_service.h"
#include "services/oss_uploader.h"

namespace kibbo {

// What the custom-order pages work with; all of it outlives the pages.
struct CustomDeps {
    CustomService& service;
    OssUploader& uploader;
    PhotoPicker& picker;
    PhotoPreparer& preparer;
};

}  // namespace kibbo
