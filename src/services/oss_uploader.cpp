/*
 * Builds one multipart POST from a ticket, sends it, and turns both a failed send and a status
 * outside the 2xx range into OssUploadFailed.
 */
#include "services/oss_uploader.h"

#include "core/async/timeout.h"
#include "core/log.h"

#include <chrono>

namespace kibbo {

OssUploader::OssUploader(HttpTransport& transport, RandomSource random, MicrosClock nowMicros)
    : _transport(transport), _random(std::move(random)), _nowMicros(std::move(nowMicros)) {}

Future<void> OssUploader::upload(UploadTicket ticket, std::string jpegBytes) {
    // Made once and used for the header and the body, which must agree.
    const std::string boundary = multipartBoundary(_random, _nowMicros());
    HttpRequest request;
    request.method = "POST";
    request.url = ticket.url;
    request.headers = {{"Content-Type", multipartContentType(boundary)}};
    request.body = multipartBody(boundary, ticket.fields, jpegBytes);
    // Stays -1 when the send throws, so the range check below covers that case too: 204 passes,
    // 302 throws with 302, no reply throws with -1.
    int status = -1;
    try {
        // The whole post, photo included, within one minute.
        Future<HttpReply> sent =
            timeout(_transport.send(std::move(request)), std::chrono::seconds(60));
        HttpReply reply = co_await std::move(sent);
        status = reply.status;
    } catch (const std::exception& e) {
        logLine("kibbo.custom", std::string("photo upload failed: ") + e.what());
    }
    if (status < 200 || status > 299) {
        throw OssUploadFailed(status);
    }
}

}  // namespace kibbo
