#pragma once

#include "assembler.h"

#include <string>

namespace z80asm {

// A TASM-style listing of an assembly: for every line read, its number in
// its file, the address, up to four bytes per row (longer lines go on in
// rows of their own) and the line as written, with one more column of clock
// cycles: "13/8" for a conditional instruction (taken, then not taken).
std::string formatListing(const AssemblyResult &result);

} // namespace z80asm
