#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kibbo {

// Strict UTF-8 throughout: no overlong forms, no surrogates, nothing above U+10FFFF.

// The length of the well-formed sequence starting at `s[i]` (i < s.size()), or 0.
std::size_t utf8SequenceAt(std::string_view s, std::size_t i);

bool isValidUtf8(std::string_view s);

// `s` with every byte that starts no well-formed sequence replaced by U+FFFD, so that
// text quoted from outside can travel in JSON and log lines.
std::string validUtf8(std::string_view s);

// The code point at `s[i]`, advancing `i` past it; a malformed byte counts as one code
// point of its own value.
std::uint32_t nextCodePoint(std::string_view s, std::size_t& i);

// Cuts `s` to at most `limit` bytes at a character boundary and marks the cut with "…".
void cutAtCharBoundary(std::string& s, std::size_t limit);

}  // namespace kibbo
