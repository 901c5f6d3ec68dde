/*
 * Builds at compile time a table of every reserved word, sorted by name: mnemonics with their
 * encoding class and opcode data, registers, conditions, directives and preprocessor words.
 * static_asserts check that the table stays sorted, that each kind flag agrees with the data that
 * goes with it, and that each directive and preprocessor word can be reached. find looks a word
 * up, ignoring case, by packing its first eight characters into a 64-bit key and binary searching
 * a parallel array of packed names. numberToken reads number literals with a `$`, `%` or `@`
 * prefix or an h/b/o/q/d suffix.
 */
#include "wordtable.h"

#include "sourcescan.h"

#include <algorithm>
#include <iterator>

namespace z80asm::wordtable {

namespace {

using scan::isDigit;
using scan::isIdentChar;

constexpr Word mnemonic(const char *name, Encoding encoding, uint8_t code)
{
    Word w;
    w.name = name;
    w.kinds = Mnemonic;
    w.encoding = encoding;
    w.code = code;
    // No Z80 instruction has more than two operands, but for the undocumented
    // RES and SET that copy the result to a register: `res 0,(ix+1),b`.
    w.maxOperands = encoding == Encoding::Plain || encoding == Encoding::PlainED ? 0
                    : encoding == Encoding::Bit && code != 0x40                  ? 3
                                                                                 : 2;
    return w;
}

constexpr Word reg(const char *name, RegisterName r)
{
    Word w;
    w.name = name;
    w.kinds = Register;
    w.reg = r;
    return w;
}

constexpr Word condition(const char *name, int8_t code)
{
    Word w;
    w.name = name;
    w.kinds = Condition;
    w.condition = code;
    return w;
}

constexpr Word directive(const char *name, DirectiveName d)
{
    Word w;
    w.name = name;
    w.kinds = Directive;
    w.directive = d;
    return w;
}

constexpr Word preprocessor(const char *name, PreprocessorWord p)
{
    Word w;
    w.name = name;
    w.kinds = Preprocessor;
    w.preprocessor = p;
    return w;
}

// One word that is two things (C, SET).
constexpr Word both(Word a, const Word &b)
{
    a.kinds |= b.kinds;
    if (b.encoding != Encoding::None) {
        a.encoding = b.encoding;
        a.code = b.code;
        a.maxOperands = b.maxOperands;
    }
    if (b.reg != RegisterName::None)
        a.reg = b.reg;
    if (b.condition >= 0)
        a.condition = b.condition;
    if (b.directive != DirectiveName::None)
        a.directive = b.directive;
    if (b.preprocessor != PreprocessorWord::None)
        a.preprocessor = b.preprocessor;
    return a;
}

// Names are uppercase and ordered by byte value, so "SL1" comes before "SLA" because '1' sorts
// below 'A'.
constexpr Word Table[] = {
    reg("A", RegisterName::A),
    mnemonic("ADC", Encoding::Arith, 1),
    mnemonic("ADD", Encoding::Arith, 0),
    directive("ADDINSTR", DirectiveName::AddInstr),
    reg("AF", RegisterName::AF),
    mnemonic("AND", Encoding::Arith, 4),
    directive("AVSYM", DirectiveName::SymbolFile),
    reg("B", RegisterName::B),
    reg("BC", RegisterName::BC),
    mnemonic("BIT", Encoding::Bit, 0x40),
    directive("BLOCK", DirectiveName::Skip),
    directive("BYTE", DirectiveName::Bytes),
    both(reg("C", RegisterName::C), condition("C", 3)),
    mnemonic("CALL", Encoding::Jump, 0),
    mnemonic("CCF", Encoding::Plain, 0x3F),
    directive("CHK", DirectiveName::Check),
    directive("CODES", DirectiveName::Listing),
    mnemonic("CP", Encoding::Arith, 7),
    mnemonic("CPD", Encoding::PlainED, 0xA9),
    mnemonic("CPDR", Encoding::PlainED, 0xB9),
    mnemonic("CPI", Encoding::PlainED, 0xA1),
    mnemonic("CPIR", Encoding::PlainED, 0xB1),
    mnemonic("CPL", Encoding::Plain, 0x2F),
    reg("D", RegisterName::D),
    mnemonic("DAA", Encoding::Plain, 0x27),
    directive("DB", DirectiveName::Bytes),
    reg("DE", RegisterName::DE),
    mnemonic("DEC", Encoding::IncDec, 1),
    preprocessor("DEFCONT", PreprocessorWord::DefCont),
    preprocessor("DEFINE", PreprocessorWord::Define),
    mnemonic("DI", Encoding::Plain, 0xF3),
    mnemonic("DJNZ", Encoding::Jump, 0),
    directive("DS", DirectiveName::Skip),
    directive("DW", DirectiveName::Words),
    reg("E", RegisterName::E),
    directive("ECHO", DirectiveName::Echo),
    mnemonic("EI", Encoding::Plain, 0xFB),
    directive("EJECT", DirectiveName::Listing),
    preprocessor("ELSE", PreprocessorWord::Else),
    directive("END", DirectiveName::End),
    preprocessor("ENDIF", PreprocessorWord::EndIf),
    directive("EQU", DirectiveName::Equ),
    mnemonic("EX", Encoding::Exchange, 0),
    directive("EXPORT", DirectiveName::Export),
    mnemonic("EXX", Encoding::Plain, 0xD9),
    directive("FILL", DirectiveName::Fill),
    reg("H", RegisterName::H),
    mnemonic("HALT", Encoding::Plain, 0x76),
    reg("HL", RegisterName::HL),
    reg("I", RegisterName::I),
    preprocessor("IF", PreprocessorWord::If),
    preprocessor("IFDEF", PreprocessorWord::IfDef),
    preprocessor("IFNDEF", PreprocessorWord::IfNDef),
    mnemonic("IM", Encoding::Interrupt, 0),
    mnemonic("IN", Encoding::InOut, 0),
    mnemonic("INC", Encoding::IncDec, 0),
    preprocessor("INCLUDE", PreprocessorWord::Include),
    mnemonic("IND", Encoding::PlainED, 0xAA),
    mnemonic("INDR", Encoding::PlainED, 0xBA),
    mnemonic("INI", Encoding::PlainED, 0xA2),
    mnemonic("INIR", Encoding::PlainED, 0xB2),
    reg("IX", RegisterName::IX),
    reg("IXH", RegisterName::IXH),
    reg("IXL", RegisterName::IXL),
    reg("IY", RegisterName::IY),
    reg("IYH", RegisterName::IYH),
    reg("IYL", RegisterName::IYL),
    mnemonic("JP", Encoding::Jump, 0),
    mnemonic("JR", Encoding::Jump, 0),
    reg("L", RegisterName::L),
    mnemonic("LD", Encoding::Load, 0),
    mnemonic("LDD", Encoding::PlainED, 0xA8),
    mnemonic("LDDR", Encoding::PlainED, 0xB8),
    mnemonic("LDI", Encoding::PlainED, 0xA0),
    mnemonic("LDIR", Encoding::PlainED, 0xB0),
    directive("LIST", DirectiveName::Listing),
    directive("LOCALLABELCHAR", DirectiveName::LocalLabelChar),
    directive("LSFIRST", DirectiveName::ByteOrder),
    condition("M", 7),
    directive("MODULE", DirectiveName::Module),
    directive("MSFIRST", DirectiveName::ByteOrder),
    condition("NC", 2),
    mnemonic("NEG", Encoding::PlainED, 0x44),
    directive("NOCODES", DirectiveName::Listing),
    directive("NOLIST", DirectiveName::Listing),
    mnemonic("NOP", Encoding::Plain, 0x00),
    directive("NOPAGE", DirectiveName::Listing),
    condition("NZ", 0),
    mnemonic("OR", Encoding::Arith, 6),
    directive("ORG", DirectiveName::Org),
    mnemonic("OTDR", Encoding::PlainED, 0xBB),
    mnemonic("OTIR", Encoding::PlainED, 0xB3),
    mnemonic("OUT", Encoding::InOut, 1),
    mnemonic("OUTD", Encoding::PlainED, 0xAB),
    mnemonic("OUTI", Encoding::PlainED, 0xA3),
    condition("P", 6),
    directive("PAGE", DirectiveName::Listing),
    condition("PE", 5),
    condition("PO", 4),
    mnemonic("POP", Encoding::Stack, 0xC1),
    mnemonic("PUSH", Encoding::Stack, 0xC5),
    reg("R", RegisterName::R),
    mnemonic("RES", Encoding::Bit, 0x80),
    mnemonic("RET", Encoding::Jump, 0),
    mnemonic("RETI", Encoding::PlainED, 0x4D),
    mnemonic("RETN", Encoding::PlainED, 0x45),
    mnemonic("RL", Encoding::Shift, 2),
    mnemonic("RLA", Encoding::Plain, 0x17),
    mnemonic("RLC", Encoding::Shift, 0),
    mnemonic("RLCA", Encoding::Plain, 0x07),
    mnemonic("RLD", Encoding::PlainED, 0x6F),
    mnemonic("RR", Encoding::Shift, 3),
    mnemonic("RRA", Encoding::Plain, 0x1F),
    mnemonic("RRC", Encoding::Shift, 1),
    mnemonic("RRCA", Encoding::Plain, 0x0F),
    mnemonic("RRD", Encoding::PlainED, 0x67),
    mnemonic("RST", Encoding::Restart, 0),
    mnemonic("SBC", Encoding::Arith, 3),
    mnemonic("SCF", Encoding::Plain, 0x37),
    both(mnemonic("SET", Encoding::Bit, 0xC0), directive("SET", DirectiveName::Set)),
    mnemonic("SL1", Encoding::Shift, 6),
    mnemonic("SLA", Encoding::Shift, 4),
    mnemonic("SLI", Encoding::Shift, 6),
    mnemonic("SLL", Encoding::Shift, 6),
    reg("SP", RegisterName::SP),
    mnemonic("SRA", Encoding::Shift, 5),
    mnemonic("SRL", Encoding::Shift, 7),
    mnemonic("SUB", Encoding::Arith, 2),
    directive("SYM", DirectiveName::SymbolFile),
    directive("TEXT", DirectiveName::Bytes),
    directive("TITLE", DirectiveName::Listing),
    preprocessor("UNDEF", PreprocessorWord::Undef),
    directive("WORD", DirectiveName::Words),
    mnemonic("XOR", Encoding::Arith, 5),
    condition("Z", 1),
};

constexpr bool less(const char *a, const char *b)
{
    // Strict order: equal names fail, so sorted() rejects duplicates too. "A" against "ADC" stops
    // at A's terminator, which is below 'D'.
    for (; *a && *a == *b; ++a, ++b) {
    }
    return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b);
}

constexpr bool sorted()
{
    for (size_t i = 1; i < std::size(Table); ++i)
        if (!less(Table[i - 1].name, Table[i].name))
            return false;
    return true;
}
static_assert(sorted(), "the word table must stay sorted for its binary search");

// Each kind a word has comes with what the assembler does with it.
constexpr bool complete()
{
    for (const Word &w : Table) {
        if (((w.kinds & Mnemonic) != 0) != (w.encoding != Encoding::None)
            || ((w.kinds & Register) != 0) != (w.reg != RegisterName::None)
            || ((w.kinds & Condition) != 0) != (w.condition >= 0)
            || ((w.kinds & Directive) != 0) != (w.directive != DirectiveName::None)
            || ((w.kinds & Preprocessor) != 0) != (w.preprocessor != PreprocessorWord::None))
            return false;
    }
    return true;
}
static_assert(complete(), "a word of the table lacks what makes it a mnemonic, register, condition or directive");

// Every directive and preprocessor word the assembler carries out is named by a
// word of the table: one that is not could never be reached.
constexpr bool everyDirectiveNamed()
{
    for (unsigned d = 1; d < unsigned(DirectiveName::Count); ++d) {
        bool named = false;
        for (const Word &w : Table)
            named = named || w.directive == DirectiveName(d);
        if (!named)
            return false;
    }
    for (unsigned p = 1; p < unsigned(PreprocessorWord::Count); ++p) {
        bool named = false;
        for (const Word &w : Table)
            named = named || w.preprocessor == PreprocessorWord(p);
        if (!named)
            return false;
    }
    return true;
}
static_assert(everyDirectiveNamed(), "a directive or preprocessor word is missing from the word table");

constexpr size_t longestWord()
{
    size_t longest = 0;
    for (const Word &w : Table) {
        size_t n = 0;
        while (w.name[n])
            ++n;
        longest = n > longest ? n : longest;
    }
    return longest;
}
// find rejects longer text at once.
constexpr size_t LongestWord = longestWord();

// The first eight characters of a word packed into one number, first character
// in the highest byte, so that packed words sort as the words do: the colouring
// looks up every word of a document, and comparing numbers is what keeps that
// fast. Longer words share a number with their kin and are told apart by name.
constexpr uint64_t pack(const char *word)
{
    uint64_t packed = 0;
    for (int i = 0; i < 8 && word[i]; ++i)
        packed |= uint64_t(static_cast<unsigned char>(word[i])) << (56 - 8 * i);
    return packed;
}

// packed[i] belongs to Table[i] and is sorted too, because pack keeps the order of names.
struct PackedTable {
    uint64_t packed[std::size(Table)] = {};
    constexpr PackedTable()
    {
        for (size_t i = 0; i < std::size(Table); ++i)
            packed[i] = pack(Table[i].name);
    }
};
constexpr PackedTable Packed;

// Letters give 10 to 35 in either case. Whether the digit fits the base is checked by the caller.
bool digitValue(char c, int &d)
{
    if (c >= '0' && c <= '9')
        d = c - '0';
    else if (c >= 'a' && c <= 'z')
        d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z')
        d = c - 'A' + 10;
    else
        return false;
    return true;
}

// Fails on an empty string, on a digit not below the base and on any value beyond 32 bits.
// "FFFFFFFF" in base 16 is 4294967295 and is stored as -1.
bool parseDigits(std::string_view digits, int base, int32_t &value)
{
    if (digits.empty())
        return false;
    uint64_t v = 0;
    for (char c : digits) {
        int d;
        if (!digitValue(c, d) || d >= base)
            return false;
        v = v * uint64_t(base) + uint64_t(d);
        if (v > 0xFFFFFFFFull)
            return false;
    }
    value = int32_t(uint32_t(v));
    return true;
}

} // namespace

