#pragma once

// The character classes of the TASM dialect, in one place: the assembler, the
// editor's colouring and Go to Definition must agree on what a name, a blank
// and a digit are, or the editor shows a word the assembler reads otherwise.
namespace z80asm::chars {

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

constexpr bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// What starts a label, a name or a word: a letter or `_`.
constexpr bool isIdentStart(char c)
{
    return isLetter(c) || c == '_';
}

// What a mnemonic, a register, a directive or a number token holds.
constexpr bool isIdentChar(char c)
{
    return isIdentStart(c) || isDigit(c);
}

// A name in an expression or a macro word: letters, digits, `_` and `.`
// (`foo.bar` is one name). Column-1 labels may hold more; see isLabelEnd.
constexpr bool isNameChar(char c)
{
    return isIdentChar(c) || c == '.';
}

// A blank inside a line.
constexpr bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}

// Where a column-1 label ends: TASM ends it only at a blank or `:`
// (`K_Y-VARS` is one label); `=` ends it too, for `name=value`.
constexpr bool isLabelEnd(char c)
{
    return isSpace(c) || c == ':' || c == '=';
}

constexpr char toUpper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

} // namespace z80asm::chars
