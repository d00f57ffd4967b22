/*
 * Parses JSON text into a tree, reporting bad input as an empty result, and reads typed values out
 * of that tree. Text must pass a scan of its bracket depth before the parser sees it. The typed
 * readers test the stored kind before converting, and the member readers put a key lookup in front
 * of them.
 */
#include "core/json.h"

#include <algorithm>
#include <string>

#include <limits>

namespace kibbo {

namespace {
// How deep arrays and objects may nest. Building and copying ordered objects recurses
// once per level, so a hostile file nested a hundred thousand levels deep would
// overflow the stack instead of failing to parse.
constexpr int kMaxJsonDepth = 256;
}  // namespace

// With limit 2, "[[1]]" reaches depth 2 and gives false, while "[[[" gives true at the third
// bracket without reading further. The two bracket kinds are not matched up, and a stray closing
// one can take the depth below zero; the parser stops with an error at such a bracket anyway.
bool jsonNestsDeeperThan(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;  // the escaped character, whatever it is
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return true;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

std::optional<Json> parseJson(std::string_view text, std::string* error) {
    if (jsonNestsDeeperThan(text, kMaxJsonDepth)) {
        if (error != nullptr) {
            *error = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        }
        return std::nullopt;
    }
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        if (error != nullptr) {
            // Drop nlohmann's "[json.exception.parse_error.101] " tag: the rest is the
            // readable part that ends up in log lines.
            std::string_view what = e.what();
            // A message without the tag is kept whole. `what` only views text owned by `e`, so it
            // has to be copied into `error` before this handler ends.
            if (what.starts_with('[')) {
                if (auto end = what.find("] "); end != std::string_view::npos) {
                    what.remove_prefix(end + 2);
                }
            }
            *error = what;
        }
        return std::nullopt;
    }
}

std::optional<std::int64_t> asInt(const Json& value) {
    // Must come before the is_number_integer() test, which is true for unsigned values too:
    // 9223372036854775808 would get through there and come out negative.
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    return std::nullopt;
}

std::optional<double> asReal(const Json& value) {
    // Tested first for the same reason as in asInt: 18446744073709551615 read as signed would
    // become -1. Integers beyond 2^53 may be rounded to the nearest double.
    if (value.is_number_unsigned()) {
        return static_cast<double>(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) {
        return static_cast<double>(value.get<std::int64_t>());
    }
    // Only reals and non-numbers get here, and the latter read as empty.
    return asStrictReal(value);
}

std::optional<double> asStrictReal(const Json& value) {
    if (value.is_number_float()) {
        return value.get<double>();
    }
    return std::nullopt;
}

std::optional<bool> asBool(const Json& value) {
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    return std::nullopt;
}

std::optional<std::string> asString(const Json& value) {
    if (value.is_string()) {
        return value.get_ref<const std::string&>();
    }
    return std::nullopt;
}

const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

namespace {
// The return type is the reader's own optional, so one body serves every typed member reader. A
// member holding null is still passed on, and the reader turns it into empty.
template <typename Reader>
auto readWith(const Json& object, std::string_view key, Reader reader) -> decltype(reader(object)) {
    const Json* m = member(object, key);
    if (m == nullptr) {
        return std::nullopt;
    }
    return reader(*m);
}
}  // namespace

std::optional<std::int64_t> readInt(const Json& object, std::string_view key) {
    return readWith(object, key, asInt);
}

std::optional<double> readReal(const Json& object, std::string_view key) {
    return readWith(object, key, asReal);
}

std::optional<double> readStrictReal(const Json& object, std::string_view key) {
    return readWith(object, key, asStrictReal);
}

std::optional<bool> readBool(const Json& object, std::string_view key) {
    return readWith(object, key, asBool);
}

std::optional<std::string> readString(const Json& object, std::string_view key) {
    return readWith(object, key, asString);
}

const Json* readObject(const Json& object, std::string_view key) {
    const Json* m = member(object, key);
    // Returns a pointer into `object` rather than a copy, so large subtrees cost nothing to reach.
    return m != nullptr && m->is_object() ? m : nullptr;
}

const Json* readArray(const Json& object, std::string_view key) {
    const Json* m = member(object, key);
    return m != nullptr && m->is_array() ? m : nullptr;
}

}  // namespace kibbo
