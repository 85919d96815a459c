/*
 * Reads leading numbers and booleans by scanning characters by hand. Integers are accumulated and
 * clamped without overflow, doubles are rebuilt as a plain decimal string for strtod_l in the C
 * locale, and truncation clamps at the int64 bounds.
 */
#include "kit/foundation/text_number.h"

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace kit {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

size_t skipSpace(std::string_view t, size_t i) {
    while (i < t.size() && isSpace(t[i])) ++i;
    return i;
}

}  // namespace

int64_t parseLeadingInteger(std::string_view text) {
    size_t i = skipSpace(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate as a negative number so that INT64_MIN fits.
    int64_t value = 0;
    bool saturated = false;
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    for (; i < text.size() && isDigit(text[i]); ++i) {
        if (saturated) continue;
        int digit = text[i] - '0';
        // value * 10 - digit must stay at or above kMin; the division truncates toward zero. With
        // value -922337203685477580, digit 8 gives the bound -922337203685477580 and fits exactly
        // at kMin, but digit 9 gives -922337203685477579 and saturates.
        if (value < (kMin + digit) / 10) {
            saturated = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (saturated) return negative ? kMin : std::numeric_limits<int64_t>::max();
    if (negative) return value;
    // The positive text 9223372036854775808 reaches kMin without saturating, but it has no
    // positive counterpart, so it clamps to INT64_MAX.
    if (value == kMin) return std::numeric_limits<int64_t>::max();
    return -value;
}

double parseLeadingDouble(std::string_view text) {
    size_t i = skipSpace(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Collect the number's text ourselves (so that "nan", "inf" and hex floats are not taken),
    // then convert it with strtod in the "C" locale, whatever the process's locale says.
    std::string number;
    size_t intStart = i;
    while (i < text.size() && isDigit(text[i])) number += text[i++];
    bool haveDigits = i > intStart;
    if (i < text.size() && text[i] == '.') {
        size_t fracStart = ++i;
        std::string frac;
        while (i < text.size() && isDigit(text[i])) frac += text[i++];
        if (i > fracStart) {
            haveDigits = true;
            number += '.';
            number += frac;
        }
    }
    // A lone sign or dot, such as "-" or ".", reads as 0.0, and no exponent is looked at.
    if (!haveDigits) return 0.0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        bool expNegative = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            expNegative = text[j] == '-';
            ++j;
        }
        // An "e" with no digits after it is left out, so "5e" reads as 5.
        if (j < text.size() && isDigit(text[j])) {
            int64_t exponent = 0;
            while (j < text.size() && isDigit(text[j])) {
                // The cap keeps the exponent from overflowing int64, while the loop still consumes
                // every digit.
                if (exponent < 100000) exponent = exponent * 10 + (text[j] - '0');
                ++j;
            }
            number += expNegative ? "e-" : "e";
            number += std::to_string(exponent);
        }
    }
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    double value = strtod_l(number.c_str(), nullptr, cLocale);
    if (std::isnan(value)) return 0.0;
    // The sign is applied after conversion, so "-0" gives -0.0.
    return negative ? -value : value;
}

int64_t truncateToInteger(double value) {
    if (std::isnan(value)) return 0;
    // 9223372036854775808.0 is 2^63, exactly representable and just past INT64_MAX.
    if (value >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

bool parseLeadingBool(std::string_view text) {
    size_t i = skipSpace(text, 0);
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size()) return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

}  // namespace kit
