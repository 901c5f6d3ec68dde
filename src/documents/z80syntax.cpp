/*
 * Computes one style byte for each byte of Z80 source. styles cuts the text at every CR and LF,
 * and styleLine scans each line left to right, classing tokens as labels, comments, strings,
 * directives, numbers, mnemonics or registers. Keywords are found by packing a word of up to eight
 * letters into one 64-bit number and binary-searching constexpr tables. A static_assert checks at
 * build time that each table is in ascending order. The scanner's state starts afresh on each line
 * and again after each backslash.
 */
#include "documents/z80syntax.h"

#include <QByteArrayView>

#include <algorithm>
#include <iterator>
#include <cstdint>
#include <cstring>

namespace Z80Syntax {
namespace {

bool isIdentStart(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isIdent(unsigned char c)
{
    // Words go on through digits and '.', so "x.y" is one token.
    return isIdentStart(c) || (c >= '0' && c <= '9') || c == '.';
}

bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool isAlnum(unsigned char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isHexDigit(unsigned char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A word of up to eight letters packed into one number, first letter in the
// highest byte, so that packed words sort as the words do. Longer words are
// never keywords and pack to 0.
constexpr uint64_t pack(const char *word)
{
    uint64_t packed = 0;
    int length = 0;
    for (; word[length]; ++length) {
        // A ninth letter makes the word too long. 0 matches no table entry, because every table
        // word is nonempty.
        if (length == 8)
            return 0;
        // For "adc", 'a' fills bits 63..56, 'd' bits 55..48 and 'c' bits 47..40, with zeros below.
        // So "ad" packs smaller than "adc", just as it sorts.
        packed |= uint64_t(static_cast<unsigned char>(word[length])) << (56 - 8 * length);
    }
    return packed;
}

// The same for a word of the text, lower-cased on the way.
uint64_t packLower(QByteArrayView word)
{
    if (word.size() > 8)
        return 0;
    uint64_t packed = 0;
    for (qsizetype i = 0; i < word.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(word[i]);
        // Adding 32 turns ASCII A-Z into a-z, so a keyword matches in any case.
        if (c >= 'A' && c <= 'Z')
            c += 32;
        packed |= uint64_t(c) << (56 - 8 * i);
    }
    return packed;
}

// contains uses binary_search, which needs ascending packed values. sorted() checks this for each
// table through the static_asserts below.
template <size_t N>
struct Keywords {
    uint64_t packed[N] = {};
    constexpr explicit Keywords(const char *const (&words)[N])
    {
        for (size_t i = 0; i < N; ++i)
            packed[i] = pack(words[i]);
    }
    constexpr bool sorted() const
    {
        for (size_t i = 1; i < N; ++i) {
            // ">=" also fails on two entries that pack alike, so a duplicate breaks the build.
            if (packed[i - 1] >= packed[i])
                return false;
        }
        return true;
    }
    bool contains(uint64_t word) const { return std::binary_search(std::begin(packed), std::end(packed), word); }
};

// Listed in the order of their packed forms. A word put out of place fails the static_assert
// below.
constexpr const char *mnemonics[] = {
    "adc", "add", "and", "bit", "call", "ccf", "cp", "cpd", "cpdr", "cpi", "cpir", "cpl", "daa", "dec",
    "di", "djnz", "ei", "ex", "exx", "halt", "im", "in", "inc", "ind", "indr", "ini", "inir", "jp",
    "jr", "ld", "ldd", "lddr", "ldi", "ldir", "neg", "nop", "or", "otdr", "otir", "out", "outd",
    "outi", "pop", "push", "res", "ret", "reti", "retn", "rl", "rla", "rlc", "rlca", "rld", "rr",
    "rra", "rrc", "rrca", "rrd", "rst", "sbc", "scf", "set", "sl1", "sla", "sll", "sra", "srl", "sub",
    "xor",
};
constexpr Keywords mnemonicWords(mnemonics);
static_assert(mnemonicWords.sorted());

// Register names and condition names share one table, so "c" is a single entry for both.
constexpr const char *registers[] = {
    "a", "af", "b", "bc", "c", "d", "de", "e", "h", "hl", "i", "ix", "ixh", "ixl", "iy", "iyh",
    "iyl", "l", "m", "nc", "nz", "p", "pe", "po", "r", "sp", "xh", "xl", "yh", "yl", "z",
};
constexpr Keywords registerWords(registers);
static_assert(registerWords.sorted());

// Directives that may stand without their '.' or '#' in a statement.
constexpr const char *bareDirectives[] = {
    "block", "byte", "chk", "db", "dw", "echo", "end", "equ", "fill", "module", "nolist", "org",
    "text", "word",
};
constexpr Keywords bareDirectiveWords(bareDirectives);
static_assert(bareDirectiveWords.sorted());

// A number token as the assembler reads one, starting with a digit:
// decimal, or with a suffix h, b, o, q, d (either case).
bool isNumberToken(QByteArrayView token)
{
    if (token.isEmpty() || !isDigit(token[0]))
        return false;
    // ORing in 0x20 lower-cases an ASCII suffix letter, so "1FH" and "1fh" end alike.
    const char last = char(token.back() | 0x20);
    const QByteArrayView body = token.first(token.size() - 1);
    const auto all = [](QByteArrayView s, bool (*pred)(unsigned char)) {
        return std::all_of(s.begin(), s.end(), [pred](char c) { return pred(static_cast<unsigned char>(c)); });
    };
    // A token of digits only is decimal before any suffix is looked at, so "10" is a number.
    if (all(token, isDigit))
        return true;
    switch (last) {
    case 'h': return all(body, isHexDigit);
    // A final b counts as the binary suffix ("101b") or as the last digit of an all-hex token
    // ("1ab"). Either way the token is a number.
    case 'b': return all(body, [](unsigned char c) { return c == '0' || c == '1'; }) || all(token, isHexDigit);
    case 'o':
    case 'q': return all(body, [](unsigned char c) { return c >= '0' && c <= '7'; });
    // The same for d: "12d" has a decimal suffix, and "1ad" is all hex digits.
    case 'd': return all(body, isDigit) || all(token, isHexDigit);
    // Any other last character, as in "12x", leaves the token Default.
    default: return false;
    }
}

// Writes exactly length style bytes to out. Every branch moves i on by at least one, so the loop
// always ends.
void styleLine(const char *text, qint64 length, char *out)
{
    qint64 i = 0;
    bool statementStart = true; // column 1, or just after a '\'
    bool expectMnemonic = true; // the first word of a statement is its instruction
    bool afterValue = false;    // the last token was a value: '%' is then modulo
    QByteArrayView lastWord;

    while (i < length) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const qint64 start = i;

        // Only a word in column 1, or right after a backslash, is a label, with its colon if one
        // follows. expectMnemonic is untouched, so in "start: ld a,b" the "ld" is still the
        // instruction, while in " ld a,b" a leading space means no label.
        if (statementStart && isIdentStart(c)) {
            while (i < length && isIdent(static_cast<unsigned char>(text[i])))
                ++i;
            if (i < length && text[i] == ':')
                ++i;
            std::memset(out + start, Label, size_t(i - start));
            statementStart = false;
            afterValue = false;
            continue;
        }
        statementStart = false;

        // A comment runs to the end of the line.
        if (c == ';') {
            std::memset(out + i, Comment, size_t(length - i));
            return;
        }
        // A backslash starts a new statement on the same line, so its first word may again be a
        // label or an instruction.
        if (c == '\\') {
            out[i++] = Default;
            statementStart = true;
            expectMnemonic = true;
            afterValue = false;
            continue;
        }
        if (c == ' ' || c == '\t') {
            out[i++] = Default;
            continue;
        }
        // A backslash skips the character after it, so "a\"b" stays one string. An unclosed string
        // runs to the end of the line.
        if (c == '"') {
            ++i;
            while (i < length && text[i] != '"') {
                if (text[i] == '\\' && i + 1 < length)
                    ++i;
                ++i;
            }
            if (i < length)
                ++i;
            std::memset(out + start, String, size_t(i - start));
            afterValue = true;
            continue;
        }
        if (c == '\'') {
            // af' is a register, not the start of a character constant.
            if (i > 0 && lastWord.size() == 2 && (lastWord[0] | 0x20) == 'a' && (lastWord[1] | 0x20) == 'f'
                && lastWord.end() == text + i) {
                out[i++] = Register;
                continue;
            }
            // A character constant is the quote, one character and a closing quote if one is
            // there.
            ++i;
            if (i < length)
                ++i; // the one character, whatever it is
            if (i < length && text[i] == '\'')
                ++i;
            std::memset(out + start, String, size_t(i - start));
            afterValue = true;
            continue;
        }
        if ((c == '.' || c == '#') && i + 1 < length && isIdentStart(static_cast<unsigned char>(text[i + 1]))) {
            ++i;
            while (i < length && isIdent(static_cast<unsigned char>(text[i])))
                ++i;
            std::memset(out + start, Directive, size_t(i - start));
            // After a directive, no later word is taken as an instruction, and words found in the
            // register table show as registers.
            expectMnemonic = false;
            afterValue = false;
            continue;
        }
        // A lone '$' is not taken here; it falls to the end of the loop.
        if (c == '$' && i + 1 < length && isHexDigit(static_cast<unsigned char>(text[i + 1]))) {
            ++i;
            while (i < length && isHexDigit(static_cast<unsigned char>(text[i])))
                ++i;
            std::memset(out + start, Number, size_t(i - start));
            afterValue = true;
            continue;
        }
        // A space leaves afterValue as it was, so in "x %10" the '%' is modulo. In "ld a,%101" the
        // comma clears afterValue, and %101 is a binary number.
        if (c == '%' && !afterValue && i + 1 < length && (text[i + 1] == '0' || text[i + 1] == '1')) {
            ++i;
            while (i < length && (text[i] == '0' || text[i] == '1'))
                ++i;
            std::memset(out + start, Number, size_t(i - start));
            afterValue = true;
            continue;
        }
        if (c == '@' && i + 1 < length && text[i + 1] >= '0' && text[i + 1] <= '7') {
            ++i;
            while (i < length && text[i] >= '0' && text[i] <= '7')
                ++i;
            std::memset(out + start, Number, size_t(i - start));
            afterValue = true;
            continue;
        }
        if (isDigit(c)) {
            // Letters are taken too, so a suffix like the h of "0ffh" joins the token.
            while (i < length && isAlnum(static_cast<unsigned char>(text[i])))
                ++i;
            const QByteArrayView token(text + start, i - start);
            std::memset(out + start, isNumberToken(token) ? Number : Default, size_t(i - start));
            afterValue = true;
            continue;
        }
        if (isIdentStart(c)) {
            while (i < length && isIdent(static_cast<unsigned char>(text[i])))
                ++i;
            const QByteArrayView word(text + start, i - start);
            const uint64_t packed = packLower(word);
            char style = Default;
            // Mnemonics and bare directives count only as a statement's first word, and registers
            // only after it. In "ld a,b", "ld" is a Mnemonic and "a" and "b" are Registers.
            if (expectMnemonic && mnemonicWords.contains(packed))
                style = Mnemonic;
            else if (expectMnemonic && bareDirectiveWords.contains(packed))
                style = Directive;
            else if (!expectMnemonic && registerWords.contains(packed))
                style = Register;
            std::memset(out + start, style, size_t(i - start));
            expectMnemonic = false;
            afterValue = true;
            lastWord = word;
            continue;
        }
        out[i++] = Default;
        // After ')', '$' or '*', a following '%' is read as modulo, not as the start of a binary
        // number.
        afterValue = c == ')' || c == '$' || c == '*';
    }
}

} // namespace

QByteArray styles(const char *text, qint64 length)
{
    // Every byte starts as Default, and that includes the CR and LF bytes, which no line covers.
    QByteArray result(length, char(Default));
    char *out = result.data();
    qint64 lineStart = 0;
    // Running to i == length styles a last line that has no line end. A CR LF pair yields an empty
    // line between them, which styleLine leaves alone.
    for (qint64 i = 0; i <= length; ++i) {
        if (i == length || text[i] == '\r' || text[i] == '\n') {
            styleLine(text + lineStart, i - lineStart, out + lineStart);
            lineStart = i + 1;
        }
    }
    return result;
}

} // namespace Z80Syntax
