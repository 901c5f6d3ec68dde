#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace z80lang {

// A value as the project's sources write it: hex with an `h` (a leading 0
// before a letter) and decimal, e.g. "88B8h (35000)".
std::string valueText(int32_t value);

// Hex of a value alone, e.g. "88B8h", "0FE6Eh", "-1".
std::string hexText(int32_t value);

// Bytes as a quoted string: printable characters as they are, others as \xx.
std::string charactersText(std::string_view bytes);

// Bytes as hex pairs separated by blanks: "CD 74 8D".
std::string bytesText(std::string_view bytes);

} // namespace z80lang
