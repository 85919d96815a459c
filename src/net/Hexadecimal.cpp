/*
 * Converts text to and from a run of "0x"-prefixed hexadecimal codes. Both directions first decode
 * the UTF-8 input into UTF-16 units with utf16Units. stringToHex therefore writes one group per
 * unit, and stringFromHexString counts its positions in units, not bytes. appendUtf8 turns each
 * code it reads back into UTF-8.
 */
#include "net/Hexadecimal.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// UTF-16 units of a UTF-8 text; a byte that does not start a well-formed sequence reads as
// U+FFFD.
std::vector<uint16_t> utf16Units(std::string_view text) {
    std::vector<uint16_t> units;
    units.reserve(text.size());
    size_t i = 0;
    const size_t n = text.size();
    // The bound is checked first, so a sequence cut off at the end of the text fails and its lead
    // byte becomes U+FFFD.
    auto cont = [&](size_t k) { return k < n && (static_cast<uint8_t>(text[k]) & 0xC0) == 0x80; };
    while (i < n) {
        const uint8_t b = static_cast<uint8_t>(text[i]);
        uint32_t cp = 0xFFFD;
        // A rejected lead byte (0x80-0xC1, 0xF5 and above) or one lacking continuation bytes
        // consumes only itself; the continuation bytes after it then each read as U+FFFD as well.
        size_t len = 1;
        if (b < 0x80) {
            cp = b;
        } else if (b >= 0xC2 && b <= 0xDF && cont(i + 1)) {
            cp = ((b & 0x1Fu) << 6) | (static_cast<uint8_t>(text[i + 1]) & 0x3Fu);
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF && cont(i + 1) && cont(i + 2)) {
            uint32_t c = ((b & 0x0Fu) << 12) | ((static_cast<uint8_t>(text[i + 1]) & 0x3Fu) << 6) |
                         (static_cast<uint8_t>(text[i + 2]) & 0x3Fu);
            // Overlong forms below U+0800 and encoded surrogates keep U+FFFD and length 1.
            if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
                cp = c;
                len = 3;
            }
        } else if (b >= 0xF0 && b <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            uint32_t c = ((b & 0x07u) << 18) | ((static_cast<uint8_t>(text[i + 1]) & 0x3Fu) << 12) |
                         ((static_cast<uint8_t>(text[i + 2]) & 0x3Fu) << 6) |
                         (static_cast<uint8_t>(text[i + 3]) & 0x3Fu);
            if (c >= 0x10000 && c <= 0x10FFFF) {
                cp = c;
                len = 4;
            }
        }
        // Above U+FFFF a surrogate pair is written: U+1F600 leaves 0xF600, giving 0xD83D then
        // 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units.push_back(static_cast<uint16_t>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(cp));
        }
        i += len;
    }
    return units;
}

int hexDigit(uint16_t u) {
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// Callers pass at most two hex digits, so the code is at most 0xFF and the two-byte form covers
// 0x80-0xFF; 0xE9 gives C3 A9.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::optional<std::string> stringFromHexString(std::string_view hex) {
    const std::vector<uint16_t> units = utf16Units(hex);
    if (units.size() < 3) return std::nullopt;
    std::string out;
    // Trace of "0x410x42": units 2-3 give 0x41 and units 6-7 give 0x42, so the result is "AB". A
    // non-hex unit ends the group with the digits read before it, so "0xg1" gives code 0, a zero
    // character.
    for (size_t pos = 2; pos < units.size(); pos += 4) {
        uint32_t code = 0;
        for (size_t k = pos; k < pos + 2 && k < units.size(); ++k) {
            const int d = hexDigit(units[k]);
            if (d < 0) break;
            code = code * 16 + static_cast<uint32_t>(d);
        }
        appendUtf8(out, code);
    }
    return out;
}

std::string stringToHex(std::string_view text) {
    std::string out;
    // Room for "0x", the four digits of one unit and the terminator; "€" gives "0x20ac".
    char buf[8];
    for (uint16_t u : utf16Units(text)) {
        std::snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(u));
        out += buf;
    }
    return out;
}
