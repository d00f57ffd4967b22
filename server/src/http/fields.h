#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace kibbo::server {

// Readers of request fields. Each throws ApiFailure::badField(path) when the field is
// missing (where required) or has another JSON type; `path` names the field as the
// client knows it ("phone", "events[2].ts").
using Json = nlohmann::json;

const Json& requireObject(const Json& value, const std::string& path);
const Json& requireArray(const Json& value, const std::string& path);
// Texts longer than maxBytes (UTF-8 bytes) are refused like a wrong type.
std::string requireString(const Json& object, const std::string& key, std::size_t maxBytes,
                          const std::string& prefix = "");
std::int64_t requireInteger(const Json& object, const std::string& key,
                            const std::string& prefix = "");
// Absent or null reads as none.
std::optional<std::string> optionalString(const Json& object, const std::string& key,
                                          std::size_t maxBytes, const std::string& prefix = "");
const Json* optionalObject(const Json& object, const std::string& key,
                           const std::string& prefix = "");

// 8-4-4-4-12 hexadecimal digits with hyphens, either case.
bool isUuid(const std::string& text);

// The deepest nesting of arrays and objects in JSON text (strings skipped), so that a
// body built to exhaust the stack is refused before it is parsed.
std::size_t jsonNestingDepth(const std::string& text);

}  // namespace kibbo::server
