/*
 * Finds sprite tables in assembly source, turns them into bitmaps, and writes bitmaps back as data
 * rows. parseLine sorts each line into a bare label, a row (an optional label and a `.db`/`.byte`
 * of literal bytes only) or anything else, and keeps each byte's notation and the line's layout.
 * readTables groups a label with the unlabelled rows under it and picks a row width from comment
 * hints, the bytes per line or the screen size. readSprites pairs adjacent tables into masked or
 * grey sprites; spriteAt and spriteOfSymbol find the sprite covering a line. The bitmap helpers
 * return new bitmaps, which rewriteRows and newRows turn back into text.
 */
#include "sprites.h"

#include "analysis.h"

#include "asm/sourcescan.h"

#include <algorithm>

namespace z80lang {

namespace {

using z80asm::scan::isSpace;
using z80asm::scan::trim;

// ASCII-only lowering, so the result never depends on the locale.
char lowerChar(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

std::string lowerText(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), lowerChar);
    return out;
}

// A literal byte in one of the notations rows are written in; nothing for
// anything else (an expression, a label, a string, a value over 255).
std::optional<std::pair<uint8_t, ByteStyle>> literalByte(std::string_view text)
{
    // Text over 12 characters is refused before any parsing, even when leading zeros would keep
    // the value small.
    if (text.empty() || text.size() > 12)
        return std::nullopt;
    ByteStyle style;
    std::string_view digits = text;
    int base = 10;
    const char last = text.back();
    // Notations are tried in order: `%`, `$`, an h/H suffix after a leading digit (so a word such
    // as `ah` is not read as hex), a b/B suffix, then decimal. Because the h test comes first,
    // "0Bh" is hex 11, not binary.
    if (text.front() == '%') {
        digits = text.substr(1);
        base = 2;
        style.base = ByteStyle::BinaryPrefix;
    } else if (text.front() == '$') {
        digits = text.substr(1);
        base = 16;
        style.base = ByteStyle::HexPrefix;
    } else if ((last == 'h' || last == 'H') && z80asm::scan::isDigit(text.front())) {
        digits = text.substr(0, text.size() - 1);
        base = 16;
        style.base = ByteStyle::HexSuffix;
        style.upperSuffix = last == 'H';
    } else if ((last == 'b' || last == 'B') && text.size() > 1) {
        digits = text.substr(0, text.size() - 1);
        base = 2;
        style.base = ByteStyle::BinarySuffix;
        style.upperSuffix = last == 'B';
    } else {
        style.base = ByteStyle::Decimal;
    }
    if (digits.empty())
        return std::nullopt;
    unsigned value = 0;
    bool sawLower = false;
    bool sawUpper = false;
    // A digit too large for the base (such as '2' in binary) rejects the text. The value is
    // checked after each digit, so "256" fails on its last digit before the unsigned value could
    // grow.
    for (char c : digits) {
        unsigned d = 0;
        if (c >= '0' && c <= '9')
            d = unsigned(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = unsigned(c - 'a' + 10), sawLower = true;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = unsigned(c - 'A' + 10), sawUpper = true;
        else
            return std::nullopt;
        if (d >= unsigned(base))
            return std::nullopt;
        value = value * unsigned(base) + d;
        if (value > 255)
            return std::nullopt;
    }
    // The written digit count includes leading zeros, so a rewrite of "$0F" keeps two hex digits.
    style.digits = int(digits.size());
    // Digits count as upper case unless lower-case hex letters appeared and no upper-case ones
    // did; "$10" and "$aF" both count as upper.
    style.upperDigits = !(sawLower && !sawUpper);
    return std::make_pair(uint8_t(value), style);
}

enum class LineKind { Other, Label, Row };

// One source line sorted for table reading: Label when it holds only a label, Row when it holds
// literal bytes.
struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string label;
    std::string comment; // lower case, for the hints a comment gives
    // Holds the line's head, tail and separator, so a rewrite keeps the original layout; styles
    // run parallel to `bytes`.
    SpriteLine row;      // when it holds values
    std::vector<uint8_t> bytes;
};

bool isDataDirective(std::string_view word)
{
    const std::string w = lowerText(word);
    return w == "db" || w == "byte";
}

ParsedLine parseLine(const std::string &line, int number)
{
    ParsedLine p;
    const std::string_view code = z80asm::scan::stripComment(line);
    // The comment is whatever follows the code part, so its start is the length of the stripped
    // code.
    p.comment = lowerText(std::string_view(line).substr(code.size()));
    // A line with more than one statement is never a row.
    if (z80asm::scan::splitStatements(code).size() > 1)
        return p;
    size_t i = 0;
    // A label must start in column 0; any other non-space character in column 0 makes the line
    // Other. A trailing colon is consumed.
    if (!code.empty() && !isSpace(code[0])) {
        if (!z80asm::scan::isIdentStart(code[0]))
            return p;
        while (i < code.size() && !z80asm::scan::isLabelEnd(code[i]))
            ++i;
        p.label = std::string(code.substr(0, i));
        if (i < code.size() && code[i] == ':')
            ++i;
    }
    while (i < code.size() && isSpace(code[i]))
        ++i;
    if (i == code.size()) {
        p.kind = p.label.empty() ? LineKind::Other : LineKind::Label;
        return p;
    }
    // Only dotted or hashed directives are recognised, such as `.db` or `#byte`; a bare `db`
    // leaves the line Other.
    if (code[i] != '.' && code[i] != '#')
        return p;
    size_t wordEnd = i + 1;
    while (wordEnd < code.size() && z80asm::scan::isIdentChar(code[wordEnd]))
        ++wordEnd;
    // The directive word must be followed by a space, so `.db` with nothing after it or `.dbx`
    // does not count as a row.
    if (!isDataDirective(code.substr(i + 1, wordEnd - i - 1)) || wordEnd == code.size() || !isSpace(code[wordEnd]))
        return p;
    const std::string_view operandText = code.substr(wordEnd);
    const std::vector<std::string_view> operands = z80asm::scan::splitOperands(operandText);
    if (operands.empty())
        return p;
    // A single operand that is not a literal byte (an expression, a label, a string) rejects the
    // whole line.
    for (std::string_view operand : operands) {
        const auto literal = literalByte(operand);
        if (!literal)
            return p;
        p.bytes.push_back(literal->first);
        p.row.styles.push_back(literal->second);
    }
    // The operand views are taken as pointing into `line`, so pointer differences give byte
    // offsets: head is everything before the first operand, and tail is everything after the last
    // one, comment included.
    const size_t first = size_t(operands.front().data() - line.data());
    const size_t lastEnd = size_t(operands.back().data() + operands.back().size() - line.data());
    p.row.line = number;
    p.row.head = line.substr(0, first);
    p.row.tail = line.substr(lastEnd);
    // The separator is copied from between the first two operands so rewritten rows keep their
    // spacing; a one-byte line has none to copy and gets ", ".
    if (operands.size() > 1) {
        const size_t end0 = size_t(operands[0].data() + operands[0].size() - line.data());
        p.row.separator = line.substr(end0, size_t(operands[1].data() - line.data()) - end0);
    } else {
        p.row.separator = ", ";
    }
    p.kind = LineKind::Row;
    return p;
}

// A width a comment gives: "16x12" or "width 16".
int givenWidth(const std::string &comment)
{
    for (size_t i = 0; i < comment.size(); ++i) {
        if (!z80asm::scan::isDigit(comment[i]) || (i > 0 && z80asm::scan::isDigit(comment[i - 1])))
            continue;
        size_t j = i;
        int number = 0;
        while (j < comment.size() && z80asm::scan::isDigit(comment[j]) && number < 10000)
            number = number * 10 + (comment[j++] - '0');
        size_t k = j;
        while (k < comment.size() && comment[k] == ' ')
            ++k;
        // The 'x' may have spaces on both sides but must be followed by a digit: "16 x 12" gives
        // 16, while "16x" alone does not match.
        if (k < comment.size() && comment[k] == 'x' && k + 1 < comment.size()) {
            size_t m = k + 1;
            while (m < comment.size() && comment[m] == ' ')
                ++m;
            if (m < comment.size() && z80asm::scan::isDigit(comment[m]))
                return number;
        }
    }
    // Only the first "width" is looked at; spaces, ':' and '=' may follow it, so "width: 24" gives
    // 24, and a "width" with no digits after it gives 0.
    const size_t at = comment.find("width");
    if (at != std::string::npos) {
        size_t j = at + 5;
        while (j < comment.size() && (comment[j] == ' ' || comment[j] == ':' || comment[j] == '='))
            ++j;
        int number = 0;
        while (j < comment.size() && z80asm::scan::isDigit(comment[j]) && number < 10000)
            number = number * 10 + (comment[j++] - '0');
        return number;
    }
    return 0;
}

bool mentions(const std::string &text, const char *word)
{
    return text.find(word) != std::string::npos;
}

// Whether nothing but blank and comment lines stands between two tables.
bool adjacent(const std::vector<std::string> &lines, const SpriteTable &a, const SpriteTable &b)
{
    // Checks the lines between a's last row and b's label line; lines that are empty or only a
    // comment after stripping do not separate the tables.
    for (int line = a.lastLine + 1; line < b.labelLine; ++line) {
        if (!trim(z80asm::scan::stripComment(lines[size_t(line)])).empty())
            return false;
    }
    return true;
}

bool sameShape(const SpriteTable &a, const SpriteTable &b)
{
    // Masks and grey planes must match the image byte for byte in size and row width, and
    // interleaved tables already carry their own mask.
    return a.bytes.size() == b.bytes.size() && a.rowBytes == b.rowBytes && !a.interleaved && !b.interleaved;
}

// Any label containing "mask" in any case, such as `shipMask`, is taken as the mask of its
// neighbour.
bool namesMask(const SpriteTable &t)
{
    return mentions(lowerText(t.label), "mask");
}

// An interleaved table keeps the image in the first half of each row and the mask in the second:
// with rowBytes 4, bytes 0-1 of each row are image and bytes 2-3 are mask, giving two
// 16-pixel-wide bitmaps.
Sprite spriteOf(const SpriteTable &table, const std::string &path)
{
    Sprite s;
    s.path = path;
    s.table = table;
    s.firstLine = table.labelLine;
    s.lastLine = table.lastLine;
    if (!table.interleaved) {
        s.image = bitmapOf(table.bytes, table.rowBytes * 8);
        return s;
    }
    const size_t half = size_t(table.rowBytes / 2);
    std::vector<uint8_t> image;
    std::vector<uint8_t> mask;
    for (size_t row = 0; row + size_t(table.rowBytes) <= table.bytes.size(); row += size_t(table.rowBytes)) {
        image.insert(image.end(), table.bytes.begin() + long(row), table.bytes.begin() + long(row + half));
        mask.insert(mask.end(), table.bytes.begin() + long(row + half), table.bytes.begin() + long(row + 2 * half));
    }
    s.image = bitmapOf(image, int(half) * 8);
    s.mask = bitmapOf(mask, int(half) * 8);
    return s;
}

// Moves every line number of the table by `by`, turning numbers relative to a window back into
// document lines.
void shiftLines(SpriteTable &t, int by)
{
    t.labelLine += by;
    t.firstLine += by;
    t.lastLine += by;
    for (SpriteLine &l : t.lines)
        l.line += by;
}

} // namespace

