/*
 * Turns numbers and byte strings into the text shown to users: hex in the sources' own `h`
 * notation, a value in both hex and decimal, and bytes either as a quoted string or as hex pairs
 * separated by blanks. valueText is built on hexText; the other two functions stand alone.
 */
#include "valuetext.h"

#include <cstdio>

namespace z80lang {

std::string hexText(int32_t value)
{
    if (value < 0)
        return std::to_string(value);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", unsigned(value));
    std::string hex(buffer);
    // A leading letter gets a 0 so the text reads as a number rather than a name: 0xFE6E gives
    // "0FE6Eh", and 5 is padded below to "05h".
    if (hex[0] >= 'A' && hex[0] <= 'F')
        hex.insert(hex.begin(), '0');
    if (hex.size() < 2)
        hex.insert(hex.begin(), '0');
    return hex + "h";
}

std::string valueText(int32_t value)
{
    // A negative value that fits in 16 bits also shows its two's complement, e.g. -2 gives "-2
    // (0FFFEh)". Smaller values fall through to hexText, which gives decimal alone, e.g. "-40000
    // (-40000)".
    if (value < 0 && value >= -32768)
        return std::to_string(value) + " (" + hexText(value & 0xFFFF) + ")";
    return hexText(value) + " (" + std::to_string(value) + ")";
}

std::string charactersText(std::string_view bytes)
{
    std::string out = "\"";
    for (char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        // Quotes and backslashes are escaped like bytes outside the printable range, so the
        // closing quote stays unambiguous: a `"` becomes \22.
        if (b >= 0x20 && b < 0x7F && c != '"' && c != '\\') {
            out += c;
        } else {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\%02X", unsigned(b));
            out += buffer;
        }
    }
    return out + "\"";
}

std::string bytesText(std::string_view bytes)
{
    std::string out;
    for (char c : bytes) {
        char buffer[4];
        std::snprintf(buffer, sizeof buffer, "%02X", unsigned(static_cast<unsigned char>(c)));
        if (!out.empty())
            out += ' ';
        out += buffer;
    }
    return out;
}

} // namespace z80lang
