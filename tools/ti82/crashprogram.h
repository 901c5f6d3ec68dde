#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ti82 {

// A CrASH program as its .82p file holds it: the calculator's name and the
// bytes that go to 9104h (the long name, zero-terminated, then the code).
struct CrashProgram {
    static constexpr uint16_t StartAddress = 0x9104;

    std::string name;           // the calculator's name, without its DCh mark
    bool crashMark = true;      // whether the name starts with the DCh mark CrASH's menu lists
    std::vector<uint8_t> image; // the bytes from 9104h on

    // The long name at the start of the image and the first instruction
    // after it; an image without a terminating 00h has no entry.
    std::string description() const;
    // A 64-bit FNV-1a hash of the name and the image, never 0: what a saved
    // state names its program by. It tells programs apart; it proves nothing.
    uint64_t fingerprint() const;
    bool entry(uint16_t &address) const;

    // Reads a .82p file as CrASH does: one variable of type 06h, its data
    // starting D5h 00h 11h; a name without CrASH's DCh mark is taken, and
    // said in crashMark. Returns false with the reason when the file is no
    // CrASH program.
    static bool fromFile(const std::vector<uint8_t> &file, CrashProgram &program, std::string &error);
};

} // namespace ti82
