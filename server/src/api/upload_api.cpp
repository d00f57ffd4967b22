/*
 * Registers two routes: one hands upload tickets to a signed-in user, the other takes the photo
 * posted with a ticket's fields. The handlers keep no record of issued tickets; the post rebuilds
 * UploadTerms from the form, and a matching signature shows that the service issued them. Checks
 * run from the form's shape through signature, expiry, owner and size to the image type. Only
 * after all of them is the photo written to custom_uploads under the ticket's key.
 */
#include "api/api.h"
#include "http/fields.h"
#include "util/crypto.h"

#include <charconv>
#include <set>

namespace kibbo::server {
namespace {

constexpr int kMaxTickets = 3;
constexpr int kBadSignature = 5001;
constexpr int kNotAnImage = 5002;
constexpr const char* kUploadPath = "/api/kibbo/custom/uploads";
// The form around the photo: the ticket's fields and the part headers.
constexpr std::size_t kFormOverhead = 64 * 1024;

// Must name the same fields that UploadSigner::ticket writes: the upload refuses any part that is
// neither listed here nor "file".
const char* const kTicketFields[] = {"key", "expires", "max_bytes", "content_type", "signature"};

// Shared by missing or repeated ticket fields, malformed numbers, a wrong signature and an expired
// ticket, so the answer does not tell these cases apart.
ApiFailure badSignature() {
    return ApiFailure(403, kBadSignature, "上传凭证无效或已过期，请重试");
}

ApiFailure notAnImage() {
    return ApiFailure(400, kNotAnImage, "只能上传 JPG 或 PNG 图片");
}

// from_chars takes no leading space or plus sign and reports overflow and empty text as errors.
// Comparing `end` with the end of the text refuses trailing characters, as in "12a".
std::int64_t parseNumber(const std::string& text) {
    std::int64_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size()) {
        throw badSignature();
    }
    return n;
}

// The type named by the content's first bytes, whatever the part claims.
std::string sniffImageType(const std::string& bytes) {
    // Compares only the leading signature; an empty result stands for every other kind of content.
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xFF\xD8\xFF") == 0) {
        return "image/jpeg";
    }
    if (bytes.size() >= 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
        return "image/png";
    }
    return {};
}

// Matches whole comma-separated entries without trimming. In "image/jpeg,image/png" the first
// entry ends at 10 and the second runs from 11 to 20; then start becomes 21, past the size, and
// the loop ends.
bool listed(const std::string& list, const std::string& type) {
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos) {
            comma = list.size();
        }
        if (list.compare(start, comma - start, type) == 0) {
            return true;
        }
        start = comma + 1;
    }
    return false;
}

// One text field of the form, present exactly once and not a file.
std::string formField(const httplib::Request& req, const char* name) {
    // The form's parts are a multimap, so a name can occur twice; requiring one leaves no choice
    // of which value gets signed and used.
    if (req.files.count(name) != 1) {
        throw badSignature();
    }
    const httplib::MultipartFormData& part = req.files.find(name)->second;
    if (!part.filename.empty()) {
        throw badSignature();
    }
    return part.content;
}

}  // namespace