// Digits are built from the lowest upward. Binary is padded to eight digits, hex to its written
// digit count (at most four), and decimal is not padded. For example, 10 in an upper-case
// one-digit HexSuffix style gives "A", which becomes "0AH".
std::string byteText(uint8_t value, const ByteStyle &style)
{
    const int base = (style.base == ByteStyle::BinaryPrefix || style.base == ByteStyle::BinarySuffix) ? 2
                     : (style.base == ByteStyle::Decimal)                                             ? 10
                                                                                                      : 16;
    const char *digitChars = style.upperDigits ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string digits;
    unsigned v = value;
    do {
        digits.insert(digits.begin(), digitChars[v % unsigned(base)]);
        v /= unsigned(base);
    } while (v != 0);
    // Binary rows are pictures: all eight pixels are written, so columns line up.
    const int width = base == 2 ? 8 : base == 16 ? std::min(style.digits, 4) : 0;
    while (int(digits.size()) < width)
        digits.insert(digits.begin(), '0');
    switch (style.base) {
    case ByteStyle::BinaryPrefix: return "%" + digits;
    case ByteStyle::BinarySuffix: return digits + (style.upperSuffix ? "B" : "b");
    case ByteStyle::HexPrefix: return "$" + digits;
    case ByteStyle::HexSuffix:
        // A hex number starting with a letter would read as a label.
        if (!z80asm::scan::isDigit(digits.front()))
            digits.insert(digits.begin(), '0');
        return digits + (style.upperSuffix ? "H" : "h");
    case ByteStyle::Decimal: return digits;
    }
    return digits;
}

