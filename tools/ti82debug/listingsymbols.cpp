/*
 * Fills a name-to-value table for the debugger from a build's files. read() clears the table,
 * opens the listing, and first tries the symbol table of the same base name; only when that gives
 * no name are the listing's rows parsed one by one by readListingLine(). There a name at the start
 * of the source text takes the row's address, or, after `=`, `.equ` or `equ`, the value of its
 * expression worked out from the names read so far. In both sources the first definition of a name
 * is kept.
 */
#include "ti82debug/listingsymbols.h"

#include "asm/charclass.h"
#include "asm/expression.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ti82debug {

namespace {

// Where a listing row's columns start: line number, address, bytes, cycles, source text.
constexpr size_t AddressColumn = 7;
// A row no longer than this column carries no source text.
constexpr size_t TextColumn = 35;

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (z80asm::chars::toUpper(a[i]) != z80asm::chars::toUpper(b[i]))
            return false;
    }
    return true;
}

// Also strips CR and LF, which a row read by fgets still ends with.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (z80asm::chars::isSpace(text.front()) || text.front() == '\r' || text.front() == '\n'))
        text.remove_prefix(1);
    while (!text.empty() && (z80asm::chars::isSpace(text.back()) || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// The text before a comment; a ';' inside quotes is no comment.
std::string_view withoutComment(std::string_view text)
{
    // The quote character now open, 0 outside quotes; a ';' within "..." or '...' does not start
    // the comment.
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            return text.substr(0, i);
        }
    }
    return text;
}

// BASE.sym for BASE.lst: "build/game.lst" gives "build/game.sym"; a dot only in a folder name, as
// in "v1.2/game", is no extension and gives "v1.2/game.sym".
std::string symbolTableOf(const std::string &listPath)
{
    const size_t slash = listPath.find_last_of('/');
    const size_t dot = listPath.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? listPath.substr(0, dot) : listPath) + ".sym";
}

} // namespace

bool ListingSymbols::read(const std::string &listPath, std::string &error)
{
    // Cleared first, so names from an earlier read never mix with this one's, and a listing that
    // cannot be opened leaves no names.
    m_values.clear();
    FILE *f = std::fopen(listPath.c_str(), "r");
    if (!f) {
        error = "cannot read " + listPath + ": " + std::strerror(errno);
        return false;
    }
    // The build's own table is complete (forward references, every include);
    // the listing's lines are what there is without it.
    const bool table = readSymbolTable(symbolTableOf(listPath));
    std::string row;
    char chunk[1024];
    // A row longer than the buffer arrives in several chunks; they are joined until the newline or
    // the end of the file.
    while (std::fgets(chunk, sizeof chunk, f)) {
        row += chunk;
        if (row.back() != '\n' && !std::feof(f))
            continue;
        // With a table read, the rows are still read to the end but not parsed.
        if (!table)
            readListingLine(row);
        row.clear();
    }
    std::fclose(f);
    // True means the listing could be read; it may still have defined no name.
    return true;
}

bool ListingSymbols::readSymbolTable(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return false;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        char name[256];
        unsigned value = 0;
        // Each line is NAME then a hex value; lines of another shape and values above FFFF are
        // skipped, and emplace keeps the first value of a repeated name.
        if (std::sscanf(line, "%255s %x", name, &value) == 2 && value <= 0xFFFF)
            m_values.emplace(name, int32_t(value));
    }
    std::fclose(f);
    // m_values was cleared by read(), so this says whether the table gave at least one name.
    return !m_values.empty();
}

void ListingSymbols::readListingLine(const std::string &row)
{
    // Rows of bytes that go on from a line have no number, and no text.
    if (row.size() <= TextColumn || !z80asm::chars::isDigit(row[0]))
        return;
    // The address is the four hex digits at column 7.
    unsigned address = 0;
    if (std::sscanf(row.c_str() + AddressColumn, "%4x", &address) != 1)
        return;
    std::string_view text(row);
    text.remove_prefix(TextColumn);
    // An instruction's text is indented, so it begins with a space and is skipped; only a name in
    // the source's first column defines one.
    if (text.empty() || !z80asm::chars::isIdentStart(text.front()))
        return;
    size_t end = 0;
    while (end < text.size() && !z80asm::chars::isLabelEnd(text[end]) && text[end] != '\r' && text[end] != '\n')
        ++end;
    const std::string name(text.substr(0, end));
    std::string_view rest = text.substr(end);
    // A colon after a label is dropped.
    if (!rest.empty() && rest.front() == ':')
        rest.remove_prefix(1);
    rest = trimmed(withoutComment(rest));
    std::string_view expression;
    bool equate = false;
    if (!rest.empty() && rest.front() == '=') {
        equate = true;
        expression = rest.substr(1);
    } else {
        size_t word = 0;
        while (word < rest.size() && !z80asm::chars::isSpace(rest[word]))
            ++word;
        const std::string_view directive = rest.substr(0, word);
        // Otherwise the first word decides: .equ or equ makes the rest the expression, a macro
        // definition names no value, and any other word, such as an instruction or data directive,
        // leaves the name with the row's address.
        if (equalsNoCase(directive, ".equ") || equalsNoCase(directive, "equ")) {
            equate = true;
            expression = rest.substr(word);
        } else if (equalsNoCase(directive, ".macro") || equalsNoCase(directive, "macro")) {
            return;
        }
    }
    // The first definition stands, as the assembler's does.
    if (m_values.count(name))
        return;
    if (!equate) {
        m_values.emplace(name, int32_t(address));
        return;
    }
    // `$` is the row's address and names resolve only to values read above, so "SIZE .equ
    // END-START" with END defined further down is not known and SIZE is left out.
    const z80asm::ExpressionEvaluator evaluator(int32_t(address), [this](std::string_view other) {
        z80asm::SymbolValue symbol;
        if (const std::optional<int32_t> known = value(other)) {
            symbol.state = z80asm::SymbolValue::Known;
            symbol.value = *known;
        }
        return symbol;
    });
    const z80asm::ExpressionEvaluator::Result result = evaluator.evaluate(trimmed(expression));
    if (result.ok() && result.known)
        m_values.emplace(name, result.value);
}

std::optional<int32_t> ListingSymbols::value(std::string_view name) const
{
    // A std::string is built because the unordered_map has no lookup by string_view.
    const auto found = m_values.find(std::string(name));
    return found == m_values.end() ? std::nullopt : std::optional<int32_t>(found->second);
}

LabelLookup ListingSymbols::lookup() const
{
    // Captures this, so the lookup is good only while this object lives.
    return [this](std::string_view name) { return value(name); };
}

} // namespace ti82debug
