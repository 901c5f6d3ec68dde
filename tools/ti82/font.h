#pragma once
#include <array>
#include <cstdint>

// The sandbox's own two text fonts, drawn for Quillon 82 with the cell sizes
// of the calculator's: all 256 codes, none left blank but the space.
namespace ti82 {
// The large font: a 6x8 cell per code (5x7 glyph, 1-pixel gap right and below). rows[y] bit 7 = leftmost pixel,
// bits 7..2 used.
const std::array<std::uint8_t, 8> &largeGlyph(std::uint8_t code);
// The small font: variable width, 7 rows (row 6 blank). width = advance in pixels including the 1-pixel gap; rows[y]
// bit 7 = leftmost pixel.
struct SmallGlyph {
    std::uint8_t width;
    std::array<std::uint8_t, 7> rows;
};
const SmallGlyph &smallGlyph(std::uint8_t code);
} // namespace ti82
