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

// The bytes of a .82p file holding `program` (at most MaxProgramSize bytes)
// under `name` (at most 8 characters), with `comment` (at most 42 bytes, zero padded).
std::vector<uint8_t> buildProgramFile(const std::vector<uint8_t> &program, std::string_view name,
                                      std::string_view comment = "Quillon 82");

} // namespace ti82
