#pragma once

#include "charclass.h"

#include <string>
#include <string_view>
#include <vector>

// Character-level rules of the TASM dialect that every stage shares: where a
// quoted string or a character constant begins and ends, where a comment starts
// and where `\` separates statements.
namespace z80asm::scan {

using chars::isDigit;
using chars::isHexDigit;
using chars::isIdentChar;
using chars::isIdentStart;
using chars::isLabelEnd;
using chars::isNameChar;
using chars::isSpace;

std::string_view trim(std::string_view s);
std::string upper(std::string_view s);
// Whether `a` and `b` are the same but for the case of letters A-Z.
bool equalsNoCase(std::string_view a, std::string_view b);

// `s` without the blanks outside strings and character constants, as TASM
// reads an expression (`1000 0001b` is `10000001b`). Returns `s` itself when
// it holds no such blank, else a view of `buffer`.
std::string_view withoutBlanks(std::string_view s, std::string &buffer);

// Length of the quoted item starting at s[i] (a "string" with backslash escapes,
// or a one-character constant 'c'), or 0 when s[i] starts neither. A lone quote
// as in `af'` is not a constant.
size_t quotedLength(std::string_view s, size_t i);

// The line without its `;` comment; a `;` inside a string or a character
// constant is kept.
std::string_view stripComment(std::string_view line);

// Splits a line at every `\` outside strings and character constants.
std::vector<std::string_view> splitStatements(std::string_view line);

// Splits an operand list at commas outside parentheses, strings and character
// constants. An empty text gives no items.
std::vector<std::string_view> splitOperands(std::string_view text);

// Index of the parenthesis that closes the one at s[open], or npos.
size_t matchingParen(std::string_view s, size_t open);

} // namespace z80asm::scan