// The width is rounded down to whole bytes (at least one), only whole rows count toward the
// height, and leftover bytes are ignored. The high bit of each byte is the leftmost pixel, so 0x80
// lights x = 0.
Bitmap bitmapOf(const std::vector<uint8_t> &bytes, int width)
{
    Bitmap b;
    const int rowBytes = std::max(1, width / 8);
    b.width = rowBytes * 8;
    b.height = int(bytes.size()) / rowBytes;
    b.pixels.resize(size_t(b.width) * size_t(b.height));
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            const uint8_t byte = bytes[size_t(y * rowBytes + x / 8)];
            b.pixels[size_t(y * b.width + x)] = uint8_t((byte >> (7 - x % 8)) & 1);
        }
    }
    return b;
}

// The inverse of bitmapOf: the width is rounded up to whole bytes and the padding bits stay 0. At
// width 10, pixels 8 and 9 land in bits 7 and 6 of each row's second byte.
std::vector<uint8_t> bytesOf(const Bitmap &picture)
{
    const int rowBytes = (picture.width + 7) / 8;
    std::vector<uint8_t> bytes(size_t(rowBytes) * size_t(picture.height), 0);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (picture.at(x, y))
                bytes[size_t(y * rowBytes + x / 8)] |= uint8_t(0x80u >> (x % 8));
        }
    }
    return bytes;
}

