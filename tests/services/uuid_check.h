/*
 * Lets the telemetry tests check the form of a record's uid.
 */
#pragma once

#include <string>

namespace kibbo::test {

// A lower-case version-4 UUID: 8-4-4-4-12 hex digits, version 4, variant 10.
inline bool isLowerUuidV4(const std::string& s) {
    // The length is tested first because the checks of places 14 and 19 rely on it; a shorter
    // string returns before they are read.
    if (s.size() != 36 || s[14] != '4' || std::string("89ab").find(s[19]) == std::string::npos) {
        return false;
    }
    for (std::size_t i = 0; i < s.size(); ++i) {
        bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        bool hex = (s[i] >= '0' && s[i] <= '9') || (s[i] >= 'a' && s[i] <= 'f');
        if (hyphen ? s[i] != '-' : !hex) {
            return false;
        }
    }
    return true;
}

}  // namespace kibbo::test
