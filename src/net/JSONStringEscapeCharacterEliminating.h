// Cleaning of server reply texts before they are parsed as JSON: raw control characters and the
// escapes "\'", "\/" and "\&quot;" that the servers may produce are made acceptable to a strict
// reader.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The cleaned text; none for an empty text. Line feeds become the escape "\n", the other control
// characters 0x01-0x1F are dropped, and the three escapes are repaired outside escaped backslash
// pairs. Backslashes at the very start and end of the text are removed.
std::optional<std::string> eliminateEscapeCharacter(std::string_view text);

// One piece between escaped backslash pairs with "\/" -> "/", "\'" -> "'" and "\&quot;" -> "\"".
std::string removeErrorEscapeCharacter(std::string_view piece);