// Pixels wrap around both edges. The double modulo keeps negative shifts in range: dx = -1 on
// width 8 gives (0 - 1) % 8 = -1, then +8 and % 8 gives 7.
Bitmap shifted(const Bitmap &picture, int dx, int dy)
{
    Bitmap out = picture;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const int tx = ((x + dx) % picture.width + picture.width) % picture.width;
            const int ty = ((y + dy) % picture.height + picture.height) % picture.height;
            out.pixels[size_t(ty) * size_t(out.width) + size_t(tx)] = uint8_t(picture.at(x, y));
        }
    }
    return out;
}

// Horizontally mirrors the columns; otherwise mirrors the rows.
Bitmap flipped(const Bitmap &picture, bool horizontally)
{
    Bitmap out = picture;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const int sx = horizontally ? picture.width - 1 - x : x;
            const int sy = horizontally ? y : picture.height - 1 - y;
            out.pixels[size_t(y) * size_t(out.width) + size_t(x)] = uint8_t(picture.at(sx, sy));
        }
    }
    return out;
}

// A quarter turn clockwise: the top-left pixel goes to the top-right. The new width is rounded up
// to a multiple of 8 so it stays byte-aligned, so a 16x12 picture becomes 16x16 with zero columns
// on the right.
Bitmap rotated(const Bitmap &picture)
{
    Bitmap out;
    out.width = (picture.height + 7) / 8 * 8;
    out.height = picture.width;
    out.pixels.assign(size_t(out.width) * size_t(out.height), 0);
    // Pixel (x, y) goes to (height - 1 - y, x).
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x)
            out.pixels[size_t(x) * size_t(out.width) + size_t(picture.height - 1 - y)] = uint8_t(picture.at(x, y));
    }
    return out;
}

Bitmap inverted(const Bitmap &picture)
{
    Bitmap out = picture;
    for (uint8_t &p : out.pixels)
        p = uint8_t(p ? 0 : 1);
    return out;
}

