/*
 * Reads a CrASH .82p file into a CrashProgram and derives facts from its image. fromFile checks
 * the file in a fixed order (signature, total length, checksum, variable header, type, inner
 * lengths, CrASH marker, address range) and fills `program` only after every check has passed, so
 * a refused file leaves it untouched. description, entry and fingerprint all read from the image
 * alone, or from the name and the image.
 */
#include "crashprogram.h"

#include <cstring>

namespace ti82 {

namespace {

// Little-endian; the caller must make sure two bytes exist at `at`.
uint16_t word(const std::vector<uint8_t> &b, size_t at)
{
    return uint16_t(b[at] | (b[at + 1] << 8));
}

} // namespace

uint64_t CrashProgram::fingerprint() const
{
    // The 64-bit FNV-1a offset basis and prime.
    uint64_t hash = 0xCBF29CE484222325u;
    const auto add = [&hash](uint8_t byte) {
        hash ^= byte;
        hash *= 0x100000001B3u;
    };
    for (char c : name)
        add(uint8_t(c));
    add(0); // the name's end: "AB" + "C..." is not "A" + "BC..."
    for (uint8_t byte : image)
        add(byte);
    // A hash of 0 becomes 1, so the result is never 0.
    return hash ? hash : 1;
}

std::string CrashProgram::description() const
{
    std::string text;
    for (uint8_t c : image) {
        if (c == 0)
            break;
        text += char(c);
    }
    return text;
}

bool CrashProgram::entry(uint16_t &address) const
{
    for (size_t i = 0; i < image.size(); ++i)
        if (image[i] == 0) {
            // The code starts right after the first zero byte: a zero at index 5 gives 9104h + 6 =
            // 910Ah.
            address = uint16_t(StartAddress + i + 1);
            return true;
        }
    return false;
}

bool CrashProgram::fromFile(const std::vector<uint8_t> &file, CrashProgram &program, std::string &error)
{
    constexpr size_t DataStart = 0x37;
    constexpr size_t ImageStart = 0x4B;
    // The smallest file holds everything up to the image and then the checksum word.
    if (file.size() < ImageStart + 2 || std::memcmp(file.data(), "**TI82**", 8) != 0) {
        error = "not a TI-82 program file (no **TI82** signature)";
        return false;
    }
    const size_t dataLength = word(file, 0x35);
    // 0x37 bytes before the data, the data itself and a two-byte checksum must make up the whole
    // file exactly.
    if (DataStart + dataLength + 2 != file.size()) {
        error = "the file's length does not match its header: the file is cut short or has extra bytes";
        return false;
    }
    uint16_t sum = 0;
    // A 16-bit sum that wraps, compared with the word that follows the data.
    for (size_t i = DataStart; i < DataStart + dataLength; ++i)
        sum = uint16_t(sum + file[i]);
    if (sum != word(file, DataStart + dataLength)) {
        error = "the file's checksum is wrong: the file is damaged";
        return false;
    }
    if (word(file, 0x37) != 0x0B) {
        error = "the file's variable header is not a TI-82 program's";
        return false;
    }
    if (file[0x3B] != 0x06) {
        error = "the variable is not an edit-locked program (type 06h), so CrASH would not list it";
        return false;
    }
    const size_t bodyLength = word(file, 0x39);
    // The body length at 39h must equal the copy at 44h, fit inside the file and hold the
    // program's own length word (46h, two less) plus the three-byte marker: a body of 10 leaves an
    // image of 5.
    if (bodyLength != word(file, 0x44) || DataStart + 0x0D + bodyLength > file.size() - 2 || bodyLength < 2 + 3
        || word(file, 0x46) + 2u != bodyLength) {
        error = "the program's lengths disagree: the file is damaged";
        return false;
    }
    if (file[0x48] != 0xD5 || file[0x49] != 0x00 || file[0x4A] != 0x11) {
        error = "the program has no CrASH marker (D5h 00h 11h): it is not a CrASH program";
        return false;
    }
    const size_t imageSize = bodyLength - 2 - 3;
    // The image must end at or before the top of the 64 KB address space.
    if (StartAddress + imageSize > 0x10000) {
        error = "the program is too large for the calculator's memory";
        return false;
    }
    // Other toolchains' packers leave the mark out; such a program still
    // runs, CrASH's menu only would not list it under its name.
    program.crashMark = file[0x3C] == 0xDC;
    program.name.clear();
    // The name stops at its first zero byte or at the end of its field at 44h.
    for (size_t i = program.crashMark ? 0x3D : 0x3C; i < 0x44 && file[i]; ++i)
        program.name += char(file[i]);
    program.image.assign(file.begin() + ImageStart, file.begin() + long(ImageStart + imageSize));
    return true;
}

} // namespace ti82
