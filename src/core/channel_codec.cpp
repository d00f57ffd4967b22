/*
 * Checks that a JSON tree holds only plain data and carries it as CBOR bytes. Encoding checks the
 * tree before writing it, decoding checks the tree it has read, and copying runs one after the
 * other. The check walks the tree recursively and stops at the first value it refuses.
 */
#include "core/channel_codec.h"

#include "core/utf8.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace kibbo {
namespace {

[[noreturn]] void refuse(const std::string& path, std::string_view why) {
    throw ChannelValueError("not a plain value at " + path + ": " + std::string(why));
}

// `path` grows with the descent: for {"pets":[{"name":"x"}]} the calls get "$", "$.pets",
// "$.pets[0]" and "$.pets[0].name".
void check(const Json& value, const std::string& path) {
    switch (value.type()) {
        case Json::value_t::null:
        case Json::value_t::boolean:
        case Json::value_t::number_integer:
        case Json::value_t::number_float:
            return;
        // The parser stores non-negative integers as unsigned, so an ordinary 5 comes here too.
        // 9223372036854775807 passes and 9223372036854775808 is refused.
        case Json::value_t::number_unsigned:
            if (value.get<std::uint64_t>() >
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                refuse(path, "integer does not fit 64 signed bits");
            }
            return;
        case Json::value_t::string:
            if (!isValidUtf8(value.get_ref<const std::string&>())) {
                refuse(path, "invalid UTF-8");
            }
            return;
        case Json::value_t::array: {
            std::size_t index = 0;
            for (const auto& item : value) {
                check(item, path + "[" + std::to_string(index++) + "]");
            }
            return;
        }
        case Json::value_t::object:
            for (const auto& [key, item] : value.items()) {
                // Checked before the key joins the path, so the error message never carries the
                // broken bytes.
                if (!isValidUtf8(key)) {
                    refuse(path, "map key is invalid UTF-8");
                }
                check(item, path + "." + key);
            }
            return;
        // refuse() never returns, so this case cannot fall into the next one.
        case Json::value_t::binary:
            refuse(path, "binary data");
        case Json::value_t::discarded:
            refuse(path, "discarded value");
    }
    refuse(path, "unknown kind");
}

}  // namespace

void requirePlainValue(const Json& value) {
    check(value, "$");
}

std::vector<std::uint8_t> encodeChannelValue(const Json& value) {
    requirePlainValue(value);
    return Json::to_cbor(value);
}

Json decodeChannelValue(const std::vector<std::uint8_t>& bytes) {
    // The two true arguments make bytes left over after the value an error, and have errors thrown
    // instead of returned as a discarded value.
    try {
        // Tags and byte strings never come out of encodeChannelValue: refuse them.
        Json value = Json::from_cbor(bytes, true, true, Json::cbor_tag_handler_t::error);
        // Its ChannelValueError is not a Json::exception, so it passes the catch below unchanged,
        // path included.
        requirePlainValue(value);  // no byte strings either
        return value;
    } catch (const Json::exception& e) {
        throw ChannelValueError(std::string("undecodable channel value: ") + e.what());
    }
}

Json copyChannelValue(const Json& value) {
    return decodeChannelValue(encodeChannelValue(value));
}

}  // namespace kibbo
