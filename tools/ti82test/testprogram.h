#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace z80asm {
struct AssemblyResult;
}

namespace ti82test {

// A line of the sources: the file as messages name it, the file read (empty
// for text assembled from memory) and its 1-based line; line 0: none.
struct SourceLocation {
    std::string file;
    std::string path;
    int line = 0;
};

// A test: a label that starts with test_, and where it stands.
struct TestCase {
    std::string name;
    uint16_t address = 0;
    SourceLocation location;
};

// A code line of the sources and where its bytes lie: what coverage counts.
struct CodeLine {
    SourceLocation location;
    uint16_t address = 0;
    uint16_t size = 0;
};

// An assembled test source as the runner needs it: the image and where it
// goes, its tests in source order, the setup routine, and which line put
// each byte.
class TestProgram {
public:
    // False with the reason when the source cannot be run: it did not
    // assemble, or its bytes do not all lie in RAM (8000h-FFFFh).
    bool load(const z80asm::AssemblyResult &result, std::string &error);

    uint16_t origin() const { return m_origin; }
    const std::vector<uint8_t> &image() const { return m_image; }
    const std::vector<TestCase> &tests() const { return m_tests; }
    bool hasSetup() const { return m_hasSetup; }
    uint16_t setup() const { return m_setup; }
    // The line whose bytes hold `address`; line 0 when none does.
    SourceLocation locate(uint16_t address) const;
    const std::vector<CodeLine> &codeLines() const { return m_codeLines; }

private:
    uint16_t m_origin = 0;
    std::vector<uint8_t> m_image;
    std::vector<TestCase> m_tests;
    bool m_hasSetup = false;
    uint16_t m_setup = 0;
    // Each line that wrote bytes, by its first address; instructions only
    // in m_codeLines.
    std::map<uint16_t, CodeLine> m_byAddress;
    std::vector<CodeLine> m_codeLines;
};

// Whether a test's name is chosen by a --filter pattern: a shell pattern
// (* ? [...]) matches the whole name, a pattern without one any name that
// holds it.
bool matchesFilter(const std::string &name, const std::string &pattern);

} // namespace ti82test
