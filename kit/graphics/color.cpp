#include "kit/graphics/color.h"

#include <cctype>
#include <string>

namespace kit {

namespace {

bool isSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
}

int hexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Reads a two-character group as a hexadecimal number: leading white space skipped, stopping at
// the first character that is not a hex digit. A group without any digit reads as 0.
unsigned readHexGroup(std::string_view group) {
    size_t i = 0;
    while (i < group.size() && isSpace(group[i])) ++i;
    unsigned value = 0;
    for (; i < group.size(); ++i) {
        int digit = hexDigit(group[i]);
        if (digit < 0) break;
        value = value * 16 + unsigned(digit);
    }
    return value;
}

}  // namespace

Color colorWithHexString(std::string_view text, double alpha) {
    size_t begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    std::string s(text.substr(begin, end - begin));
    for (char& ch : s) ch = char(std::toupper(static_cast<unsigned char>(ch)));

    if (s.size() < 6) return Color::clear();
    std::string_view rest = s;
    if (rest.starts_with("0X")) rest.remove_prefix(2);
    if (rest.starts_with("#")) rest.remove_prefix(1);
    if (rest.size() != 6) return Color::clear();

    unsigned r = readHexGroup(rest.substr(0, 2));
    unsigned g = readHexGroup(rest.substr(2, 2));
    unsigned b = readHexGroup(rest.substr(4, 2));
    return Color::rgba(r / 255.0, g / 255.0, b / 255.0, alpha);
}

}  // namespace kit
