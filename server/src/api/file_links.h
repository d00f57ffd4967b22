#pragma once

#include "api/api.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <string>

namespace kibbo::server {

// The download address of a stored file: <base>/files/<sha256>.
std::string fileUrl(const ApiContext& context, const httplib::Request& request,
                    const std::string& sha256);

// The "files" list of a package: {"path", "bytes", "sha256", "url"} per row of
// `table` (character_files or custom_delivery_files) that `where` selects, by path.
struct FileRow {
    std::string path;
    long long bytes = 0;
    std::string sha256;
};
nlohmann::ordered_json filesJson(const ApiContext& context, const httplib::Request& request,
                                 const std::vector<FileRow>& rows);

// GET /files/<sha256>: the stored file's bytes with their Content-Length, or 404.
void registerFileRoute(httplib::Server& server, const BlobStore& blobs);

}  // namespace kibbo::server
