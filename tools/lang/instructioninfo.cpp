/*
 * Gives the hover text for Z80 mnemonics and for the dialect's registers, conditions, directives
 * and preprocessor words. instructionInfo looks up a mnemonic in the sorted Entries table by
 * binary search. It returns the entry's description with the flags of its usual form, then
 * replaces those flags when the operands pick a form that sets them differently. dialectWordInfo
 * looks a word up in the assembler's word table without its leading '.' or '#'. It chooses among
 * the preprocessor, directive, condition and register meanings by that sigil and by the caller's
 * hint, and prefixes the answer with the word upper-cased. Both functions return empty text for a
 * word they cannot describe.
 */
#include "instructioninfo.h"

#include "asm/sourcescan.h"
#include "asm/wordtable.h"

#include <algorithm>

namespace z80lang {

namespace {

// One row per mnemonic. All three texts point at string literals, so an entry is copied into the
// result without owning anything.
struct Entry {
    const char *mnemonic;
    const char *description;
    const char *flags; // of the usual form; forms that differ are handled below
};

// Sorted by mnemonic.
const Entry Entries[] = {
    {"ADC", "adds the operand and the carry to A (or to HL)", "S Z H P/V(overflow) N=0 C"},
    {"ADD", "adds the operand to A (or a register pair to HL, IX or IY)", "S Z H P/V(overflow) N=0 C"},
    {"AND", "keeps in A only the bits set in both A and the operand", "S Z H=1 P/V(parity) N=0 C=0"},
    {"BIT", "tests one bit of a register or of memory: Z is set when the bit is 0", "Z H=1 N=0 (S, P/V undefined)"},
    {"CALL", "pushes the address of the next instruction and jumps (when the condition holds)", "none"},
    {"CCF", "inverts the carry flag", "H(old C) N=0 C=!C"},
    {"CP", "compares A with the operand: the flags of A minus it, A kept", "S Z H P/V(overflow) N=1 C"},
    {"CPD", "compares A with (HL), then HL-1 and BC-1", "S Z H P/V(BC not 0) N=1"},
    {"CPDR", "CPD again until A matches (HL) or BC reaches 0", "S Z H P/V(BC not 0) N=1"},
    {"CPI", "compares A with (HL), then HL+1 and BC-1", "S Z H P/V(BC not 0) N=1"},
    {"CPIR", "CPI again until A matches (HL) or BC reaches 0", "S Z H P/V(BC not 0) N=1"},
    {"CPL", "inverts every bit of A", "H=1 N=1"},
    {"DAA", "corrects A to packed decimal after an addition or subtraction", "S Z H P/V(parity) C"},
    {"DEC", "subtracts 1 from a register, a pair or a byte in memory", "S Z H P/V(overflow) N=1"},
    {"DI", "turns maskable interrupts off", "none"},
    {"DJNZ", "B-1, and a relative jump while B is not 0", "none"},
    {"EI", "turns maskable interrupts on after the next instruction", "none"},
    {"EX", "swaps two registers, or a pair with the word at (SP)", "none"},
    {"EXX", "swaps BC, DE and HL with their shadow registers", "none"},
    {"HALT", "waits for the next interrupt", "none"},
    {"IM", "sets the interrupt mode (0, 1 or 2)", "none"},
    {"IN", "reads a byte from an input port", "S Z H=0 P/V(parity) N=0"},
    {"INC", "adds 1 to a register, a pair or a byte in memory", "S Z H P/V(overflow) N=0"},
    {"IND", "reads port (C) into (HL), then HL-1 and B-1", "Z(B is 0) N=1 (others undefined)"},
    {"INDR", "IND again until B reaches 0", "Z=1 N=1 (others undefined)"},
    {"INI", "reads port (C) into (HL), then HL+1 and B-1", "Z(B is 0) N=1 (others undefined)"},
    {"INIR", "INI again until B reaches 0", "Z=1 N=1 (others undefined)"},
    {"JP", "jumps to an address (when the condition holds)", "none"},
    {"JR", "jumps up to 128 bytes back or 127 forward (when the condition holds)", "none"},
    {"LD", "copies the second operand into the first", "none"},
    {"LDD", "copies (HL) to (DE), then HL-1, DE-1 and BC-1", "H=0 P/V(BC not 0) N=0"},
    {"LDDR", "LDD again until BC reaches 0: copies a block downwards", "H=0 P/V=0 N=0"},
    {"LDI", "copies (HL) to (DE), then HL+1, DE+1 and BC-1", "H=0 P/V(BC not 0) N=0"},
    {"LDIR", "LDI again until BC reaches 0: copies a block upwards", "H=0 P/V=0 N=0"},
    {"NEG", "A becomes 0 minus A", "S Z H P/V(A was 80h) N=1 C(A was not 0)"},
    {"NOP", "does nothing for 4 T-states", "none"},
    {"OR", "sets in A every bit set in the operand", "S Z H=0 P/V(parity) N=0 C=0"},
    {"OTDR", "OUTD again until B reaches 0", "Z=1 N=1 (others undefined)"},
    {"OTIR", "OUTI again until B reaches 0", "Z=1 N=1 (others undefined)"},
    {"OUT", "writes a byte to an output port", "none"},
    {"OUTD", "writes (HL) to port (C), then HL-1 and B-1", "Z(B is 0) N=1 (others undefined)"},
    {"OUTI", "writes (HL) to port (C), then HL+1 and B-1", "Z(B is 0) N=1 (others undefined)"},
    {"POP", "takes a word off the stack into a register pair", "none"},
    {"PUSH", "puts a register pair on the stack", "none"},
    {"RES", "clears one bit of a register or of memory", "none"},
    {"RET", "returns to the address on the stack (when the condition holds)", "none"},
    {"RETI", "returns from an interrupt routine", "none"},
    {"RETN", "returns from the non-maskable interrupt, restoring the interrupt state", "none"},
    {"RL", "rotates left through the carry", "S Z H=0 P/V(parity) N=0 C(bit 7)"},
    {"RLA", "rotates A left through the carry", "H=0 N=0 C(bit 7)"},
    {"RLC", "rotates left; bit 7 goes to bit 0 and to the carry", "S Z H=0 P/V(parity) N=0 C(bit 7)"},
    {"RLCA", "rotates A left; bit 7 goes to bit 0 and to the carry", "H=0 N=0 C(bit 7)"},
    {"RLD", "rotates a digit left through the low half of A and (HL)", "S Z H=0 P/V(parity) N=0"},
    {"RR", "rotates right through the carry", "S Z H=0 P/V(parity) N=0 C(bit 0)"},
    {"RRA", "rotates A right through the carry", "H=0 N=0 C(bit 0)"},
    {"RRC", "rotates right; bit 0 goes to bit 7 and to the carry", "S Z H=0 P/V(parity) N=0 C(bit 0)"},
    {"RRCA", "rotates A right; bit 0 goes to bit 7 and to the carry", "H=0 N=0 C(bit 0)"},
    {"RRD", "rotates a digit right through the low half of A and (HL)", "S Z H=0 P/V(parity) N=0"},
    {"RST", "calls one of the eight restart addresses in page 0", "none"},
    {"SBC", "subtracts the operand and the carry from A (or from HL)", "S Z H P/V(overflow) N=1 C"},
    {"SCF", "sets the carry flag", "H=0 N=0 C=1"},
    {"SET", "sets one bit of a register or of memory", "none"},
    {"SL1", "shifts left and puts 1 in bit 0 (undocumented)", "S Z H=0 P/V(parity) N=0 C(bit 7)"},
    {"SLA", "shifts left; 0 enters bit 0, bit 7 goes to the carry", "S Z H=0 P/V(parity) N=0 C(bit 7)"},
    {"SLI", "shifts left and puts 1 in bit 0 (undocumented)", "S Z H=0 P/V(parity) N=0 C(bit 7)"},
    {"SLL", "shifts left and puts 1 in bit 0 (undocumented)", "S Z H=0 P/V(parity) N=0 C(bit 7)"},
    {"SRA", "shifts right keeping the sign bit; bit 0 goes to the carry", "S Z H=0 P/V(parity) N=0 C(bit 0)"},
    {"SRL", "shifts right; 0 enters bit 7, bit 0 goes to the carry", "S Z H=0 P/V(parity) N=0 C(bit 0)"},
    {"SUB", "subtracts the operand from A", "S Z H P/V(overflow) N=1 C"},
    {"XOR", "inverts in A every bit set in the operand", "S Z H=0 P/V(parity) N=0 C=0"},
};

// Compared without case, so "hl" is a pair, but "(HL)" is not, because its parentheses are kept.
// AF is not in the list; POP AF and EX AF are matched by name in instructionInfo.
bool isPair(std::string_view op)
{
    const std::string u = z80asm::scan::upper(op);
    return u == "BC" || u == "DE" || u == "HL" || u == "SP" || u == "IX" || u == "IY";
}

// B through L share one text because dialectWordInfo puts the register's name in front of it. None
// falls out of the switch to an empty text.
const char *registerInfo(z80asm::wordtable::RegisterName r)
{
    using R = z80asm::wordtable::RegisterName;
    switch (r) {
    case R::A: return "register A, 8 bits: the accumulator, where arithmetic lands";
    case R::B:
    case R::C:
    case R::D:
    case R::E:
    case R::H:
    case R::L: return "register, 8 bits";
    case R::BC:
    case R::DE: return "register pair, 16 bits";
    case R::HL: return "register pair HL, 16 bits: the usual pointer to memory";
    case R::SP: return "stack pointer, 16 bits";
    case R::IX:
    case R::IY: return "index register, 16 bits: (IX+d) reaches memory at an offset";
    case R::AF: return "register pair AF: A and the flags, as PUSH, POP and EX see them";
    case R::I: return "interrupt vector register I: the high byte of the table in mode 2";
    case R::R: return "memory refresh register R, counting up with every instruction";
    case R::IXH:
    case R::IXL:
    case R::IYH:
    case R::IYL: return "half of an index register, 8 bits (undocumented)";
    case R::None: break;
    }
    return "";
}

// Read at index `condition & 7`, so the order here is taken as the order of the word table's
// condition numbers. The mask keeps any number inside these eight entries.
const char *const ConditionInfo[] = {
    "condition NZ: the zero flag is clear (the result was not 0)",
    "condition Z: the zero flag is set (the result was 0)",
    "condition NC: the carry flag is clear",
    "condition C: the carry flag is set",
    "condition PO: parity odd, or no overflow (P/V clear)",
    "condition PE: parity even, or overflow (P/V set)",
    "condition P: plus, the sign flag is clear",
    "condition M: minus, the sign flag is set",
};

// None and Count yield an empty text. A word marked as a directive but holding None is then shown
// as its name and ": " with nothing after.
const char *directiveInfo(z80asm::wordtable::DirectiveName d)
{
    using D = z80asm::wordtable::DirectiveName;
    switch (d) {
    case D::Equ: return "gives the label a value that never changes";
    case D::Set: return "gives the label a value that a later .set may change";
    case D::Org: return "sets the address the next byte goes to";
    case D::Bytes: return "writes bytes: numbers and strings, separated by commas";
    case D::Words: return "writes 16-bit words, low byte first unless .msfirst";
    case D::Skip: return "leaves a number of bytes free";
    case D::Fill: return "writes a number of bytes of one value (0 unless given)";
    case D::Check: return "writes a checksum of the bytes since the named label";
    case D::Echo: return "prints its text or value while assembling";
    case D::Module: return "starts a module: _ labels after it are its own";
    case D::End: return "ends the source: nothing after it is read";
    case D::Listing: return "controls the listing only; no effect on the bytes";
    case D::ByteOrder: return "sets the byte order of .dw";
    case D::AddInstr: return "adds an instruction, given as a line of TASM's table";
    case D::LocalLabelChar: return "sets the character that starts a local label";
    case D::Export: return "names a symbol for the export file";
    case D::SymbolFile: return "writes the symbol table to a file";
    case D::None:
    case D::Count: break;
    }
    return "";
}

// As with directiveInfo, None and Count yield an empty text after the name.
const char *preprocessorInfo(z80asm::wordtable::PreprocessorWord p)
{
    using P = z80asm::wordtable::PreprocessorWord;
    switch (p) {
    case P::Include: return "reads another source file here";
    case P::Define: return "defines a macro: a word replaced by its text wherever it is used";
    case P::DefCont: return "continues the macro defined last";
    case P::Undef: return "forgets a macro";
    case P::If: return "assembles what follows only when the expression is not 0";
    case P::IfDef: return "assembles what follows only when the macro is defined";
    case P::IfNDef: return "assembles what follows only when the macro is not defined";
    case P::Else: return "the other branch of #if, #ifdef or #ifndef";
    case P::EndIf: return "ends #if, #ifdef or #ifndef";
    case P::None:
    case P::Count: break;
    }
    return "";
}

} // namespace

std::string dialectWordInfo(std::string_view word, bool condition)
{
    // An empty word gets sigil 0 and is looked up as it stands.
    const char sigil = word.empty() ? 0 : word[0];
    // The sigil is dropped before the lookup, so ".equ" and "EQU" find the same table word. Which
    // meaning applies is then decided from the sigil.
    const std::string_view name = (sigil == '.' || sigil == '#') ? word.substr(1) : word;
    const z80asm::wordtable::Word *w = z80asm::wordtable::find(name);
    // A word the table does not know has no text; callers get an empty string.
    if (!w)
        return {};
    if (sigil == '.' || sigil == '#') {
        // With '#', the preprocessor meaning wins. With '.', it is used only when the word has no
        // directive meaning, so a word that is both is described as a directive after '.'. The
        // answer keeps the sigil that was typed.
        if ((w->kinds & z80asm::wordtable::Preprocessor)
            && (sigil == '#' || !(w->kinds & z80asm::wordtable::Directive)))
            return std::string(1, sigil) + z80asm::scan::upper(name) + ": " + preprocessorInfo(w->preprocessor);
        if (w->kinds & z80asm::wordtable::Directive)
            return "." + z80asm::scan::upper(name) + ": " + directiveInfo(w->directive);
        // A sigil on a word that is neither a preprocessor word nor a directive gives no text,
        // even if the bare word is a register or condition.
        return {};
    }
    // A word that is both a condition and a register (C is one) is read as a condition only when
    // the caller says so. Otherwise "C" gets the register text; a word that is only a condition
    // always gets the condition text.
    if ((w->kinds & z80asm::wordtable::Condition) && (condition || !(w->kinds & z80asm::wordtable::Register)))
        return ConditionInfo[w->condition & 7];
    if (w->kinds & z80asm::wordtable::Register)
        return z80asm::scan::upper(name) + ": " + registerInfo(w->reg);
    // A bare EQU is the only directive answered without a dot. It is described from the table's
    // directive entry; other bare directive words give nothing here.
    if (z80asm::scan::equalsNoCase(name, "EQU"))
        return "EQU: " + std::string(directiveInfo(w->directive));
    return {};
}

InstructionInfo instructionInfo(std::string_view mnemonic, std::string_view operands)
{
    // Upper-cased first, so "ld" and "Ld" find "LD" in a table kept in upper case.
    const std::string name = z80asm::scan::upper(mnemonic);
    // The comparison is byte order between the literal and the string, so Entries must stay sorted
    // that way. For example, "SL1" sorts before "SLA" because '1' is below 'A'.
    const auto it = std::lower_bound(std::begin(Entries), std::end(Entries), name,
                                     [](const Entry &e, const std::string &n) { return e.mnemonic < n; });
    // lower_bound gives the first row not below the name, so an exact test is still needed. An
    // unknown mnemonic returns an empty InstructionInfo.
    if (it == std::end(Entries) || name != it->mnemonic)
        return {};
    InstructionInfo info{it->description, it->flags};
    // Only the first two operands matter for the flags, trimmed and upper-cased so "hl" and " HL"
    // both match "HL".
    const std::vector<std::string_view> ops = z80asm::scan::splitOperands(operands);
    const std::string first = ops.empty() ? std::string() : z80asm::scan::upper(z80asm::scan::trim(ops[0]));
    const std::string second = ops.size() < 2 ? std::string() : z80asm::scan::upper(z80asm::scan::trim(ops[1]));
    // The checks run in order and the first match decides. Otherwise the table's usual flags stay.
    // For example, "inc hl" gets "none" while "inc a" keeps the row's flags, and "add ix,bc" gets
    // "H N=0 C".
    if ((name == "INC" || name == "DEC") && isPair(first))
        info.flags = "none";
    else if (name == "ADD" && isPair(first))
        info.flags = "H N=0 C";
    else if ((name == "ADC" || name == "SBC") && first == "HL")
        info.flags = name == "ADC" ? "S Z H P/V(overflow) N=0 C" : "S Z H P/V(overflow) N=1 C";
    else if (name == "LD" && first == "A" && (second == "I" || second == "R"))
        info.flags = "S Z H=0 P/V(interrupts enabled) N=0";
    else if (name == "POP" && first == "AF")
        info.flags = "all, from the stack";
    else if (name == "EX" && first == "AF")
        info.flags = "all, swapped with the shadow flags";
    else if (name == "IN" && second != "(C)" && !second.empty())
        info.flags = "none";
    return info;
}

} // namespace z80lang
