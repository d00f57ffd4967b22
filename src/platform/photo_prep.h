#pragma once

// Photo preparation for custom orders: any JPEG or PNG the user picked becomes an upright
// JPEG of at most 2048 pixels on its longer side.

#include "facilities/photo_files.h"

#include <QThreadPool>

#include <string>

namespace kibbo {

inline constexpr int kPhotoMaxSide = 2048;
inline constexpr int kPhotoJpegQuality = 88;
// The most pixels decoded whole (192 MB as ARGB; less when Qt's image allocation limit is
// lower). A larger JPEG is decoded straight to its final size, anything else larger is
// refused, so a file that declares a huge size never gets its huge buffer.
inline constexpr qint64 kPhotoMaxDecodedPixels = 48'000'000;

// Decodes `bytes` (format from the content), applies its orientation tag, shrinks it with
// area averaging so the longer side is at most 2048 (a square's width then decides), puts
// transparent parts on white and encodes a JPEG of quality 88. Throws PhotoPrepError for
// anything that fails. Any thread.
std::string prepPhoto(const std::string& bytes);

// Runs prepPhoto on its own worker, one photo at a time in the order asked, and completes
// on the loop that asked.
class QtPhotoPreparer final : public PhotoPreparer {
  public:
    QtPhotoPreparer();
    // Waits for the photo being prepared; its answer is then dropped with its loop task.
    ~QtPhotoPreparer() override;
    QtPhotoPreparer(const QtPhotoPreparer&) = delete;
    QtPhotoPreparer& operator=(const QtPhotoPreparer&) = delete;

    Future<std::string> prepare(std::string bytes) override;

  private:
    QThreadPool _pool;
};

// prepPhoto on a worker of `pool`, completing on the calling thread's loop with its
// result or its PhotoPrepError. `pool` outlives the work it is given.
Future<std::string> prepPhotoInBackground(QThreadPool& pool, std::string bytes);

}  // namespace kibbo
