#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kibbo {

// Files, the wire and channel values: keys keep their insertion order.
// `dump()` with no arguments is the compact form (no spaces, no line breaks) in UTF-8;
// it throws nlohmann::json::type_error on a string that is not valid UTF-8.
using Json = nlohmann::ordered_json;

// Parses a whole text as one JSON value (any value, not only an object). Never throws
// on bad input: on a syntax error, invalid UTF-8 or trailing garbage the result is
// empty and, when `error` is given, it receives a one-line description such as
// "parse error at line 1, column 2: syntax error while parsing value - ...".
// Duplicate keys: the last value wins, at the first key's position.
std::optional<Json> parseJson(std::string_view text, std::string* error = nullptr);

// True when the arrays and objects of the JSON text `text` nest deeper than `limit`,
// counting brackets outside strings only (the parser judges everything else). Readers
// refuse such texts before parsing: the JSON library recurses once per level, so a
// hostile nesting would exhaust the stack.
bool jsonNestsDeeperThan(std::string_view text, int limit);

// Typed readers. None of them throws on a wrong type: a value of another type (null
// included) reads as empty. Integers and reals are told apart by how the value was
// written: `1` and `-3` are integers, `1.0`, `1e3` and `-0.5` are reals.
//
// asInt: an integer that fits std::int64_t (an unsigned value above INT64_MAX reads
//   as empty); never a real, not even 1.0.
// asReal: any number, integers included (what stores and channel values want: a
//   size written as 2 or as 2.0 reads as 2.0).
// asStrictReal: a real only; an integer reads as empty.
std::optional<std::int64_t> asInt(const Json& value);
std::optional<double> asReal(const Json& value);
std::optional<double> asStrictReal(const Json& value);
std::optional<bool> asBool(const Json& value);
std::optional<std::string> asString(const Json& value);

// The member `key` of `object`, or null when `object` is not an object or has no such
// key. The pointer lives as long as `object` is neither changed nor destroyed.
const Json* member(const Json& object, std::string_view key);

// Member readers: the typed reader applied to member(object, key). An absent key,
// a null member and a member of another type all read as empty; use member() to
// tell them apart.
std::optional<std::int64_t> readInt(const Json& object, std::string_view key);
std::optional<double> readReal(const Json& object, std::string_view key);
std::optional<double> readStrictReal(const Json& object, std::string_view key);
std::optional<bool> readBool(const Json& object, std::string_view key);
std::optional<std::string> readString(const Json& object, std::string_view key);

// The member `key` when it is an object (readObject) or an array (readArray), else
// null. Same lifetime as member().
const Json* readObject(const Json& object, std::string_view key);
const Json* readArray(const Json& object, std::string_view key);

}  // namespace kibbo
