#include "net/JSONStringEscapeCharacterEliminating.h"

#include <vector>

namespace {

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    for (size_t hit; (hit = text.find(from, start)) != std::string_view::npos;
         start = hit + from.size()) {
        out.append(text.substr(start, hit - start));
        out.append(to);
    }
    out.append(text.substr(start));
    return out;
}

// Pieces between non-overlapping occurrences of `separator`, taken from the left; a text without
// it is one piece.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (size_t hit; (hit = text.find(separator, start)) != std::string_view::npos;
         start = hit + separator.size()) {
        pieces.push_back(text.substr(start, hit - start));
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

}  // namespace

std::string removeErrorEscapeCharacter(std::string_view piece) {
    std::string s = replaceAll(piece, "\\/", "/");
    s = replaceAll(s, "\\'", "'");
    return replaceAll(s, "\\&quot;", "\\\"");
}

std::optional<std::string> eliminateEscapeCharacter(std::string_view text) {
    if (text.empty()) return std::nullopt;

    // Control characters: bytes below 0x20 never occur inside a multi-byte UTF-8 sequence, so the
    // text can be walked byte by byte. The zero character stays.
    std::string cleaned;
    cleaned.reserve(text.size() + 8);
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0x0A) {
            cleaned += "\\n";
        } else if (b >= 0x01 && b < 0x20) {
            continue;
        } else {
            cleaned += c;
        }
    }

    std::string joined;
    joined.reserve(cleaned.size() + 2);
    for (std::string_view piece : split(cleaned, "\\\\")) {
        joined += removeErrorEscapeCharacter(piece);
        joined += "\\\\";
    }
    const size_t first = joined.find_first_not_of('\\');
    if (first == std::string::npos) return std::string();
    const size_t last = joined.find_last_not_of('\\');
    return joined.substr(first, last - first + 1);
}
