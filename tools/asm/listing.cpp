/*
 * Renders an assembly result as text: a listing, a symbol table and a list of .EQU exports.
 * formatListing walks the lines in order, keeping a stack of open includes and writing begin and
 * end marker lines whenever the file changes; appendRow lays out one fixed-width row of number,
 * address, up to four code bytes and cycles, then trims trailing spaces. Addresses and values are
 * always shown as their low 16 bits.
 */
#include "listing.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace z80asm {

namespace {

// Bytes past the fourth go on continuation rows with an empty number field.
constexpr size_t BytesPerRow = 4;

// Empty when the cycles are unknown; a conditional instruction shows taken/not taken, such as
// "12/7".
std::string cyclesColumn(const Cycles &cycles)
{
    if (!cycles.known())
        return {};
    if (!cycles.conditional())
        return std::to_string(cycles.taken);
    return std::to_string(cycles.taken) + "/" + std::to_string(cycles.notTaken);
}

void appendRow(std::string &out, const char *number, int32_t address, const std::vector<uint8_t> &bytes, size_t from,
               const std::string &cycles, const std::string *text)
{
    char head[32];
    // The address is masked to 16 bits, so 0x12345 prints as "2345".
    std::snprintf(head, sizeof head, "%-5s  %04X  ", number, unsigned(address) & 0xFFFFu);
    out += head;
    std::string column;
    for (size_t i = from; i < bytes.size() && i < from + BytesPerRow; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", bytes[i]);
        column += hex;
    }
    // Pads a short byte list to twelve characters so the cycles column lines up.
    column.resize(BytesPerRow * 3, ' ');
    out += column;
    std::string timing = cycles;
    // resize pads to seven characters but would also cut a longer string.
    timing.resize(7, ' ');
    out += ' ';
    out += timing;
    if (text) {
        out += "  ";
        out += *text;
    }
    // A row ends in the listing's own line end, whatever the source used.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    out += '\n';
}

} // namespace

std::string formatListing(const AssemblyResult &result)
{
    std::string out;
    out.reserve(result.lines.size() * 48);
    // The includes being listed, innermost last: an include's lines are
    // framed by lines naming it, so that the listing alone tells any line's
    // file. A line of a file further out ends the includes inside it.
    std::vector<const LineRecord *> includes;
    const auto sameFile = [](const LineRecord &a, const LineRecord &b) { return a.path == b.path && a.file == b.file; };
    for (const LineRecord &line : result.lines) {
        // The stack is only touched when a main-file line appears or the file differs from the
        // innermost open include.
        if (line.inMain || includes.empty() || !sameFile(*includes.back(), line)) {
            auto outer = std::find_if(includes.rbegin(), includes.rend(),
                                      [&](const LineRecord *open) { return sameFile(*open, line); });
            const bool opened = !line.inMain && outer == includes.rend();
            // A main-file line closes every include; a line of an include that is already open
            // closes those opened after it; a new include closes none. Example: with [A, B] open,
            // a line of A gives keep 1, so B is ended.
            const size_t keep = line.inMain ? 0 : opened ? includes.size() : size_t(includes.rend() - outer);
            while (includes.size() > keep) {
                out += ";;; end " + includes.back()->file + "\n";
                includes.pop_back();
            }
            if (opened) {
                out += ";;; begin " + line.file + "\n";
                includes.push_back(&line);
            }
        }
        char number[16];
        std::snprintf(number, sizeof number, "%04d", line.line % 10000);
        appendRow(out, number, line.address, line.bytes, 0, cyclesColumn(line.cycles), &line.text);
        // Continuation rows carry the address of their first byte.
        for (size_t from = BytesPerRow; from < line.bytes.size(); from += BytesPerRow)
            appendRow(out, "", line.address + int32_t(from), line.bytes, from, std::string(), nullptr);
    }
    // Includes still open after the last line are closed here, innermost first.
    for (; !includes.empty(); includes.pop_back())
        out += ";;; end " + includes.back()->file + "\n";
    return out;
}

std::string formatSymbolTable(const AssemblyResult &result, bool avocet)
{
    std::vector<const SymbolDefinition *> symbols;
    // Macros have no value to list, so they are left out.
    for (const SymbolDefinition &d : result.symbols)
        if (d.kind != SymbolDefinition::Macro)
            symbols.push_back(&d);
    // Sorted by bare name; the stable sort keeps equal names from different modules in result
    // order.
    std::stable_sort(symbols.begin(), symbols.end(),
                     [](const SymbolDefinition *a, const SymbolDefinition *b) { return a->name < b->name; });
    std::string out;
    char line[64];
    for (const SymbolDefinition *d : symbols) {
        const std::string name = d->module.empty() ? d->name : d->module + "." + d->name;
        // With avocet the value carries an H suffix and the name is not padded; otherwise names
        // shorter than 15 characters are padded to 15.
        if (avocet)
            std::snprintf(line, sizeof line, " %04XH\n", unsigned(d->value) & 0xFFFFu);
        else
            std::snprintf(line, sizeof line, " %04X\n", unsigned(d->value) & 0xFFFFu);
        std::string padded = name;
        if (!avocet && padded.size() < 15)
            padded.resize(15, ' ');
        out += padded + line;
    }
    return out;
}

std::string formatExports(const AssemblyResult &result)
{
    std::string out;
    char value[16];
    for (const ExportedSymbol &e : result.exports) {
        // Each export becomes a line such as "NAME\t.EQU\t$1234".
        std::snprintf(value, sizeof value, "$%04X", unsigned(e.value) & 0xFFFFu);
        out += e.name + "\t.EQU\t" + value + "\n";
    }
    return out;
}

} // namespace z80asm
