#pragma once

#include "core/async/future.h"
#include "core/random.h"
#include "facilities/http_transport.h"
#include "services/multipart_upload.h"

#include <functional>
#include <stdexcept>
#include <string>

namespace kibbo {

// An upload answered with a status outside 200–299, or -1 when no answer came.
class OssUploadFailed : public std::runtime_error {
  public:
    explicit OssUploadFailed(int status)
        : std::runtime_error("OssUploadFailed(" + std::to_string(status) + ")"), _status(status) {}
    int status() const { return _status; }

  private:
    int _status;
};

// Posts one photo to its presigned address as the ticket's multipart form.
class OssUploader {
  public:
    using MicrosClock = std::function<std::int64_t()>;
    OssUploader(HttpTransport& transport, RandomSource random, MicrosClock nowMicros);

    // Completes when the photo is stored; fails with OssUploadFailed.
    Future<void> upload(UploadTicket ticket, std::string jpegBytes);

  private:
    HttpTransport& _transport;
    RandomSource _random;
    MicrosClock _nowMicros;
};

}  // namespace kibbo
