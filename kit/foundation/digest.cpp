#include "kit/foundation/digest.h"

#include <glib.h>

#include <memory>

namespace kit {

namespace {

struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
using GlibText = std::unique_ptr<char, GFreeDeleter>;  // text GLib made

}  // namespace

std::string md5Hex(std::string_view bytes) {
    // Lower-case hex digits, as GLib gives them.
    const GlibText hex(g_compute_checksum_for_data(
        G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
    return hex ? std::string(hex.get()) : std::string();
}

std::string base64Encode(std::string_view bytes) {
    if (bytes.empty()) return {};
    const GlibText text(
        g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
    return text ? std::string(text.get()) : std::string();
}

std::optional<std::string> base64Decode(std::string_view text) {
    // Keep only the alphabet; refuse anything else. Padding may be missing.
    std::string clean;
    clean.reserve(text.size());
    size_t padding = 0;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '+' || c == '/';
        if (c == '=') {
            ++padding;
            continue;
        }
        if (!alpha || padding > 0) return std::nullopt;  // data after padding
        clean += c;
    }
    if (padding > 2) return std::nullopt;
    size_t rem = clean.size() % 4;
    if (rem == 1) return std::nullopt;
    if (padding && (clean.size() + padding) % 4 != 0) return std::nullopt;
    size_t outLen = clean.size() / 4 * 3 + (rem == 2 ? 1 : rem == 3 ? 2 : 0);
    if (rem) clean.append(4 - rem, '=');
    if (clean.empty()) return std::string();
    // Only the alphabet and whole padded groups are left: the decoding is exact.
    gsize n = 0;
    const std::unique_ptr<guchar, GFreeDeleter> out(g_base64_decode(clean.c_str(), &n));
    if (!out || n != outLen) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(out.get()), n);
}

}  // namespace kit