// Keeps the top-left part and crops or pads with 0 on the right and bottom. Negative sizes give an
// empty bitmap, and the copy loops then run zero times.
Bitmap resized(const Bitmap &picture, int width, int height)
{
    Bitmap out;
    out.width = std::max(0, width);
    out.height = std::max(0, height);
    out.pixels.assign(size_t(out.width) * size_t(out.height), 0);
    for (int y = 0; y < std::min(height, picture.height); ++y) {
        for (int x = 0; x < std::min(width, picture.width); ++x)
            out.pixels[size_t(y) * size_t(out.width) + size_t(x)] = uint8_t(picture.at(x, y));
    }
    return out;
}

// Two or three planes give four shades; a plain or masked sprite has two.
int Sprite::shades() const
{
    return planes.size() >= 2 ? 4 : 2;
}

// With two planes, the first weighs 2 and the second 1, giving 0-3. With three planes, the lit
// planes are counted, also 0-3. Otherwise the image bit decides.
int Sprite::shade(int x, int y) const
{
    if (planes.size() == 2)
        return (planes[0].at(x, y) ? 2 : 0) + (planes[1].at(x, y) ? 1 : 0);
    if (planes.size() == 3)
        return int(planes[0].at(x, y)) + int(planes[1].at(x, y)) + int(planes[2].at(x, y));
    return image.at(x, y) ? 1 : 0;
}

std::string Sprite::sizeText() const
{
    return std::to_string(image.width) + "x" + std::to_string(image.height);
}

// A table starts on a labelled line that is a bare label or a row, and runs over the unlabelled
// rows that follow it directly. A blank line, a comment, an instruction or a new label ends it.
// Hints come from the label line's comment, plus the first row's comment when the label stands
// alone.
std::vector<SpriteTable> readTables(const std::vector<std::string> &lines)
{
    std::vector<SpriteTable> tables;
    const int count = int(lines.size());
    for (int i = 0; i < count;) {
        ParsedLine head = parseLine(lines[size_t(i)], i);
        if (head.label.empty() || (head.kind != LineKind::Label && head.kind != LineKind::Row)) {
            ++i;
            continue;
        }
        SpriteTable t;
        t.label = head.label;
        t.labelLine = i;
        std::string hints = head.comment;
        if (head.kind == LineKind::Row) {
            t.lines.push_back(head.row);
            t.bytes = head.bytes;
        }
        int next = i + 1;
        for (; next < count; ++next) {
            ParsedLine row = parseLine(lines[size_t(next)], next);
            if (row.kind != LineKind::Row || !row.label.empty())
                break;
            if (t.lines.empty())
                hints += row.comment;
            t.lines.push_back(row.row);
            t.bytes.insert(t.bytes.end(), row.bytes.begin(), row.bytes.end());
        }
        // A label without rows moves the scan on by one line; otherwise the scan resumes after the
        // table's last row.
        i = t.lines.empty() ? i + 1 : next;
        if (t.lines.empty())
            continue;
        t.firstLine = t.lines.front().line;
        t.lastLine = t.lines.back().line;
        t.grey = mentions(hints, "grey") || mentions(hints, "gray");
        // Only a table whose label does not name a mask and that is not grey can be interleaved,
        // and it needs a "masked" or "interleaved" hint.
        t.interleaved = !namesMask(t) && !t.grey && (mentions(hints, "masked") || mentions(hints, "interleaved"));
        const size_t perLine = t.lines.front().styles.size();
        const bool even = std::all_of(t.lines.begin(), t.lines.end(),
                                      [perLine](const SpriteLine &l) { return l.styles.size() == perLine; });
        const int factor = t.interleaved ? 2 : 1;
        // The row width is chosen in this order. First a comment width (a multiple of 8 from 8 to
        // 256) times the factor. Then the bytes per line, when all lines agree and hold 2 or 3
        // image bytes each. Then 768 bytes as a full screen. Otherwise one byte per row (two if
        // interleaved). For example, 24 bytes written two per line with no hint give 16x12.
        const int width = givenWidth(hints);
        if (width >= 8 && width % 8 == 0 && width <= 256)
            t.rowBytes = width / 8 * factor;
        else if (even && perLine % size_t(factor) == 0 && perLine / size_t(factor) >= 2
                 && perLine / size_t(factor) <= 3)
            t.rowBytes = int(perLine);
        else if (t.bytes.size() == 768 && !t.interleaved)
            t.rowBytes = 12; // a whole 96x64 screen
        else
            t.rowBytes = factor;
        // A width that does not divide the byte count falls back to the factor. A table that still
        // does not divide evenly, or has under two rows, is dropped: "width 16" over 7 bytes ends
        // as 7 rows 8 pixels wide.
        if (t.bytes.size() % size_t(t.rowBytes) != 0)
            t.rowBytes = factor;
        if (t.bytes.size() % size_t(t.rowBytes) != 0 || t.bytes.size() / size_t(t.rowBytes) < 2)
            continue;
        tables.push_back(std::move(t));
    }
    return tables;
}

