#pragma once

// The standard encoding of channel values. Every value that crosses a channel (between
// windows, or to a native host) is checked, encoded to CBOR and decoded again on the
// other side, so that each side holds its own copy and nothing but plain data crosses.

#include "core/json.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace kibbo {

// A value that is not plain, or bytes that are not an encoded value.
class ChannelValueError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// Plain values are null, booleans, integers that fit 64 signed bits, reals, strings of
// valid UTF-8, lists of plain values and maps (string keys) of plain values. Binary
// blobs, discarded values, unsigned integers above INT64_MAX and invalid UTF-8 are
// refused with ChannelValueError naming the place, e.g. "not a plain value at
// $.pets[2].name: invalid UTF-8".
void requirePlainValue(const Json& value);

// requirePlainValue, then CBOR. Integers stay integers and reals stay reals (1.0 comes
// back as a real), and map keys keep their order.
std::vector<std::uint8_t> encodeChannelValue(const Json& value);

// The value of encodeChannelValue's bytes; ChannelValueError when they are not.
Json decodeChannelValue(const std::vector<std::uint8_t>& bytes);

// encode then decode: the copy that the other side receives.
Json copyChannelValue(const Json& value);

}  // namespace kibbo
