#include "listingmap.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Where a row's columns start: "NNNN   AAAA  XX XX XX XX  CYCLES   text".
constexpr size_t AddressColumn = 7;
// Up to four two-digit byte columns start here, three characters apart.
constexpr size_t BytesColumn = 13;
constexpr size_t TextColumn = 35;

// The file an #include (or .include) row names; empty for any other row.
std::string includedName(const std::string &text)
{
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos || (text[at] != '#' && text[at] != '.'))
        return {};
    ++at;
    static const char Word[] = "include";
    for (size_t i = 0; Word[i]; ++i, ++at)
        if (at >= text.size() || std::tolower(static_cast<unsigned char>(text[at])) != Word[i])
            return {};
    at = text.find_first_not_of(" \t", at);
    if (at == std::string::npos || (text[at] != '"' && text[at] != '<'))
        return {};
    const size_t end = text.find(text[at] == '"' ? '"' : '>', at + 1);
    return end == std::string::npos ? std::string() : text.substr(at + 1, end - at - 1);
}

} // namespace

bool ListingMap::read(const std::string &path, const std::string &mainFile)
{
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return false;
    m_files = {mainFile};
    struct Open {
        int file;
        int line;
    };
    std::vector<Open> open{{0, 0}};
    std::string pendingInclude;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, f)) {
        std::string row = buffer;
        while (!row.empty() && (row.back() == '\n' || row.back() == '\r'))
            row.pop_back();
        // Headers and blank rows have no hex digit in the address column and are skipped.
        if (row.size() < BytesColumn || !std::isxdigit(static_cast<unsigned char>(row[AddressColumn])))
            continue;
        const bool numbered = std::isdigit(static_cast<unsigned char>(row[0]));
        if (numbered) {
            const int number = std::atoi(row.c_str());
            if (!pendingInclude.empty() && number == 1) {
                m_files.push_back(pendingInclude);
                open.push_back({int(m_files.size()) - 1, 0});
            } else if (number != open.back().line + 1) {
                // An include ended: back to the file whose next line this is.
                for (size_t depth = open.size() - 1; depth > 0; --depth) {
                    if (open[depth - 1].line + 1 == number) {
                        open.resize(depth);
                        break;
                    }
                }
            }
            open.back().line = number;
            pendingInclude = row.size() > TextColumn ? includedName(row.substr(TextColumn)) : std::string();
        }
        const unsigned long address = std::strtoul(row.substr(AddressColumn, 4).c_str(), nullptr, 16);
        for (size_t i = 0; i < 4; ++i) {
            const size_t at = BytesColumn + 3 * i;
            if (at + 2 > row.size() || !std::isxdigit(static_cast<unsigned char>(row[at]))
                || !std::isxdigit(static_cast<unsigned char>(row[at + 1])))
                break;
            // Addresses wrap: four bytes at FFFEh go to FFFEh, FFFFh, 0 and 1. A later row for the
            // same address overwrites the earlier one.
            m_at[(address + i) & 0xFFFF] = {open.back().file, open.back().line};
        }
    }
    std::fclose(f);
    return true;
}
