#pragma once

#include "ti82debug/machineexpression.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ti82debug {

// The names a program's build defined (labels, equates, those of its
// includes), for a debugger that has only the build's files: the symbol
// table beside the listing (BASE.sym, as the assembler's -s writes it) when
// there is one, else what the listing's own lines define: a label in column
// 1 takes its row's address, `NAME .equ EXPR` or `NAME = EXPR` its value,
// worked out from the names above it. Holds the names; no state besides.
class ListingSymbols {
public:
    // False, with why, when the listing cannot be read.
    bool read(const std::string &listPath, std::string &error);
    std::optional<int32_t> value(std::string_view name) const;
    // value() for the debugger's expressions; good while this object lives.
    LabelLookup lookup() const;
    bool empty() const { return m_values.empty(); }

private:
    bool readSymbolTable(const std::string &path);
    void readListingLine(const std::string &row);

    std::unordered_map<std::string, int32_t> m_values;
};

} // namespace ti82debug
