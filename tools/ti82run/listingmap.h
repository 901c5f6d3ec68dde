#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Which source line put each byte of a program, read from the assembler's
// TASM-style listing: rows of a line number, a four-digit hex address and up
// to four bytes, each line of an include following its #include row with
// numbers from 1. The listing does not name files; an include is known by
// its #include row and by the numbers starting again. The main source gets
// the name given.
class ListingMap {
public:
    struct Location {
        int file = -1; // index into files(); -1: no line put a byte here
        int line = 0;
    };

    // False when the listing cannot be read (the map stays empty).
    bool read(const std::string &path, const std::string &mainFile);

    const Location &at(uint16_t address) const { return m_at[address]; }
    // The main source first, then the includes in the order met.
    const std::vector<std::string> &files() const { return m_files; }

private:
    std::vector<Location> m_at = std::vector<Location>(0x10000);
    std::vector<std::string> m_files;
};
