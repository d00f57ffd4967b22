/*
 * Turns a JSON item into an upload ticket, and a ticket's fields plus one JPEG into a
 * multipart/form-data body. One boundary string ties the pieces together: the caller makes it once
 * and passes the same value to the body and to the header, or the receiver cannot split the parts.
 */
#include "services/multipart_upload.h"

namespace kibbo {

std::optional<UploadTicket> UploadTicket::fromJson(const Json& value) {
    auto key = readString(value, "key");
    auto url = readString(value, "url");
    const Json* fields = member(value, "fields");
    if (!key || !url || fields == nullptr || !fields->is_object()) {
        return std::nullopt;
    }
    UploadTicket t{*key, *url, {}};
    for (const auto& [name, field] : fields->items()) {
        // dump() would put quotes round a text, so texts are taken raw; the number 5 goes out as
        // 5.
        t.fields.emplace_back(name, field.is_string() ? field.get<std::string>() : field.dump());
    }
    return t;
}

std::string multipartBoundary(const RandomSource& random, std::int64_t nowMicros) {
    return "kibbo" + std::to_string(random() & 0xFFFFFFFFu) + std::to_string(nowMicros);
}

std::string multipartBody(const std::string& boundary,
                          const std::vector<std::pair<std::string, std::string>>& fields,
                          const std::string& jpegBytes) {
    std::string body;
    // An estimate: three fields reserve the photo's size plus 2048 bytes, and longer fields merely
    // make the string grow.
    body.reserve(jpegBytes.size() + 512 * (fields.size() + 1));
    for (const auto& [name, value] : fields) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + name + "\"\r\n";
        body += "\r\n";
        body += value + "\r\n";
    }
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"photo.jpg\"\r\n";
    body += "Content-Type: image/jpeg\r\n";
    body += "\r\n";
    body += jpegBytes;
    // This line break belongs to the boundary that follows, not to the photo, whose bytes stay
    // unchanged.
    body += "\r\n";
    body += "--" + boundary + "--\r\n";
    return body;
}

std::string multipartContentType(const std::string& boundary) {
    return "multipart/form-data; boundary=" + boundary;
}

}  // namespace kibbo
