#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The TI-82 program file (.82p): one program variable with its header and checksum.
namespace ti82 {

// The largest program a TI-82 file can hold.
constexpr size_t MaxProgramSize = 65518;

// The calculator's name for a program built from `base`: upper case, letters
// and digits only, at most 8 characters, starting with a letter. A base that
// starts with a digit gets a leading P ("2048" names P2048). Returns false with
// a message when nothing of `base` can make a name.
bool programNameFromBase(std::string_view base, std::string &name, std::string &error);

// The variable types a program file may hold.
constexpr uint8_t ProgramType = 0x05;
constexpr uint8_t LockedProgramType = 0x06; // edit-locked: what CrASH lists as its own

// The bytes of a .82p file holding `program` (at most MaxProgramSize bytes)
// under `name` (at most 8 bytes), with `comment` (at most 42 bytes, zero padded).
std::vector<uint8_t> buildProgramFile(const std::vector<uint8_t> &program, std::string_view name,
                                      std::string_view comment = "Quillon 82", uint8_t type = ProgramType);

// CrASH's program files, as its packer CRPRGM82 writes them.
namespace crash {

// The byte that starts every CrASH program's name (the calculator's inverse
// lower-case a): it marks the program as CrASH's and sorts it after TI-OS's.
constexpr uint8_t NameMark = 0xDC;

// What comes before the assembled bytes in a CrASH program's data.
constexpr uint8_t DataHeader[] = {0xD5, 0x00, 0x11};

// CrASH's packer refuses a program whose assembled size plus name length plus
// 10 passes this: the TI-82 could not hold it.
constexpr size_t MemoryLimit = 27705;
constexpr char TooLarge[] = "Program File Too Large to fit into TI-82 memory.";

// The calculator's name for a CrASH program built from `base`, as DOS and
// CRPRGM82 make it: NameMark, then the DOS name of `base` upper-cased with its
// first character kept and the letters A-Z among characters 2-7 lower-cased,
// every other character kept, cut to 7 (TUNNEL gives NameMark "Tunnel", a_bu
// "A_bu", DISPCHAR "Dispcha"). A character no DOS name can hold (a blank, a
// dot, + , ; = [ ] " * / : < > ? \ |, a control or non-ASCII character) is
// left out ("my prog+1" gives "Myprog1"). Returns false with a message when
// nothing is left.
bool programName(std::string_view base, std::string &name, std::string &error);

// Whether `imageSize` assembled bytes fit under `name` (from programName, the
// mark counted in its length) by CrASH's rule.
bool fitsInMemory(size_t imageSize, std::string_view name);

// The largest image that fits under `name`.
size_t largestImage(std::string_view name);

// The bytes of the .82p file of a CrASH program: type 06, `name` from
// programName, and the data DataHeader followed by `image`.
std::vector<uint8_t> buildProgramFile(const std::vector<uint8_t> &image, std::string_view name,
                                      std::string_view comment = "Quillon 82");

} // namespace crash

} // namespace ti82
