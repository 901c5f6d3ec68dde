/*
 * Takes an assembled source apart for the runner: load checks that it assembled to bytes lying
 * within 8000h-FFFFh, keeps the image and origin, collects the test_ labels and setup from the
 * symbols, and maps each active line that wrote bytes by its first address. locate answers from
 * that map, and matchesFilter chooses tests by name.
 */
#include "testprogram.h"

#include "asm/assembler.h"

#include <cstdio>
#include <fnmatch.h>

namespace ti82test {

namespace {

constexpr int32_t RamStart = 0x8000;

} // namespace

bool TestProgram::load(const z80asm::AssemblyResult &result, std::string &error)
{
    if (!result.ok()) {
        error = "the source does not assemble";
        return false;
    }
    if (result.image.empty()) {
        error = "the source assembles to no bytes";
        return false;
    }
    // The last byte must be at most FFFFh: origin 9104h with 100 bytes ends at 9167h.
    if (result.origin < RamStart || result.origin + int64_t(result.image.size()) > 0x10000) {
        char range[48];
        std::snprintf(range, sizeof range, "%04Xh-%04Xh", unsigned(result.origin) & 0xFFFF,
                      unsigned(result.origin + int32_t(result.image.size()) - 1) & 0xFFFF);
        error = std::string("its bytes lie at ") + range
                + ", not all in RAM (8000h-FFFFh); include crash82.inc (or q82test.inc) first, which places the "
                  "program at 9104h";
        return false;
    }
    m_origin = uint16_t(result.origin);
    m_image = result.image;
    m_tests.clear();
    m_hasSetup = false;
    for (const z80asm::SymbolDefinition &s : result.symbols) {
        if (s.kind != z80asm::SymbolDefinition::Label || s.value < RamStart || s.value > 0xFFFF)
            continue;
        // A prefix test; with several setup labels the last one seen wins.
        if (s.name.rfind("test_", 0) == 0)
            m_tests.push_back({s.name, uint16_t(s.value), {s.file, s.path, s.line}});
        else if (s.name == "setup") {
            m_hasSetup = true;
            m_setup = uint16_t(s.value);
        }
    }
    m_byAddress.clear();
    m_codeLines.clear();
    for (const z80asm::LineRecord &line : result.lines) {
        if (!line.active || line.bytes.empty() || line.address < RamStart || line.address > 0xFFFF)
            continue;
        const CodeLine code{{line.file, line.path, line.line}, uint16_t(line.address), uint16_t(line.bytes.size())};
        m_byAddress.emplace(code.address, code);
        // Only lines whose cycle count is known go into coverage; locate sees every line with
        // bytes.
        if (line.cycles.known())
            m_codeLines.push_back(code);
    }
    return true;
}

SourceLocation TestProgram::locate(uint16_t address) const
{
    // The last line starting at or before address, which holds it only within its size: a 3-byte
    // line at 9200h holds 9202h but not 9203h.
    auto it = m_byAddress.upper_bound(address);
    if (it == m_byAddress.begin())
        return {};
    --it;
    if (address - it->first >= it->second.size)
        return {};
    return it->second.location;
}

bool matchesFilter(const std::string &name, const std::string &pattern)
{
    // Without *, ? or [ the pattern is a plain substring, matched anywhere in the name.
    if (pattern.find_first_of("*?[") == std::string::npos)
        return name.find(pattern) != std::string::npos;
    return fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

} // namespace ti82test
