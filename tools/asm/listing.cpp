#include "listing.h"

#include <cstdio>

namespace z80asm {

namespace {

constexpr size_t BytesPerRow = 4;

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
    std::snprintf(head, sizeof head, "%-5s  %04X  ", number, unsigned(address) & 0xFFFFu);
    out += head;
    std::string column;
    for (size_t i = from; i < bytes.size() && i < from + BytesPerRow; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", bytes[i]);
        column += hex;
    }
    column.resize(BytesPerRow * 3, ' ');
    out += column;
    std::string timing = cycles;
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
    for (const LineRecord &line : result.lines) {
        char number[16];
        std::snprintf(number, sizeof number, "%04d", line.line % 10000);
        appendRow(out, number, line.address, line.bytes, 0, cyclesColumn(line.cycles), &line.text);
        for (size_t from = BytesPerRow; from < line.bytes.size(); from += BytesPerRow)
            appendRow(out, "", line.address + int32_t(from), line.bytes, from, std::string(), nullptr);
    }
    return out;
}

} // namespace z80asm
