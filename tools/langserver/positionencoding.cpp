#include "positionencoding.h"

namespace {

// UTF-16 units the byte starting a character stands for; 0 for a continuation byte.
int unitsOf(unsigned char b)
{
    if (b < 0x80)
        return 1;
    if (b < 0xC0)
        return 0;
    return b >= 0xF0 ? 2 : 1;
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
        units += unitsOf(static_cast<unsigned char>(line[i]));
        if (units > column)
            break;
        ++i;
        while (i < line.size() && unitsOf(static_cast<unsigned char>(line[i])) == 0)
            ++i;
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
    for (size_t i = 0; i < line.size() && i < size_t(column); ++i)
        units += unitsOf(static_cast<unsigned char>(line[i]));
    return units;
}

size_t PositionEncoding::offsetOf(const std::string &text, int line, int column) const
{
    size_t start = 0;
    for (int l = 0; l < line; ++l) {
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            return text.size();
        start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos)
        end = text.size();
    return start + size_t(toBytes(std::string_view(text).substr(start, end - start), column));
}
