#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The word table: every mnemonic, register, condition, directive and
// preprocessor word of the TASM dialect, with what the assembler does with it.
// The encoder, the operand reader, the directive dispatch, the preprocessor and
// the editor's colouring all look words up here, so a word is what this table
// says it is everywhere, and a word missing from it is missing everywhere.
namespace z80asm::wordtable {

// What a word can be; a word may be several (C is a register and a condition).
enum Kind : unsigned {
    Mnemonic = 1,
    Register = 2,      // B C D E H L A, pairs, index registers and halves, I, R
    Condition = 4,     // NZ Z NC C PO PE P M
    Directive = 8,     // after `.` or `#` in a statement: .org, .db, ...; EQU also bare
    Preprocessor = 16, // after `#` or `.` at the start of a line: #include, #define, ...
};

// How the encoder builds a mnemonic's bytes; `Word::code` completes it.
enum class Encoding : uint8_t {
    None,
    Plain,     // one opcode byte
    PlainED,   // ED and one opcode byte
    Load,      // LD
    Arith,     // code: ADD ADC SUB SBC AND XOR OR CP = 0..7
    IncDec,    // code: 0 INC, 1 DEC
    Jump,      // JP JR DJNZ CALL RET
    Exchange,  // EX
    Stack,     // code: the PUSH or POP opcode of BC
    InOut,     // code: 0 IN, 1 OUT
    Shift,     // code: RLC RRC RL RR SLA SRA SLL SRL = 0..7
    Bit,       // code: the CB opcode of BIT, RES or SET with bit 0 and B
    Interrupt, // IM
    Restart,   // RST
};

enum class RegisterName : uint8_t { None, B, C, D, E, H, L, A, BC, DE, HL, SP, IX, IY, AF, I, R, IXH, IXL, IYH, IYL };

// What a directive does; the assembler has one handler for each.
enum class DirectiveName : uint8_t {
    None,
    Equ,
    Set,
    Org,
    Bytes, // .db .byte .text
    Words, // .dw .word
    Skip,  // .block .ds
    Fill,
    Check,
    Echo,
    Module,
    End,
    Listing,        // listing controls: no effect on the bytes
    ByteOrder,      // .msfirst .lsfirst: the byte order of .dw
    AddInstr,       // adds an instruction, in TASM's table-line form
    LocalLabelChar, // the character that starts a local label
    Export,         // names a symbol for the export file
    SymbolFile,     // .sym .avsym: write the symbol table
    Count
};

enum class PreprocessorWord : uint8_t { None, Include, Define, DefCont, Undef, If, IfDef, IfNDef, Else, EndIf, Count };

struct Word {
    const char *name = ""; // upper case
    unsigned kinds = 0;
    Encoding encoding = Encoding::None;
    uint8_t code = 0;
    uint8_t maxOperands = 0; // of a mnemonic: more are refused before any encoding is tried
    RegisterName reg = RegisterName::None;
    int8_t condition = -1; // NZ Z NC C PO PE P M = 0..7
    DirectiveName directive = DirectiveName::None;
    PreprocessorWord preprocessor = PreprocessorWord::None;
};

struct WordList {
    const Word *first;
    size_t count;
    const Word *begin() const { return first; }
    const Word *end() const { return first + count; }
};

// Every word of the dialect, sorted by name.
extern const WordList Words;

// The word `word` spells in any case, or nullptr.
const Word *find(std::string_view word);

// The kinds of `word` in any case; 0 when it is none of them.
unsigned kindsOf(std::string_view word);

// A number token at text[at], as the assembler reads one: `$1F`, `%0101`,
// `@17`, or a digit followed by letters, digits and `_` with an optional base
// suffix (`1Fh`, `0101b`, `17o`, `17q`, `12d`). Returns its length, or 0 when
// no number token starts there (`$` alone is the location counter, `%` alone
// modulo). `valid` says whether its digits fit its base; then `value` holds
// its value, kept to 32 bits.
size_t numberToken(std::string_view text, size_t at, bool &valid, int32_t &value);

} // namespace z80asm::wordtable
