#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Sprites as TI programs keep them: a label and `.db` rows of literal bytes,
// each bit a pixel (the high bit leftmost, 1 dark). Read from the text as
// written, so that an edited picture goes back in the same notation and
// layout.
namespace z80lang {

class Analysis;
struct Symbol;

// How one byte of a row is written.
struct ByteStyle {
    enum Base { BinaryPrefix, BinarySuffix, HexPrefix, HexSuffix, Decimal };
    Base base = BinaryPrefix;
    int digits = 8;           // digits as written, leading zeros included
    bool upperDigits = true;  // hex letters A-F
    bool upperSuffix = false; // `H` / `B` rather than `h` / `b`
};

// A byte written in `style`: `%00011000`, `$7E`, `0FFh`, `24`...
std::string byteText(uint8_t value, const ByteStyle &style);

// One line of a table's rows, taken apart around its values.
struct SpriteLine {
    int line = 0;
    std::string head;      // everything before the first value: label, `.db`, blanks
    std::string separator; // what stands between two values (", ")
    std::string tail;      // after the last value: blanks and the comment
    std::vector<ByteStyle> styles;
};

// A picture one bit a pixel, row by row.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // width * height, 1 set
    bool at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)] != 0; }
    bool isEmpty() const { return width == 0 || height == 0; }
};

// A table's bytes as a picture `width` pixels wide (a multiple of 8).
Bitmap bitmapOf(const std::vector<uint8_t> &bytes, int width);
// A picture's bytes, each row padded to whole bytes.
std::vector<uint8_t> bytesOf(const Bitmap &picture);

// What the sprite editor does to a picture. A shift wraps round; a rotation
// turns a quarter clockwise, the width padded to whole bytes; a new size keeps
// the top left and clears what is added.
Bitmap shifted(const Bitmap &picture, int dx, int dy);
Bitmap flipped(const Bitmap &picture, bool horizontally);
Bitmap rotated(const Bitmap &picture);
Bitmap inverted(const Bitmap &picture);
Bitmap resized(const Bitmap &picture, int width, int height);

// One labelled table of `.db` rows that reads as a picture.
struct SpriteTable {
    std::string label;
    int labelLine = 0;
    int firstLine = 0; // the first row: the label's line when the label shares it
    int lastLine = 0;
    int rowBytes = 1;         // bytes of one picture row (twice the picture's width in bytes when interleaved)
    bool interleaved = false; // each row: image bytes, then mask bytes
    bool grey = false;        // a `; grey` comment: this table and its neighbours are planes
    std::vector<uint8_t> bytes;
    std::vector<SpriteLine> lines;
};

// A sprite as it shows: a picture, with its mask and its other grey planes
// when it has them.
struct Sprite {
    std::string path; // the file, as the caller named it
    SpriteTable table;
    Bitmap image;
    Bitmap mask;                          // empty without one
    std::optional<SpriteTable> maskTable; // a mask kept as a table of its own
    std::vector<Bitmap> planes;           // grey: every plane, the first is `image`
    std::vector<std::string> planeLabels;
    int firstLine = 0; // the first and last line of every table it is made of
    int lastLine = 0;
    // Shade of a pixel from 0 (clear) to `shades() - 1` (dark).
    int shade(int x, int y) const;
    int shades() const;
    // "8x8", "16x12".
    std::string sizeText() const;
};

// Every table of `lines` that reads as a picture, in file order.
std::vector<SpriteTable> readTables(const std::vector<std::string> &lines);
// The sprites of `lines`: tables joined with their masks and grey planes; a
// mask or a later plane is no sprite of its own.
std::vector<Sprite> readSprites(const std::vector<std::string> &lines, const std::string &path = {});
// The sprite whose image, mask or plane has its label or a row on `line`.
std::optional<Sprite> spriteAt(const std::vector<std::string> &lines, int line, const std::string &path = {});

// The picture as text rows, `█` set and `·` clear (grey: `░▒▓` between),
// the mask beside the image; under a heading with its size.
std::string spriteText(const Sprite &sprite);

// The sprite a label of an assembly names, read from the lines around its
// definition; nothing when the label names no picture.
std::optional<Sprite> spriteOfSymbol(const Analysis &analysis, const Symbol &symbol);
// spriteText for the sprite a label names; empty when it names none.
std::string spriteHoverText(const Analysis &analysis, const Symbol &symbol);

// The lines that replace a table's rows (firstLine to lastLine) when its
// bytes become `bytes`, `rowBytes` to a picture row: each value in the
// notation of the value it replaces, each line with the head, separator and
// comment it had; lines added or dropped at the end as the size changes.
std::vector<std::string> rewriteRows(const SpriteTable &table, const std::vector<uint8_t> &bytes, int rowBytes);

// New rows for a picture, in binary, one picture row a line, under `label`
// (none when empty).
std::vector<std::string> newRows(const std::string &label, const Bitmap &picture);

} // namespace z80lang
