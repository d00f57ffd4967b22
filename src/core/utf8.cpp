/*
 * Decodes and repairs UTF-8, with utf8SequenceAt as the one judge of what is well formed. The
 * validating, repairing and decoding loops step by the length it returns and treat 0 as one bad
 * byte, so they advance on malformed input too.
 */
#include "core/utf8.h"

#include <algorithm>

namespace kibbo {

std::size_t utf8SequenceAt(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char lead = byte(i);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    std::uint32_t min = 0;
    // Leads 0xC0 and 0xC1 could only start overlong forms, and those above 0xF4 only values past
    // U+10FFFF, so they are refused here.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000;
    } else {
        return 0;
    }
    if (i + length > s.size()) {
        return 0;
    }
    // Keeps the payload bits of the lead. For E2 82 AC the mask is 0x0F, leaving 2; adding 0x02
    // and 0x2C, six bits each, gives 0x20AC.
    std::uint32_t cp = lead & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Catches what the lead alone cannot show: E0 80 80 decodes to 0, below 0x800, and ED A0 80 to
    // the surrogate 0xD800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return length;
}

bool isValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8SequenceAt(s, i);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

std::string validUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = utf8SequenceAt(s, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD
            ++i;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::uint32_t nextCodePoint(std::string_view s, std::size_t& i) {
    std::size_t n = std::max<std::size_t>(utf8SequenceAt(s, i), 1);
    auto lead = static_cast<unsigned char>(s[i]);
    std::uint32_t cp = n == 1 ? lead : lead & (0x3F >> (n - 1));
    for (std::size_t k = 1; k < n; ++k) {
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    i += n;
    return cp;
}

void cutAtCharBoundary(std::string& s, std::size_t limit) {
    if (s.size() <= limit) {
        return;
    }
    std::size_t cut = limit;
    // Steps back while the first byte to be dropped is a continuation byte. With 61 C3 A9 and a
    // limit of 2, the cut moves from 2 to 1, so no half character stays.
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    s.resize(cut);
    // The mark comes on top of the limit, so the result can be longer than limit bytes.
    s += "…";
}

}  // namespace kibbo
