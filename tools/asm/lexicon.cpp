/*
 * Classifies the dialect's words and reads its number tokens. A sorted constant table gives each
 * word its kinds, and at compile time every name is packed into a 64-bit key in the same order.
 * kindsOf folds its input to upper case, packs it the same way and binary-searches those keys.
 * numberToken first finds where a number token ends and only then checks its digits against the
 * base picked from a prefix or suffix, so a token's length is reported even when its digits are
 * bad.
 */
#include "lexicon.h"

#include "sourcescan.h"

#include <algorithm>
#include <iterator>

namespace z80asm::lexicon {

namespace {

using scan::isDigit;
using scan::isIdentChar;

// Entries must stay in byte order of their names, which the static_assert below checks; Packed is
// built index for index from this table, so a key found there gives its kinds by position.
constexpr Word Table[] = {
    {"A", Register},
    {"ADC", Mnemonic},
    {"ADD", Mnemonic},
    {"AF", Register},
    {"AND", Mnemonic},
    {"B", Register},
    {"BC", Register},
    {"BIT", Mnemonic},
    {"BLOCK", Directive},
    {"BYTE", Directive},
    {"C", Register | Condition},
    {"CALL", Mnemonic},
    {"CCF", Mnemonic},
    {"CHK", Directive},
    {"CP", Mnemonic},
    {"CPD", Mnemonic},
    {"CPDR", Mnemonic},
    {"CPI", Mnemonic},
    {"CPIR", Mnemonic},
    {"CPL", Mnemonic},
    {"D", Register},
    {"DAA", Mnemonic},
    {"DB", Directive},
    {"DE", Register},
    {"DEC", Mnemonic},
    {"DEFCONT", Preprocessor},
    {"DEFINE", Preprocessor},
    {"DI", Mnemonic},
    {"DJNZ", Mnemonic},
    {"DS", Directive},
    {"DW", Directive},
    {"E", Register},
    {"ECHO", Directive},
    {"EI", Mnemonic},
    {"EJECT", Directive},
    {"ELSE", Preprocessor},
    {"END", Directive},
    {"ENDIF", Preprocessor},
    {"EQU", Directive},
    {"EX", Mnemonic},
    {"EXX", Mnemonic},
    {"FILL", Directive},
    {"H", Register},
    {"HALT", Mnemonic},
    {"HL", Register},
    {"I", Register},
    {"IF", Preprocessor},
    {"IFDEF", Preprocessor},
    {"IFNDEF", Preprocessor},
    {"IM", Mnemonic},
    {"IN", Mnemonic},
    {"INC", Mnemonic},
    {"INCLUDE", Preprocessor},
    {"IND", Mnemonic},
    {"INDR", Mnemonic},
    {"INI", Mnemonic},
    {"INIR", Mnemonic},
    {"IX", Register},
    {"IXH", Register},
    {"IXL", Register},
    {"IY", Register},
    {"IYH", Register},
    {"IYL", Register},
    {"JP", Mnemonic},
    {"JR", Mnemonic},
    {"L", Register},
    {"LD", Mnemonic},
    {"LDD", Mnemonic},
    {"LDDR", Mnemonic},
    {"LDI", Mnemonic},
    {"LDIR", Mnemonic},
    {"LIST", Directive},
    {"M", Condition},
    {"MODULE", Directive},
    {"NC", Condition},
    {"NEG", Mnemonic},
    {"NOLIST", Directive},
    {"NOP", Mnemonic},
    {"NZ", Condition},
    {"OR", Mnemonic},
    {"ORG", Directive},
    {"OTDR", Mnemonic},
    {"OTIR", Mnemonic},
    {"OUT", Mnemonic},
    {"OUTD", Mnemonic},
    {"OUTI", Mnemonic},
    {"P", Condition},
    {"PAGE", Directive},
    {"PE", Condition},
    {"PO", Condition},
    {"POP", Mnemonic},
    {"PUSH", Mnemonic},
    {"R", Register},
    {"RES", Mnemonic},
    {"RET", Mnemonic},
    {"RETI", Mnemonic},
    {"RETN", Mnemonic},
    {"RL", Mnemonic},
    {"RLA", Mnemonic},
    {"RLC", Mnemonic},
    {"RLCA", Mnemonic},
    {"RLD", Mnemonic},
    {"RR", Mnemonic},
    {"RRA", Mnemonic},
    {"RRC", Mnemonic},
    {"RRCA", Mnemonic},
    {"RRD", Mnemonic},
    {"RST", Mnemonic},
    {"SBC", Mnemonic},
    {"SCF", Mnemonic},
    {"SET", Mnemonic | Directive},
    {"SLA", Mnemonic},
    {"SLI", Mnemonic},
    {"SLL", Mnemonic},
    {"SP", Register},
    {"SRA", Mnemonic},
    {"SRL", Mnemonic},
    {"SUB", Mnemonic},
    {"TEXT", Directive},
    {"TITLE", Directive},
    {"UNDEF", Preprocessor},
    {"WORD", Directive},
    {"XOR", Mnemonic},
    {"Z", Condition},
};

// Compares byte by byte in a constant expression, so a prefix sorts before its extensions: "C"
// comes before "CALL" because '\0' is below 'A'.
constexpr bool less(const char *a, const char *b)
{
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
// less is strict, so a duplicated name fails this check too.
static_assert(sorted(), "the word table must stay sorted for its binary search");

// Seven is the length of the longest names here (DEFCONT, INCLUDE); longer input cannot match and
// is turned away before packing.
constexpr size_t LongestWord = 7;

// A word of up to eight characters packed into one number, first character in
// the highest byte, so that packed words sort as the words do: the colouring
// looks up every word of a document, and comparing numbers is what keeps that fast.
constexpr uint64_t pack(const char *word)
{
    // Unused low bytes stay zero, so "LD" packs to 0x4C44000000000000 and a shorter word is
    // numerically below its extensions, as less orders them.
    uint64_t packed = 0;
    for (int i = 0; word[i]; ++i)
        packed |= uint64_t(static_cast<unsigned char>(word[i])) << (56 - 8 * i);
    return packed;
}

struct PackedTable {
    uint64_t packed[std::size(Table)] = {};
    constexpr PackedTable()
    {
        for (size_t i = 0; i < std::size(Table); ++i)
            packed[i] = pack(Table[i].name);
    }
};
// Built during compilation, so no lookup pays for packing the table.
constexpr PackedTable Packed;

// Letters give 10 to 35 whatever the base; parseDigits rejects any digit at or above its base, so
// 'f' (15) passes in hex but not in decimal.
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

// Empty digits are invalid. The 64-bit sum is checked after every digit, so it stays below 2^32
// before each multiply and cannot overflow.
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
    // Values above 0x7FFFFFFF wrap, so FFFFFFFF in hex gives -1.
    value = int32_t(uint32_t(v));
    return true;
}

} // namespace

// Hands back the static table itself, in its sorted order.
const Word *words(size_t &count)
{
    count = std::size(Table);
    return Table;
}

unsigned kindsOf(std::string_view word)
{
    // An empty word has no kinds, and a longer one cannot be in the table.
    if (word.empty() || word.size() > LongestWord)
        return 0;
    uint64_t key = 0;
    for (size_t i = 0; i < word.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(word[i]);
        // Only ASCII lower-case letters are folded; any other byte is kept and then matches no
        // entry.
        if (c >= 'a' && c <= 'z')
            c = static_cast<unsigned char>(c - 'a' + 'A');
        key |= uint64_t(c) << (56 - 8 * i);
    }
    const uint64_t *begin = Packed.packed;
    const uint64_t *end = begin + std::size(Table);
    // Packing keeps the table's order, so lower_bound works; only an equal key is a hit. Example:
    // "ld" packs like "LD" and yields Mnemonic.
    const uint64_t *found = std::lower_bound(begin, end, key);
    return found != end && *found == key ? Table[found - begin].kinds : 0;
}

size_t numberToken(std::string_view text, size_t at, bool &valid, int32_t &value)
{
    // Cleared first, so every early return reports an invalid token.
    valid = false;
    if (at >= text.size())
        return 0;
    const char c = text[at];
    size_t end = at + 1;
    // The token takes in every following identifier character, so "12AB" is one token even though
    // its digits cannot be read.
    while (end < text.size() && isIdentChar(text[end]))
        ++end;
    if (c == '$' || c == '%' || c == '@') {
        // A bare prefix is no number token and is left for the caller to read as the location
        // counter or modulo.
        if (end == at + 1)
            return 0;
        // Example: "$1F" picks base 16, reads "1F" as 31 and returns length 3.
        valid = parseDigits(text.substr(at + 1, end - at - 1), c == '$' ? 16 : c == '%' ? 2 : 8, value);
        return end - at;
    }
    if (!isDigit(c))
        return 0;
    const std::string_view token = text.substr(at, end - at);
    int base = 10;
    std::string_view digits = token;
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
    // Any non-digit last character is dropped, including one that names no base.
    if (!isDigit(token.back()))
        digits = token.substr(0, token.size() - 1);
    // An unknown suffix leaves base 10 without a 'd', so "12x" returns length 3 with valid false;
    // "1Fh" reads "1F" in base 16 as 31.
    valid = (isDigit(token.back()) || base != 10 || token.back() == 'd' || token.back() == 'D')
            && parseDigits(digits, base, value);
    return token.size();
}

} // namespace z80asm::lexicon
