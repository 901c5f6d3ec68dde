#pragma once

#include <string>
#include <string_view>

// Columns as the client counts them (UTF-16 code units unless the client
// chose UTF-8) and as the engine counts them (bytes of the line).
class PositionEncoding {
public:
    explicit PositionEncoding(bool utf16 = true)
        : m_utf16(utf16)
    {
    }
    bool utf16() const { return m_utf16; }

    // The byte column of a client column; past the end of the line: its end.
    int toBytes(std::string_view line, int column) const;
    // The client column of a byte column.
    int fromBytes(std::string_view line, int column) const;
    // The byte offset in `text` of a client (line, column); past the end: the end.
    size_t offsetOf(const std::string &text, int line, int column) const;

private:
    bool m_utf16;
};
