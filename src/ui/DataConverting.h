// Numbers and flags read out of parsed JSON values of any type. Each converter takes whatever a
// JSON object gave for a key (a text, a number, a boolean, null, a container, or nothing) and never
// fails: a missing value, null or anything that is neither text nor number gives 0 / 0.0 / false.
// Booleans count as the numbers 1 and 0.
#pragma once

#include <cstdint>
#include <string_view>

#include "kit/foundation/json.h"

// Integer value: a number cut toward zero and saturated at the int64 range (NaN -> 0); a text's
// leading integer (leading white space, optional sign, decimal digits; none -> 0; saturating).
int64_t intData(const kit::Json* value);
int64_t intData(const kit::Json& value);
// The value under `key` when `object` is a JSON object; otherwise as if missing.
int64_t intData(const kit::Json& object, std::string_view key);

// Floating-point value: a number's own value; a text's leading decimal floating-point text, read
// the same way in every locale (none -> 0.0).
double doubleData(const kit::Json* value);
double doubleData(const kit::Json& value);
double doubleData(const kit::Json& object, std::string_view key);

// Boolean value: any non-zero number is true; a text is true when, after leading white space, an
// optional sign and leading zeros, its first character is Y, y, T, t or a digit 1 to 9.
bool boolData(const kit::Json* value);
bool boolData(const kit::Json& value);
bool boolData(const kit::Json& object, std::string_view key);
