#pragma once

#include "assembler.h"

#include <string>

namespace z80asm {

// A TASM-style listing of an assembly: for every line read, its number in
// its file, the address, up to four bytes per row (longer lines go on in
// rows of their own) and the line as written, with one more column of clock
// cycles: "13/8" for a conditional instruction (taken, then not taken).
// The lines of an include stand between ";;; begin FILE" and ";;; end FILE".
std::string formatListing(const AssemblyResult &result);

// The symbol table as TASM's -s writes it (`NAME  VALUE` in hex, a line each,
// sorted by name), or with `avocet` in Avocet's layout (`NAME VALUEH`).
std::string formatSymbolTable(const AssemblyResult &result, bool avocet);

// The symbols `.export` named, as TASM's export file has them: `NAME .EQU $VALUE`.
std::string formatExports(const AssemblyResult &result);

} // namespace z80asm