// Tables are taken in source order, and `taken` marks tables already joined to an earlier one. A
// grey table takes up to two adjacent same-shape tables after it as further planes. A plain table
// joins its adjacent same-shape neighbour when exactly one of the two labels names a mask, in
// either order.
std::vector<Sprite> readSprites(const std::vector<std::string> &lines, const std::string &path)
{
    const std::vector<SpriteTable> tables = readTables(lines);
    std::vector<Sprite> sprites;
    std::vector<bool> taken(tables.size(), false);
    for (size_t a = 0; a < tables.size(); ++a) {
        if (taken[a])
            continue;
        const SpriteTable &t = tables[a];
        Sprite s = spriteOf(t, path);
        if (t.grey) {
            s.planes.push_back(s.image);
            s.planeLabels.push_back(t.label);
            for (size_t b = a + 1; b < tables.size() && b < a + 3; ++b) {
                if (!adjacent(lines, tables[b - 1], tables[b]) || !sameShape(t, tables[b]))
                    break;
                s.planes.push_back(bitmapOf(tables[b].bytes, t.rowBytes * 8));
                s.planeLabels.push_back(tables[b].label);
                s.lastLine = tables[b].lastLine;
                taken[b] = true;
            }
            // A grey table with no matching neighbour stays a plain two-shade sprite.
            if (s.planes.size() < 2) {
                s.planes.clear();
                s.planeLabels.clear();
            }
        } else if (!t.interleaved && a + 1 < tables.size() && adjacent(lines, t, tables[a + 1])
                   && sameShape(t, tables[a + 1]) && namesMask(t) != namesMask(tables[a + 1])) {
            // The mask may come before the image; the sprite still spans from the first label to
            // the second table's last row.
            const SpriteTable &image = namesMask(t) ? tables[a + 1] : t;
            const SpriteTable &mask = namesMask(t) ? t : tables[a + 1];
            s = spriteOf(image, path);
            s.mask = bitmapOf(mask.bytes, mask.rowBytes * 8);
            s.maskTable = mask;
            s.firstLine = t.labelLine;
            s.lastLine = tables[a + 1].lastLine;
            taken[a + 1] = true;
        }
        sprites.push_back(std::move(s));
    }
    return sprites;
}

// Reparses every line on each call and returns the first sprite whose span, from label line to
// last row, contains `line`.
std::optional<Sprite> spriteAt(const std::vector<std::string> &lines, int line, const std::string &path)
{
    for (Sprite &s : readSprites(lines, path)) {
        if (line >= s.firstLine && line <= s.lastLine)
            return std::move(s);
    }
    return std::nullopt;
}

std::string spriteText(const Sprite &sprite)
{
    // Five glyphs from empty to full.
    static const char *const Shade[] = {"·", "░", "▒", "▓", "█"};
    std::string text;
    if (!sprite.planes.empty())
        text = "grey sprite " + sprite.sizeText() + ", " + std::to_string(sprite.planes.size()) + " planes";
    else if (!sprite.mask.isEmpty())
        text = "masked sprite " + sprite.sizeText() + " (image, mask)";
    else
        text = "sprite " + sprite.sizeText();
    const int top = sprite.shades() - 1;
    for (int y = 0; y < sprite.image.height; ++y) {
        text += '\n';
        for (int x = 0; x < sprite.image.width; ++x)
            text += Shade[(sprite.shade(x, y) * 4 + top / 2) / top];
        // The mask is drawn to the right of the image, two spaces apart.
        if (!sprite.mask.isEmpty() && y < sprite.mask.height) {
            text += "  ";
            for (int x = 0; x < sprite.mask.width; ++x)
                text += sprite.mask.at(x, y) ? "█" : "·";
        }
    }
    return text;
}