// POST /api/kibbo/custom/upload-tickets {"count": 1..3} → [{"key", "url", "fields"}…].
// POST /api/kibbo/custom/uploads (multipart form: the ticket's fields, then "file").
void registerUploadApi(Router& router, ApiContext& context) {
    router.post(
        "/api/kibbo/custom/upload-tickets", {.auth = Auth::kRequired}, [&context](ApiRequest& r) {
            const std::int64_t count = requireInteger(r.body, "count");
            if (count < 1 || count > kMaxTickets) {
                throw ApiFailure::badField("count");
            }
            // Built from the same constant as the route below, so a ticket points at the path that
            // is registered here.
            const std::string url = publicOrigin(context, r.http) + kUploadPath;
            nlohmann::ordered_json tickets = nlohmann::ordered_json::array();
            for (std::int64_t i = 0; i < count; ++i) {
                // Each ticket has a key of its own, so three photos become three rows.
                // Dereferencing userId relies on Auth::kRequired.
                tickets.push_back(context.uploads->ticket(*r.userId, context.clock.nowMs(), url));
            }
            return tickets;
        });

    // The address is presigned: the ticket's signature, not a bearer token, admits the
    // photo. A token that comes along anyway must be the key's owner's.
    router.post(
        kUploadPath,
        {.auth = Auth::kOptional,
         .maxBodyBytes = static_cast<std::size_t>(kUploadMaxBytes) + kFormOverhead,
         .jsonBody = false},
        [&context](ApiRequest& r) -> nlohmann::ordered_json {
            const httplib::Request& req = r.http;
            if (!req.is_multipart_form_data()) {
                throw ApiFailure::badField("body");
            }
            std::set<std::string> expected(std::begin(kTicketFields), std::end(kTicketFields));
            expected.insert("file");
            for (const auto& [name, part] : req.files) {
                if (expected.count(name) == 0) {
                    // A part without a name cannot be reported by name, so the whole body is
                    // blamed.
                    throw ApiFailure::badField(name.empty() ? "body" : name);
                }
            }
            UploadTerms terms;
            terms.key = formField(req, "key");
            terms.expires = parseNumber(formField(req, "expires"));
            terms.maxBytes = parseNumber(formField(req, "max_bytes"));
            terms.contentTypes = formField(req, "content_type");
            const std::string signature = formField(req, "signature");
            // Signing the received terms again exposes a change to any of them. The key's form is
            // tested first, which also yields the owner used below. The comparison takes constant
            // time so that its duration does not reveal how much of a guess matched.
            const std::optional<std::int64_t> owner = UploadSigner::ownerOfKey(terms.key);
            if (!owner || !constantTimeEquals(context.uploads->sign(terms), signature)) {
                throw badSignature();
            }
            // Both sides are whole seconds. A ticket issued at second 1000 expires at 1900: it is
            // good through 1899 and refused from 1900 on.
            if (context.clock.nowMs() / 1000 >= terms.expires) {
                throw badSignature();
            }
            if (r.userId && *r.userId != *owner) {
                throw ApiFailure::notFound();
            }
            if (req.files.count("file") != 1) {
                throw ApiFailure::badField("file");
            }
            const httplib::MultipartFormData& file = req.files.find("file")->second;
            if (file.filename.empty()) {
                throw ApiFailure::badField("file");
            }
            const long long size = static_cast<long long>(file.content.size());
            // Exactly 10485760 bytes still pass. The constant caps the size even if a signed
            // ticket states a larger limit.
            if (size > terms.maxBytes || size > kUploadMaxBytes) {
                throw ApiFailure(413, code::kTooLarge, "图片不能超过 10 MB");
            }
            const std::string type = sniffImageType(file.content);
            // The detected type and the type the part declares must both be on the ticket's list,
            // but need not be equal: a PNG labelled image/jpeg passes and is stored as image/png.
            if (type.empty() || !listed(terms.contentTypes, type) ||
                !listed(terms.contentTypes, file.content_type)) {
                throw notAnImage();
            }
            // The column holds base64 text, while `size` keeps the raw byte count.
            const std::string data = base64Encode(file.content);
            const long long user = *owner;
            const long long now = context.clock.nowMs();
            // A second post of the same ticket (an answer lost on the way) replaces the
            // first.
            context.db.withSession([&](soci::session& s) {
                // soci::use binds by reference, so the named locals must outlive the statement. A
                // conflict leaves user_id alone, since the key already fixes its owner.
                s << "INSERT INTO custom_uploads (object_key, user_id, content_type, size, data,"
                     " uploaded_at) VALUES (:k, :u, :c, :n, :d, :t) ON CONFLICT (object_key)"
                     " DO UPDATE SET content_type = excluded.content_type,"
                     " size = excluded.size, data = excluded.data,"
                     " uploaded_at = excluded.uploaded_at",
                    soci::use(terms.key), soci::use(user), soci::use(type), soci::use(size),
                    soci::use(data), soci::use(now);
            });
            return nullptr;
        });
}

}  // namespace kibbo::server
