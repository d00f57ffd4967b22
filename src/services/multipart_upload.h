#pragma once

#include "core/json.h"
#include "core/random.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kibbo {

// One presigned upload: the object key to file the request with, the address to post
// to and the form fields to send before the photo, in the service's order.
struct UploadTicket {
    std::string key;
    std::string url;
    std::vector<std::pair<std::string, std::string>> fields;

    // None for an item that is not an object, lacks a text "key" or "url", or whose
    // "fields" is not an object. Field values that are not texts travel as their JSON
    // text.
    static std::optional<UploadTicket> fromJson(const Json& value);
    friend bool operator==(const UploadTicket&, const UploadTicket&) = default;
};

// "kibbo" + a random integer in [0, 4294967295] + the time in microseconds, both decimal.
std::string multipartBoundary(const RandomSource& random, std::int64_t nowMicros);

// The form body: each field, then the photo as the part "file" named photo.jpg of type
// image/jpeg, then the closing boundary; every line ends in CR LF.
std::string multipartBody(const std::string& boundary,
                          const std::vector<std::pair<std::string, std::string>>& fields,
                          const std::string& jpegBytes);

// The Content-Type header value that goes with the body.
std::string multipartContentType(const std::string& boundary);

}  // namespace kibbo