// Only labels can name a sprite. The window starts up to 256 lines above the label and reaches
// 2048 past it, and the sprite's line numbers are moved back by `first` afterwards.
std::optional<Sprite> spriteOfSymbol(const Analysis &analysis, const Symbol &symbol)
{
    if (symbol.kind != SymbolKind::Label)
        return std::nullopt;
    // A window around the label is enough: masks and planes stand beside it.
    const int line = symbol.definition.range.start.line;
    const int first = std::max(0, line - 256);
    std::vector<std::string> lines;
    for (int l = first; l < line + 2048; ++l)
        lines.push_back(analysis.lineText(symbol.definition.path, l));
    std::optional<Sprite> s = spriteAt(lines, line - first, symbol.definition.path);
    if (!s)
        return s;
    shiftLines(s->table, first);
    if (s->maskTable)
        shiftLines(*s->maskTable, first);
    s->firstLine += first;
    s->lastLine += first;
    return s;
}

// Empty when the label names no sprite.
std::string spriteHoverText(const Analysis &analysis, const Symbol &symbol)
{
    const std::optional<Sprite> s = spriteOfSymbol(analysis, symbol);
    return s ? spriteText(*s) : std::string();
}

// The old styles are flattened in order, and byte i takes style i, or the last style once the new
// bytes outnumber the old. When every old line held exactly one image row, new lines hold
// `rowBytes` bytes each; otherwise they keep the first line's count. Old line shapes are reused by
// index.
std::vector<std::string> rewriteRows(const SpriteTable &table, const std::vector<uint8_t> &bytes, int rowBytes)
{
    std::vector<ByteStyle> styles;
    for (const SpriteLine &l : table.lines)
        styles.insert(styles.end(), l.styles.begin(), l.styles.end());
    const bool rowPerLine = std::all_of(table.lines.begin(), table.lines.end(), [&table](const SpriteLine &l) {
        return int(l.styles.size()) == table.rowBytes;
    });
    const size_t perLine = rowPerLine ? size_t(std::max(1, rowBytes)) : table.lines.front().styles.size();
    // A line added past the old rows looks like the last row, without a label or comment.
    SpriteLine added = table.lines.back();
    added.tail.clear();
    // When the only old line also carried the label, an added line keeps only the part from the
    // directive on, behind a tab: "ship: .db " becomes "\t.db ".
    if (table.lines.size() == 1 && !added.head.empty() && !isSpace(added.head[0])) {
        const size_t directive = added.head.find_first_of(".#");
        added.head = "\t" + added.head.substr(directive == std::string::npos ? 0 : directive);
    }
    std::vector<std::string> out;
    for (size_t at = 0, index = 0; at < bytes.size(); at += perLine, ++index) {
        const SpriteLine &shape = index < table.lines.size() ? table.lines[index] : added;
        std::string line = shape.head;
        for (size_t i = at; i < std::min(bytes.size(), at + perLine); ++i) {
            if (i > at)
                line += shape.separator;
            line += byteText(bytes[i], styles.empty() ? ByteStyle() : styles[std::min(i, styles.size() - 1)]);
        }
        out.push_back(line + shape.tail);
    }
    return out;
}

// Writes an optional `label:` line, then one `\t.db ` line per bitmap row with its bytes joined by
// commas in the default style.
std::vector<std::string> newRows(const std::string &label, const Bitmap &picture)
{
    const std::vector<uint8_t> bytes = bytesOf(picture);
    const size_t rowBytes = size_t((picture.width + 7) / 8);
    std::vector<std::string> out;
    if (!label.empty())
        out.push_back(label + ":");
    for (size_t at = 0; at < bytes.size(); at += rowBytes) {
        std::string line = "\t.db ";
        for (size_t i = at; i < at + rowBytes; ++i)
            line += (i > at ? "," : "") + byteText(bytes[i], ByteStyle());
        out.push_back(line);
    }
    return out;
}

} // namespace z80lang
