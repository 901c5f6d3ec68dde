/*
 * Converts columns between the client's count (UTF-16 code units) and the engine's (bytes of the
 * line), decoding UTF-8 leniently one character at a time. toBytes and fromBytes both walk the
 * line from its start with characterAt, so each call costs time linear in the column; offsetOf
 * first skips whole lines, then lets toBytes place the column within the line it lands on.
 */
#include "positionencoding.h"

#include <algorithm>

namespace {

struct Character {
    size_t bytes;
    int units; // UTF-16 code units
};

// False past the end of the line, so a sequence cut short by the line's end is one stray byte and
// nothing beyond the line is read.
bool inRange(std::string_view line, size_t i, unsigned char low, unsigned char high)
{
    if (i >= line.size())
        return false;
    const unsigned char b = static_cast<unsigned char>(line[i]);
    return b >= low && b <= high;
}

// The character that starts at byte `i`. A byte that starts no well-formed
// UTF-8 sequence (a CP437 or Latin-1 byte kept as it was) is a character of
// its own: clients show it as one replacement character, one unit.
Character characterAt(std::string_view line, size_t i)
{
    const unsigned char b = static_cast<unsigned char>(line[i]);
    if (b < 0x80)
        return {1, 1};
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        // After E0 the second byte must be A0-BF and after ED 80-9F, which rules out overlong
        // forms and surrogates.
        low = b == 0xE0 ? 0xA0 : 0x80;
        high = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {1, 1};
    }
    if (!inRange(line, i + 1, low, high))
        return {1, 1};
    for (size_t k = 2; k < length; ++k) {
        if (!inRange(line, i + k, 0x80, 0xBF))
            return {1, 1};
    }
    // Four-byte characters lie beyond the Basic Multilingual Plane and take a surrogate pair: F0
    // 9F 98 80 gives {4, 2}.
    return {length, length == 4 ? 2 : 1};
}

} // namespace

int PositionEncoding::toBytes(std::string_view line, int column) const
{
    if (column <= 0)
        return 0;
    if (!m_utf16)
        return int(std::min(line.size(), size_t(column)));
    int units = 0;
    size_t i = 0;
    while (i < line.size()) {
        const Character c = characterAt(line, i);
        // In "a" followed by a four-byte character, column 2 stops here with i = 1, because 1 + 2
        // > 2.
        if (units + c.units > column)
            break; // inside a surrogate pair: the character's start
        units += c.units;
        i += c.bytes;
        if (units == column)
            break;
    }
    return int(i);
}

int PositionEncoding::fromBytes(std::string_view line, int column) const
{
    if (!m_utf16)
        return column;
    int units = 0;
    // A byte column that falls inside a character counts that whole character: in "é" (C3 A9),
    // column 1 gives 1.
    for (size_t i = 0; i < line.size() && i < size_t(std::max(0, column));) {
        const Character c = characterAt(line, i);
        units += c.units;
        i += c.bytes;
    }
    return units;
}

size_t PositionEncoding::offsetOf(const std::string &text, int line, int column) const
{
    size_t start = 0;
    for (int l = 0; l < line; ++l) {
        const size_t end = text.find_first_of("\r\n", start);
        // Fewer lines than asked for: the end of the text.
        if (end == std::string::npos)
            return text.size();
        // CR LF is one line break; a lone CR or a lone LF is one too.
        start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos)
        end = text.size();
    return start + size_t(toBytes(std::string_view(text).substr(start, end - start), column));
}
