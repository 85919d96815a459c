#include "devserver/token_cipher.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace devserver {
namespace {

// ---- MD5 (RFC 1321) ----

constexpr std::array<uint32_t, 64> kSines = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr std::array<int, 64> kShifts = {
    7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
    14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
    4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

uint32_t rotl(uint32_t x, int c) {
    return (x << c) | (x >> (32 - c));
}

std::array<uint8_t, 16> md5(std::string_view input) {
    std::string msg(input);
    uint64_t bitLength = static_cast<uint64_t>(input.size()) * 8;
    msg.push_back(static_cast<char>(0x80));
    while (msg.size() % 64 != 56) msg.push_back('\0');
    for (int i = 0; i < 8; ++i) msg.push_back(static_cast<char>((bitLength >> (8 * i)) & 0xff));

    uint32_t a0 = 0x67452301, b0 = 0xefcdab89, c0 = 0x98badcfe, d0 = 0x10325476;
    for (size_t off = 0; off < msg.size(); off += 64) {
        uint32_t m[16];
        for (int i = 0; i < 16; ++i) {
            const auto* p = reinterpret_cast<const uint8_t*>(msg.data() + off + 4 * i);
            m[i] = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
        }
        uint32_t a = a0, b = b0, c = c0, d = d0;
        for (int i = 0; i < 64; ++i) {
            uint32_t f;
            int g;
            if (i < 16) {
                f = (b & c) | (~b & d);
                g = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
            }
            uint32_t next = d;
            d = c;
            c = b;
            b = b + rotl(a + f + kSines[i] + m[g], kShifts[i]);
            a = next;
        }
        a0 += a;
        b0 += b;
        c0 += c;
        d0 += d;
    }
    std::array<uint8_t, 16> digest{};
    uint32_t words[4] = {a0, b0, c0, d0};
    for (int w = 0; w < 4; ++w)
        for (int i = 0; i < 4; ++i) digest[4 * w + i] = (words[w] >> (8 * i)) & 0xff;
    return digest;
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// RC4 keyed with the characters of `key` (repeated to 256), applied to `data`.
std::string rc4(std::string_view key, std::string_view data) {
    uint8_t s[256];
    for (int i = 0; i < 256; ++i) s[i] = static_cast<uint8_t>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + static_cast<uint8_t>(key[i % key.size()])) % 256;
        std::swap(s[i], s[j]);
    }
    std::string out(data.size(), '\0');
    int a = 0, j = 0;
    for (size_t k = 0; k < data.size(); ++k) {
        a = (a + 1) % 256;
        j = (j + s[a]) % 256;
        std::swap(s[a], s[j]);
        out[k] = static_cast<char>(static_cast<uint8_t>(data[k]) ^ s[(s[a] + s[j]) % 256]);
    }
    return out;
}

struct Keys {
    std::string a, b;
};
Keys keysFor(std::string_view key) {
    std::string k = md5Hex(key);
    return {md5Hex(k.substr(0, 16)), md5Hex(k.substr(16, 16))};
}

}  // namespace

std::string md5Hex(std::string_view bytes) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (uint8_t b : md5(bytes)) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

std::string base64Encode(std::string_view bytes) {
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t v = (static_cast<uint8_t>(bytes[i]) << 16) |
                     (static_cast<uint8_t>(bytes[i + 1]) << 8) | static_cast<uint8_t>(bytes[i + 2]);
        for (int k = 3; k >= 0; --k) out.push_back(kAlphabet[(v >> (6 * k)) & 63]);
    }
    size_t rest = bytes.size() - i;
    if (rest == 1) {
        uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
        out += {kAlphabet[(v >> 18) & 63], kAlphabet[(v >> 12) & 63], '=', '='};
    } else if (rest == 2) {
        uint32_t v =
            (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8);
        out +=
            {kAlphabet[(v >> 18) & 63], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        const char* p = std::strchr(kAlphabet, c);
        if (!p || c == '\0') return std::nullopt;
        acc = (acc << 6) | static_cast<uint32_t>(p - kAlphabet);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xff));
        }
    }
    return out;
}

std::string authCode(std::string_view plain, std::string_view key, std::string_view keyc) {
    Keys keys = keysFor(key);
    std::string cryptKey = keys.a + md5Hex(keys.a + std::string(keyc));
    std::string text =
        "0000000000" + md5Hex(std::string(plain) + keys.b).substr(0, 16) + std::string(plain);
    std::string b64 = base64Encode(rc4(cryptKey, text));
    while (!b64.empty() && b64.back() == '=') b64.pop_back();
    return std::string(keyc) + b64;
}

std::string makeToken(std::string_view plain, std::string_view key, std::string_view keyc) {
    return std::string(key) + std::string(key.substr(0, 6)) + authCode(plain, key, keyc);
}

std::vector<std::pair<std::string, std::string>> splitParams(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> out;
    if (text.empty()) return out;
    for (;;) {
        auto amp = text.find('&');
        std::string_view pair = text.substr(0, amp);
        auto eq = pair.find('=');
        if (eq == std::string_view::npos)
            out.emplace_back(std::string(pair), std::string());
        else
            out.emplace_back(std::string(pair.substr(0, eq)), std::string(pair.substr(eq + 1)));
        if (amp == std::string_view::npos) break;
        text.remove_prefix(amp + 1);
    }
    return out;
}

std::optional<std::string> TokenReading::param(std::string_view name) const {
    for (const auto& [k, v] : params)
        if (k == name) return v;
    return std::nullopt;
}

TokenReading decipherToken(std::string_view token, const std::vector<std::string>& keys) {
    TokenReading reading;
    const std::string* key = nullptr;
    for (const auto& k : keys) {
        if (k.empty()) continue;
        std::string prefix = k + k.substr(0, std::min<size_t>(6, k.size()));
        if (token.size() >= prefix.size() + 4 && token.substr(0, prefix.size()) == prefix) {
            // Prefer the longest key that fits, should one key begin another.
            if (!key || k.size() > key->size()) key = &k;
        }
    }
    if (!key) {
        reading.problem = "the token begins with no known key";
        return reading;
    }
    reading.key = *key;
    std::string_view rest = token.substr(key->size() + std::min<size_t>(6, key->size()));
    reading.keyc = std::string(rest.substr(0, 4));
    std::string_view b64 = rest.substr(4);
    if (b64.find('=') != std::string_view::npos) {
        reading.problem = "the cipher text holds \"=\"";
        return reading;
    }
    auto bytes = base64Decode(b64);
    if (!bytes) {
        reading.problem = "the cipher text is not Base64";
        return reading;
    }
    Keys derived = keysFor(*key);
    std::string cryptKey = derived.a + md5Hex(derived.a + reading.keyc);
    std::string text = rc4(cryptKey, *bytes);
    if (text.size() < 26 || text.substr(0, 10) != "0000000000") {
        reading.problem = "the deciphered text does not begin with ten zeros";
        return reading;
    }
    reading.plainText = text.substr(26);
    reading.guardMatches =
        text.substr(10, 16) == md5Hex(reading.plainText + derived.b).substr(0, 16);
    if (!reading.guardMatches) {
        reading.problem = "the MD5 guard does not match";
        return reading;
    }
    reading.params = splitParams(reading.plainText);
    reading.deciphered = true;
    return reading;
}

}  // namespace devserver
