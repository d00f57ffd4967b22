/*
 * Builds both sides of a package download from one set of contents: what a fake transport serves
 * and the asset list that describes it. Text from petJsonText goes through smallPackage to
 * servePackage, whose result assetsJson turns into the service's reply form. Sizes and digests
 * come from the very bytes served, so a mismatch needs a test to change one side.
 */
#pragma once

// A small delivered package served by a FakeDownloadTransport: pet.json, a cover, a
// stand clip and a voice line, with their real sizes and digests.

#include "core/json.h"
#include "core/sha256.h"
#include "domain/custom_assets.h"
#include "services/fake_download_transport.h"

#include <map>
#include <string>
#include <vector>

namespace kibbo::test {

// The arguments are pasted in unescaped, so a quote or backslash in them would break the JSON.
inline std::string petJsonText(const std::string& id, const std::string& origin,
                               const std::string& name = "N") {
    return R"({"schema":1,"id":")" + id + R"(","name":")" + name +
           R"(","species":"cat","origin":")" + origin +
           R"(","cover":"cover.png","actions":["stand"]})";
}

// path -> content of one package.
using PackageFiles = std::map<std::string, std::string>;

inline PackageFiles smallPackage(const std::string& id, const std::string& origin,
                                 const std::string& version = "1") {
    // The version alters every file except pet.json. The clip is 1000 letters plus the version, so
    // version "1" gives 1001 bytes.
    return {
        {"pet.json", petJsonText(id, origin)},
        {"cover.png", "cover of " + id + " v" + version},
        {"stand.mp4", std::string(1000, 's') + version},
        {"voices/v/stand-1.wav", "wave " + version},
    };
}

// Serves `files` under http://files.test/<id>/<version>/<path> and lists them.
inline CustomAssets servePackage(FakeDownloadTransport& transport, const std::string& id,
                                 const PackageFiles& files, const std::string& version = "1") {
    CustomAssets assets{id, {}};
    for (const auto& [path, content] : files) {
        const std::string url = "http://files.test/" + id + "/" + version + "/" + path;
        // Serving the same id and version again replaces the contents under these URLs.
        transport.files[url] = content;
        assets.files.push_back(CustomAsset{path, static_cast<std::int64_t>(content.size()),
                                           sha256Bytes(content), url});
    }
    return assets;
}

inline Json assetsJson(const CustomAssets& assets) {
    Json files = Json::array();
    for (const CustomAsset& f : assets.files) {
        files.push_back(
            Json{{"path", f.path}, {"bytes", f.bytes}, {"sha256", f.sha256}, {"url", f.url}});
    }
    return Json{{"pet_id", assets.petId}, {"files", std::move(files)}};
}

}  // namespace kibbo::test
