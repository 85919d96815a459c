// Leading numbers of texts, the lenient way: never throws, never fails.
#pragma once

#include <cstdint>
#include <string_view>

namespace kit {

// Skips leading white space, reads an optional sign and the decimal digits that follow; no digits
// -> 0; beyond the int64 range -> INT64_MAX / INT64_MIN.
int64_t parseLeadingInteger(std::string_view text);
// Skips leading white space and reads the longest leading floating-point text ("12.5e3", ".5",
// "-3."), the same in every locale; none -> 0.0; too large -> +-HUGE_VAL. "nan" and "inf" texts
// read as 0.0 so that no NaN or infinity comes out of a text.
double parseLeadingDouble(std::string_view text);

}  // namespace kit

namespace kit {

// A number cut toward zero, saturating at the int64 range; NaN -> 0.
int64_t truncateToInteger(double value);
// The boolean value of a text: after leading white space, an optional sign and leading zeros, true
// when the first character is Y, y, T, t or a digit 1 to 9.
bool parseLeadingBool(std::string_view text);

}  // namespace kit