const WordList Words{Table, std::size(Table)};

const Word *find(std::string_view word)
{
    if (word.empty() || word.size() > LongestWord)
        return nullptr;
    uint64_t key = 0;
    for (size_t i = 0; i < word.size() && i < 8; ++i)
        key |= uint64_t(static_cast<unsigned char>(chars::toUpper(word[i]))) << (56 - 8 * i);
    const uint64_t *begin = Packed.packed;
    const uint64_t *end = begin + std::size(Table);
    for (const uint64_t *found = std::lower_bound(begin, end, key); found != end && *found == key; ++found) {
        const Word &w = Table[found - begin];
        // Under eight characters, equal keys mean equal names, because the zero bytes also encode
        // the length. At eight or more, words can share a key and the name is compared.
        if (word.size() < 8 || scan::equalsNoCase(word, w.name))
            return &w;
    }
    return nullptr;
}

unsigned kindsOf(std::string_view word)
{
    const Word *w = find(word);
    return w ? w->kinds : 0;
}

// Returns how many characters the token covers, and sets `valid` only when its digits parse. Zero
// means no number starts at `at`, and a lone `$`, `%` or `@` also gives zero.
size_t numberToken(std::string_view text, size_t at, bool &valid, int32_t &value)
{
    valid = false;
    if (at >= text.size())
        return 0;
    const char c = text[at];
    size_t end = at + 1;
    while (end < text.size() && isIdentChar(text[end]))
        ++end;
    if (c == '$' || c == '%' || c == '@') {
        if (end == at + 1)
            return 0;
        valid = parseDigits(text.substr(at + 1, end - at - 1), c == '$' ? 16 : c == '%' ? 2 : 8, value);
        return end - at;
    }
    if (!isDigit(c))
        return 0;
    const std::string_view token = text.substr(at, end - at);
    int base = 10;
    std::string_view digits = token;
    // The last character picks the base. A token that ends in a digit is decimal as a whole.
    switch (token.back()) {
    case 'h':
    case 'H': base = 16; break;
    case 'b':
    case 'B': base = 2; break;
    case 'o':
    case 'O':
    case 'q':
    case 'Q': base = 8; break;
    case 'd':
    case 'D': base = 10; break;
    default: break;
    }
    // The suffix letter is dropped. Example "0FFh": base 16, digits "0FF", value 255. "1011b"
    // gives 11.
    if (!isDigit(token.back()))
        digits = token.substr(0, token.size() - 1);
    // A letter that names no base leaves base 10 and fails. Example "12x" covers 3 characters but
    // is not valid.
    valid = (isDigit(token.back()) || base != 10 || token.back() == 'd' || token.back() == 'D')
            && parseDigits(digits, base, value);
    return token.size();
}

} // namespace z80asm::wordtable
