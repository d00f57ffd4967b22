/*
 * Builds download links for stored files and serves the files behind them. A link ends in the
 * SHA-256 of the file, and the route looks that hash up in the BlobStore, so the two must agree on
 * the "/files/" path. filesJson makes one entry with a link for each row it is given, and the
 * route streams the bytes from disk. The route holds a reference to the BlobStore, which must
 * outlive the server.
 */
#include "api/file_links.h"

#include "http/router.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace kibbo::server {

std::string fileUrl(const ApiContext& context, const httplib::Request& request,
                    const std::string& sha256) {
    std::string base = context.publicUrl;
    // A configured public address wins; otherwise the link uses the host name the client itself
    // asked for.
    if (base.empty()) {
        base =
            std::string(context.tls ? "https" : "http") + "://" + request.get_header_value("Host");
    }
    // The path below brings its own slash, so a base ending in "//" loses both of its own.
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base + "/files/" + sha256;
}

nlohmann::ordered_json filesJson(const ApiContext& context, const httplib::Request& request,
                                 const std::vector<FileRow>& rows) {
    // Starting from an array makes an empty row list come out as [] and not as null.
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (const FileRow& row : rows) {
        files.push_back({{"path", row.path},
                         {"bytes", row.bytes},
                         {"sha256", row.sha256},
                         {"url", fileUrl(context, request, row.sha256)}});
    }
    return files;
}

void registerFileRoute(httplib::Server& server, const BlobStore& blobs) {
    server.Get("/files/([0-9a-f]{64})",
               [&blobs](const httplib::Request& req, httplib::Response& res) {
                   std::optional<std::string> file = blobs.fileOf(req.matches[1].str());
                   std::error_code ec;
                   // The error code overload does not throw. A file that is listed but cannot be
                   // measured sets ec, is not opened and ends as a 404.
                   const std::uintmax_t size = file ? std::filesystem::file_size(*file, ec) : 0;
                   std::shared_ptr<std::FILE> in(
                       file && !ec ? std::fopen(file->c_str(), "rb") : nullptr, [](std::FILE* f) {
                           // A shared_ptr built with a deleter calls it even for a null pointer,
                           // and fclose must not be given one.
                           if (f != nullptr) {
                               std::fclose(f);
                           }
                       });
                   if (!in) {
                       writeEnvelope(res, 404, envelope(code::kNotFound, "文件不存在"));
                       return;
                   }
                   // The link changes with the content, so a cached copy cannot go stale. The
                   // header is set after the 404 check, which keeps a missing file from being
                   // cached for a year.
                   res.set_header("Cache-Control", "public, max-age=31536000, immutable");
                   // Streamed from the file in pieces; the length goes out as Content-Length.
                   res.set_content_provider(
                       static_cast<std::size_t>(size), "application/octet-stream",
                       [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                           // The server calls this until the whole length is sent, so 600 KiB go
                           // out as 256, 256 and 88. The captured shared_ptr keeps the file open
                           // after the handler returns and closes it with the last copy.
                           static constexpr std::size_t kPiece = 256 * 1024;
                           char buffer[kPiece];
                           if (std::fseek(in.get(), static_cast<long>(offset), SEEK_SET) != 0) {
                               return false;
                           }
                           const std::size_t want = std::min(length, kPiece);
                           const std::size_t got = std::fread(buffer, 1, want, in.get());
                           // Nothing read means the file ended early or failed. Returning false
                           // ends the transfer, as a retry would ask for the same offset again.
                           if (got == 0) {
                               return false;
                           }
                           return sink.write(buffer, got);
                       });
               });
}

}  // namespace kibbo::server
