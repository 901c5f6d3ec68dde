/*
 * Sorts operand text into Operand kinds by spelling alone. parse first tries a register name
 * through the word table, then a form wrapped whole in parentheses as memory through a register or
 * an index register, and treats other parenthesised text as an address (IndImm). Anything else is
 * an immediate. classifyRegister stores the Z80 register field number in code and the index prefix
 * byte in prefix for the encoder. asLabel turns a register reading back into a label reading.
 */
#include "operand.h"

#include "sourcescan.h"
#include "wordtable.h"

namespace z80asm {

using namespace scan;

namespace {

using wordtable::RegisterName;

// How a register of the word table stands as an operand.
bool classifyRegister(std::string_view t, Operand &op)
{
    // AF' is matched here, ignoring case, because the quote keeps it out of the word table.
    if (t.size() == 3 && t[2] == '\'' && equalsNoCase(t.substr(0, 2), "AF")) {
        op.kind = Operand::RegAFAlt;
        return true;
    }
    const wordtable::Word *word = wordtable::find(t);
    // Words that are only mnemonics, conditions or directives carry no register and are not
    // registers. C is both a register and a condition, and is classified as Reg8 here. condition()
    // reads the condition from the text separately.
    if (!word || word->reg == RegisterName::None)
        return false;
    auto set = [&op](Operand::Kind kind, int code, uint8_t prefix = 0) {
        op.kind = kind;
        op.code = code;
        op.prefix = prefix;
        return true;
    };
    switch (word->reg) {
    case RegisterName::None: break;
    case RegisterName::B: return set(Operand::Reg8, 0);
    case RegisterName::C: return set(Operand::Reg8, 1);
    case RegisterName::D: return set(Operand::Reg8, 2);
    case RegisterName::E: return set(Operand::Reg8, 3);
    case RegisterName::H: return set(Operand::Reg8, 4);
    case RegisterName::L: return set(Operand::Reg8, 5);
    // These are the Z80 register field numbers. Field 6 is skipped because it encodes (HL).
    case RegisterName::A: return set(Operand::Reg8, 7);
    case RegisterName::BC: return set(Operand::Reg16, 0);
    case RegisterName::DE: return set(Operand::Reg16, 1);
    case RegisterName::HL: return set(Operand::Reg16, 2);
    case RegisterName::SP: return set(Operand::Reg16, 3);
    // IX and IY take HL's code 2 and differ only by their prefix byte.
    case RegisterName::IX: return set(Operand::Index, 2, 0xDD);
    case RegisterName::IY: return set(Operand::Index, 2, 0xFD);
    case RegisterName::AF: return set(Operand::RegAF, 3);
    case RegisterName::I: return set(Operand::RegI, 0);
    case RegisterName::R: return set(Operand::RegR, 0);
    // IXH and IXL reuse the codes of H (4) and L (5), with the IX prefix.
    case RegisterName::IXH: return set(Operand::IndexHalf, 4, 0xDD);
    case RegisterName::IXL: return set(Operand::IndexHalf, 5, 0xDD);
    case RegisterName::IYH: return set(Operand::IndexHalf, 4, 0xFD);
    case RegisterName::IYL: return set(Operand::IndexHalf, 5, 0xFD);
    }
    return false;
}

// A register in parentheses: memory through HL, BC, DE or SP, the port (C),
// or (IX+d) and (IY+d).
bool classifyMemory(std::string_view inner, Operand &op)
{
    if (const wordtable::Word *word = wordtable::find(inner)) {
        switch (word->reg) {
        case RegisterName::HL: op.kind = Operand::IndHL; return true;
        case RegisterName::BC: op.kind = Operand::IndBC; return true;
        case RegisterName::DE: op.kind = Operand::IndDE; return true;
        case RegisterName::SP: op.kind = Operand::IndSP; return true;
        case RegisterName::C: op.kind = Operand::IndC; return true;
        default: break;
        }
    }
    // The first two characters must stand as a whole word, so "(IXA)" is not read as IX. Example
    // "(ix+5)": inner[2] is '+', the register is IX, rest is "+5", and the result is IndIndex with
    // prefix 0xDD and expr "+5". "(ix)" leaves rest empty.
    if (inner.size() >= 2 && (inner.size() == 2 || !isIdentChar(inner[2]))) {
        const wordtable::Word *word = wordtable::find(inner.substr(0, 2));
        const RegisterName reg = word ? word->reg : RegisterName::None;
        std::string_view rest = trim(inner.substr(2));
        // Any other rest, as in "(ix*2)", falls through to be read as an address.
        if ((reg == RegisterName::IX || reg == RegisterName::IY)
            && (rest.empty() || rest[0] == '+' || rest[0] == '-')) {
            op.kind = Operand::IndIndex;
            op.prefix = reg == RegisterName::IX ? 0xDD : 0xFD;
            op.expr = rest;
            return true;
        }
    }
    return false;
}

} // namespace

Operand Operand::parse(std::string_view text)
{
    Operand op;
    op.text = trim(text);
    op.expr = op.text;
    if (classifyRegister(op.text, op))
        return op;
    // The parenthesis that closes the first one must be the last character. In "(3*5)+1" it closes
    // at index 4, so the operand stays Imm.
    if (!op.text.empty() && op.text.front() == '(' && matchingParen(op.text, 0) == op.text.size() - 1) {
        std::string_view inner = trim(op.text.substr(1, op.text.size() - 2));
        if (classifyMemory(inner, op))
            return op;
        op.kind = IndImm;
        // For "(1234h)" the address expression is "1234h".
        op.expr = inner;
        return op;
    }
    op.kind = Imm;
    return op;
}

int Operand::condition() const
{
    // Looked up from the text, so "C" gives its condition even though parse classified it as Reg8.
    // Words that are not conditions carry a negative value, which the table's completeness check
    // enforces.
    const wordtable::Word *word = wordtable::find(text);
    return word ? word->condition : -1;
}

// Register kinds become Imm with the whole text. Memory through a register becomes IndImm with the
// text inside the parentheses. AF', (IX+d), IndImm and Imm are left as they are.
bool Operand::asLabel()
{
    switch (kind) {
    case Reg8:
    case IndexHalf:
    case Reg16:
    case Index:
    case RegAF:
    case RegI:
    case RegR:
        kind = Imm;
        expr = text;
        break;
    case IndHL:
    case IndBC:
    case IndDE:
    case IndSP:
    case IndC:
        kind = IndImm;
        expr = trim(text.substr(1, text.size() - 2));
        break;
    default: return false;
    }
    // Cleared so the encoder sees none of the register's code or prefix.
    code = 0;
    prefix = 0;
    return true;
}

} // namespace z80asm
