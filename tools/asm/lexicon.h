#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The words and numbers of the TASM dialect, shared by the assembler and the
// editor's colouring so that what is coloured as an instruction, a register,
// a directive or a number is exactly what the assembler reads as one.
namespace z80asm::lexicon {

// What a word can be; a word may be several (C is a register and a condition).
enum Kind : unsigned {
    Mnemonic = 1,
    Register = 2,      // B C D E H L A, pairs, index registers and halves, I, R
    Condition = 4,     // NZ Z NC C PO PE P M
    Directive = 8,     // after `.` or `#` in a statement: .org, .db, ...; EQU also bare
    Preprocessor = 16, // after `#` or `.` at the start of a line: #include, #define, ...
};

struct Word {
    const char *name; // upper case
    unsigned kinds;
};

// Every word of the dialect, sorted by name.
const Word *words(size_t &count);

// The kinds of `word` in any case; 0 when it is none of them.
unsigned kindsOf(std::string_view word);

// A number token at text[at], as the assembler reads one: `$1F`, `%0101`,
// `@17`, or a digit followed by letters, digits and `_` with an optional base
// suffix (`1Fh`, `0101b`, `17o`, `17q`, `12d`). Returns its length, or 0 when
// no number token starts there (`$` alone is the location counter, `%` alone
// modulo). `valid` says whether its digits fit its base; then `value` holds
// its value, kept to 32 bits.
size_t numberToken(std::string_view text, size_t at, bool &valid, int32_t &value);

} // namespace z80asm::lexicon
