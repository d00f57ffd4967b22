/*
 * Reads typed fields out of request JSON, and tests two things on plain text: the form of a UUID
 * and the nesting depth of raw JSON. The require functions throw badField when a value is absent
 * or of the wrong type. The optional ones treat absent and null alike as nothing, yet still throw
 * for a wrong type.
 */
#include "http/fields.h"

#include "http/envelope.h"

#include <algorithm>
#include <cctype>

namespace kibbo::server {
namespace {

// Null means the key is absent; a JSON null comes back as a real pointer, so callers test for it
// separately. The pointer leads into `object` and lasts only as long as that does. On a value that
// is not an object, find returns end(), so this gives null too.
const Json* member(const Json& object, const std::string& key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

// Returns its own argument, so the result must not outlive the value passed in.
const Json& requireObject(const Json& value, const std::string& path) {
    if (!value.is_object()) {
        throw ApiFailure::badField(path);
    }
    return value;
}

const Json& requireArray(const Json& value, const std::string& path) {
    if (!value.is_array()) {
        throw ApiFailure::badField(path);
    }
    return value;
}

std::string requireString(const Json& object, const std::string& key, std::size_t maxBytes,
                          const std::string& prefix) {
    const Json* v = member(object, key);
    // The limit counts UTF-8 bytes, not characters: "你好" takes 6. An empty string passes. get_ref
    // reads the length without copying the text first.
    if (v == nullptr || !v->is_string() || v->get_ref<const std::string&>().size() > maxBytes) {
        throw ApiFailure::badField(prefix + key);
    }
    return v->get<std::string>();
}

std::int64_t requireInteger(const Json& object, const std::string& key, const std::string& prefix) {
    const Json* v = member(object, key);
    if (v == nullptr || !v->is_number_integer()) {
        throw ApiFailure::badField(prefix + key);
    }
    // Non-negative numbers are parsed as unsigned. 9223372036854775807 passes; one more would turn
    // negative in the conversion below.
    if (v->is_number_unsigned() && v->get<std::uint64_t>() > INT64_MAX) {
        throw ApiFailure::badField(prefix + key);
    }
    return v->get<std::int64_t>();
}

std::optional<std::string> optionalString(const Json& object, const std::string& key,
                                          std::size_t maxBytes, const std::string& prefix) {
    const Json* v = member(object, key);
    if (v == nullptr || v->is_null()) {
        return std::nullopt;
    }
    if (!v->is_string() || v->get_ref<const std::string&>().size() > maxBytes) {
        throw ApiFailure::badField(prefix + key);
    }
    return v->get<std::string>();
}

const Json* optionalObject(const Json& object, const std::string& key, const std::string& prefix) {
    const Json* v = member(object, key);
    if (v == nullptr || v->is_null()) {
        return nullptr;
    }
    if (!v->is_object()) {
        throw ApiFailure::badField(prefix + key);
    }
    return v;
}

bool isUuid(const std::string& text) {
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Groups of 8-4-4-4-12 put the hyphens at 8, 13, 18 and 23. Hex digits of either case
        // pass. The cast is needed because isxdigit is undefined for negative char values.
        bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

// Scans the raw text, so it needs no parsed value and does not check that brackets pair up.
// {"a":[1,"]"]} gives 2, since the bracket inside the string is ignored.
std::size_t jsonNestingDepth(const std::string& text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            // Reached only above zero; a stray closing bracket would otherwise wrap the unsigned
            // counter to a huge depth.
            --depth;
        }
    }
    return deepest;
}

}  // namespace kibbo::server
