#include "api/api.h"
#include "api/file_links.h"
#include "http/fields.h"

#include <algorithm>

namespace kibbo::server {
namespace {

bool isCode(const std::string& code) {
    return !code.empty() && code.size() <= 57 && std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

nlohmann::ordered_json listText(const std::string& text) {
    nlohmann::ordered_json value = nlohmann::ordered_json::parse(text, nullptr, false);
    return value.is_array() ? value : nlohmann::ordered_json::array();
}

}  // namespace

// GET /api/kibbo/characters → [{"code", "name", "species", "blurb", "tags", "voices",
// "actions", "card_url"}] in publishing order.
// GET /api/kibbo/characters/<code>/assets → {"pet_id": "paid-" + code, "files": [...]}.
// Both open to anyone: the catalog is the shop window.
void registerCatalogApi(Router& router, ApiContext& context) {
    router.get("/api/kibbo/characters", {}, [&context](ApiRequest& r) {
        return context.db.withSession([&](soci::session& s) {
            nlohmann::ordered_json list = nlohmann::ordered_json::array();
            soci::rowset<soci::row> rows =
                (s.prepare << "SELECT code, name, species, blurb, tags, voices, actions,"
                              " card_sha256 FROM characters ORDER BY published_at, code");
            for (const soci::row& row : rows) {
                nlohmann::ordered_json card = nullptr;
                if (row.get_indicator(7) == soci::i_ok) {
                    card = fileUrl(context, r.http, row.get<std::string>(7));
                }
                list.push_back({{"code", row.get<std::string>(0)},
                                {"name", row.get<std::string>(1)},
                                {"species", row.get<std::string>(2)},
                                {"blurb", row.get<std::string>(3)},
                                {"tags", listText(row.get<std::string>(4))},
                                {"voices", listText(row.get<std::string>(5))},
                                {"actions", listText(row.get<std::string>(6))},
                                {"card_url", card}});
            }
            return list;
        });
    });
    router.get("/api/kibbo/characters/([^/]+)/assets", {}, [&context](ApiRequest& r) {
        const std::string code = r.http.matches[1].str();
        if (!isCode(code)) {
            throw ApiFailure::notFound();
        }
        return context.db.withSession([&](soci::session& s) {
            long long known = 0;
            s << "SELECT COUNT(*) FROM characters WHERE code = :c", soci::use(code),
                soci::into(known);
            if (known == 0) {
                throw ApiFailure::notFound();
            }
            std::vector<FileRow> files;
            soci::rowset<soci::row> rows =
                (s.prepare << "SELECT path, bytes, sha256 FROM character_files WHERE code = :c"
                              " ORDER BY path",
                 soci::use(code));
            for (const soci::row& row : rows) {
                files.push_back(FileRow{row.get<std::string>(0), row.get<long long>(1),
                                        row.get<std::string>(2)});
            }
            nlohmann::ordered_json data;
            data["pet_id"] = "paid-" + code;
            data["files"] = filesJson(context, r.http, files);
            return data;
        });
    });
}

}  // namespace kibbo::server
