/*
 * Holds the shared text scanners. Each one steps over quoted items with quotedLength, so `;`, `\`,
 * commas, parentheses and blanks inside strings or character constants are never taken as syntax.
 * Except for upper and the buffer path of withoutBlanks, the results are views into the input and
 * last only as long as that text.
 */
#include "sourcescan.h"

namespace z80asm::scan {

std::string_view trim(std::string_view s)
{
    size_t b = 0;
    while (b < s.size() && isSpace(s[b]))
        ++b;
    size_t e = s.size();
    while (e > b && isSpace(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

std::string upper(std::string_view s)
{
    std::string r(s);
    for (char &c : r)
        c = chars::toUpper(c);
    return r;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (chars::toUpper(a[i]) != chars::toUpper(b[i]))
            return false;
    return true;
}

std::string_view withoutBlanks(std::string_view s, std::string &buffer)
{
    // Finds the first blank outside quotes. Without one, `s` is returned with no copy.
    size_t i = 0;
    while (i < s.size() && !isSpace(s[i])) {
        const size_t q = quotedLength(s, i);
        i += q ? q : 1;
    }
    if (i >= s.size())
        return s;
    // Example "1000 0001b": the loop stops at index 4, the buffer takes "1000", then "0001b" is
    // appended with the blank dropped, giving "10000001b".
    buffer.assign(s.substr(0, i));
    while (i < s.size()) {
        if (const size_t q = quotedLength(s, i)) {
            buffer.append(s.substr(i, q));
            i += q;
        } else {
            if (!isSpace(s[i]))
                buffer.push_back(s[i]);
            ++i;
        }
    }
    return buffer;
}

size_t quotedLength(std::string_view s, size_t i)
{
    if (s[i] == '"') {
        size_t j = i + 1;
        while (j < s.size() && s[j] != '"') {
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string.
            if (s[j] == '\\' && j + 1 < s.size())
                ++j;
            ++j;
        }
        // An unterminated string runs to the end of the line; the directive
        // that reads it reports the missing quote.
        return (j < s.size() ? j + 1 : j) - i;
    }
    // TASM's character constant has no escapes: exactly one character between
    // two quotes. Anything else (`ex af,af'`) leaves the quote as a plain character.
    if (s[i] == '\'' && i + 2 < s.size() && s[i + 2] == '\'')
        return 3;
    return 0;
}

std::string_view stripComment(std::string_view line)
{
    for (size_t i = 0; i < line.size();) {
        if (line[i] == ';')
            return line.substr(0, i);
        size_t q = quotedLength(line, i);
        i += q ? q : 1;
    }
    return line;
}

// Always returns at least one part. A trailing `\` gives an empty last part, and the parts are not
// trimmed.
std::vector<std::string_view> splitStatements(std::string_view line)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i < line.size();) {
        if (line[i] == '\\') {
            parts.push_back(line.substr(start, i - start));
            start = ++i;
            continue;
        }
        size_t q = quotedLength(line, i);
        i += q ? q : 1;
    }
    parts.push_back(line.substr(start));
    return parts;
}

std::vector<std::string_view> splitOperands(std::string_view text)
{
    std::vector<std::string_view> items;
    // A blank text gives no items. "a,,b" gives an empty middle item and "a," an empty last one.
    if (trim(text).empty())
        return items;
    items.reserve(4);
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            // An unmatched ')' does not drive the depth below zero, so later commas still split.
            if (depth > 0)
                --depth;
        } else if (c == ',' && depth == 0) {
            items.push_back(trim(text.substr(start, i - start)));
            start = ++i;
            continue;
        } else if (size_t q = quotedLength(text, i)) {
            i += q;
            continue;
        }
        ++i;
    }
    items.push_back(trim(text.substr(start)));
    return items;
}

// Counting starts at s[open], which is expected to be '('. Example "(a(b))" from index 0 returns
// 5.
size_t matchingParen(std::string_view s, size_t open)
{
    int depth = 0;
    for (size_t i = open; i < s.size();) {
        if (s[i] == '(') {
            ++depth;
        } else if (s[i] == ')') {
            if (--depth == 0)
                return i;
        } else if (size_t q = quotedLength(s, i)) {
            i += q;
            continue;
        }
        ++i;
    }
    return std::string_view::npos;
}

} // namespace z80asm::scan
