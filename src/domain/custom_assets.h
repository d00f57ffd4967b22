#pragma once

// A delivered package as the service lists it: every file with its size, digest and
// download address. Custom pets and catalog characters arrive in this shape. The readers
// are the gate between the service's answer and the installer's file system work: what
// they accept can be written under the custom pet root without leaving it.

#include "core/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kibbo {

// ^custom-[a-z0-9-]{1,57}$
bool isCustomPetId(std::string_view id);
// ^paid-[a-z0-9_]{1,57}$
bool isPaidPetId(std::string_view id);

// A relative "/"-separated path that names a file inside a package and nothing else:
// 1 to 200 characters; not ending in ".part" in any case; every segment begins with a
// letter, digit or "_", holds only letters, digits, "_", "." and "-" and does not end
// with "." (so no empty, ".", ".." or hidden segment); no segment whose name before its
// first "." is a reserved device name (con, prn, aux, nul, com1-9, lpt1-9, any case).
bool isSafeAssetPath(std::string_view path);

// An absolute address whose scheme is http or https (any case) and whose host is not
// empty. Only the shape is judged; the transport resolves it.
bool isDownloadUrl(std::string_view url);

struct CustomAsset {
    std::string path;  // passes isSafeAssetPath
    std::int64_t bytes = 0;
    std::string sha256;  // 64 lower-case hexadecimal digits
    std::string url;     // passes isDownloadUrl

    friend bool operator==(const CustomAsset&, const CustomAsset&) = default;

    // {"path", "bytes", "sha256", "url"}; none when any rule is broken. The digest is
    // lower-cased before it is checked.
    static std::optional<CustomAsset> fromJson(const Json& json);
};

struct CustomAssets {
    std::string petId;  // a custom or a catalog pet id
    std::vector<CustomAsset> files;

    friend bool operator==(const CustomAssets&, const CustomAssets&) = default;

    // {"pet_id", "files": [...]}; none when the id is neither kind, the list is empty,
    // a single entry does not read, two paths are equal ignoring case, no path is
    // "pet.json" (any case), or a path is a folder of another.
    static std::optional<CustomAssets> fromJson(const Json& json);
};

// One delivered custom pet: the request it was made for, its pet id and name.
struct CustomDelivery {
    std::int64_t id = 0;
    std::string petId;  // a custom pet id
    std::string name;

    friend bool operator==(const CustomDelivery&, const CustomDelivery&) = default;

    static std::optional<CustomDelivery> fromJson(const Json& json);
    // The entries of a list that read, in order; anything but a list gives nothing.
    static std::vector<CustomDelivery> listFrom(const Json& data);
};

}  // namespace kibbo
