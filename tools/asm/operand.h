#pragma once

#include <cstdint>
#include <string_view>

namespace z80asm {

// One instruction operand, classified by its spelling alone. Values are not
// evaluated here: `expr` keeps the text of an immediate, an address or an index
// displacement for the encoder to evaluate.
struct Operand {
    enum Kind {
        Reg8,      // B C D E H L A: code 0..5, 7
        IndexHalf, // IXH IXL IYH IYL: code 4 (high) or 5 (low), with prefix
        Reg16,     // BC DE HL SP: code 0..3
        Index,     // IX IY, with prefix
        RegAF,
        RegAFAlt, // AF'
        RegI,
        RegR,
        IndHL, // (HL)
        IndBC,
        IndDE,
        IndSP,
        IndC,     // (C)
        IndIndex, // (IX+d), (IY-d), (IX): prefix and displacement text
        IndImm,   // (nn): a memory address
        Imm,      // any other expression
    };

    Kind kind = Imm;
    int code = 0;
    uint8_t prefix = 0;    // 0xDD for IX, 0xFD for IY
    std::string_view expr; // the expression text of Imm, IndImm and IndIndex (may be empty there)
    std::string_view text; // the operand as written, trimmed

    // Classifies a trimmed operand. Parentheses around the whole operand mean
    // memory; `(3*5)+1` is an immediate.
    static Operand parse(std::string_view text);

    // The condition code (NZ Z NC C PO PE P M = 0..7) this operand spells, or -1.
    int condition() const;

    // Reads a register name as a label instead: `c` becomes the value of the
    // label c, `(hl)` the memory at the label hl. False when the operand
    // names no register.
    bool asLabel();
};

} // namespace z80asm
