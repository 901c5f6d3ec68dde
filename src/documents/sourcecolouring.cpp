#include "documents/sourcecolouring.h"

#include "asm/charclass.h"
#include "asm/wordtable.h"

#include <QByteArrayView>

#include <cstdint>
#include <cstring>
#include <string_view>

namespace SourceColouring {
namespace {

// The assembler's character classes, so that a word ends here where it ends there.
using z80asm::chars::isDigit;
using z80asm::chars::isHexDigit;
using z80asm::chars::isIdentChar;
using z80asm::chars::isIdentStart;
using z80asm::chars::isNameChar;

// The assembler's own word table and number scanner decide, so that what is
// coloured as an instruction, a register, a directive or a number is what the
// assembler reads as one.
unsigned kindsOf(QByteArrayView word)
{
    return z80asm::wordtable::kindsOf(std::string_view(word.data(), size_t(word.size())));
}

// Colours the number token at text[i], if one starts there; returns its end.
qint64 styleNumber(const char *text, qint64 length, qint64 i, char *out)
{
    bool valid = false;
    int32_t value = 0;
    const size_t n = z80asm::wordtable::numberToken(std::string_view(text, size_t(length)), size_t(i), valid, value);
    std::memset(out + i, valid ? Number : Default, n);
    return i + qint64(n);
}

bool isEqu(QByteArrayView word)
{
    return word.size() == 3 && (word[0] | 0x20) == 'e' && (word[1] | 0x20) == 'q' && (word[2] | 0x20) == 'u';
}

// Where the assembler ends a column-1 label: at a blank, `:` or `=`; a `;`
// or `\` has ended the statement before.
bool endsLabel(char c)
{
    return z80asm::chars::isLabelEnd(c) || c == ';' || c == '\\';
}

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

        if (statementStart && isIdentStart(c)) {
            while (i < length && !endsLabel(text[i]))
                ++i;
            if (i < length && text[i] == ':')
                ++i;
            std::memset(out + start, Label, size_t(i - start));
            statementStart = false;
            afterValue = false;
            continue;
        }
        statementStart = false;

        if (c == ';') {
            std::memset(out + i, Comment, size_t(length - i));
            return;
        }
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
            ++i;
            if (i < length)
                ++i; // the one character, whatever it is
            if (i < length && text[i] == '\'')
                ++i;
            std::memset(out + start, String, size_t(i - start));
            afterValue = true;
            continue;
        }
        if ((c == '.' || c == '#') && i + 1 < length && isIdentStart(text[i + 1])) {
            ++i;
            while (i < length && isIdentChar(text[i]))
                ++i;
            const unsigned kinds = kindsOf(QByteArrayView(text + start + 1, i - start - 1));
            const bool known = kinds & (z80asm::wordtable::Directive | z80asm::wordtable::Preprocessor);
            std::memset(out + start, known ? Directive : Default, size_t(i - start));
            expectMnemonic = false;
            afterValue = false;
            continue;
        }
        // `$` before a hex digit, `%` where a value is expected, `@` and a
        // digit start a number; `$` alone is the location counter and `%`
        // after a value is modulo.
        const bool numberStart = isDigit(c)
                                 || (i + 1 < length
                                     && ((c == '$' && isHexDigit(text[i + 1]))
                                         || ((c == '@' || (c == '%' && !afterValue)) && isIdentChar(text[i + 1]))));
        if (numberStart) {
            i = styleNumber(text, length, i, out);
            afterValue = true;
            continue;
        }
        if (isIdentStart(c)) {
            while (i < length && isNameChar(text[i]))
                ++i;
            const QByteArrayView word(text + start, i - start);
            const unsigned kinds = kindsOf(word);
            char style = Default;
            // Of the directives only EQU stands without its `.` or `#`.
            if (expectMnemonic && (kinds & z80asm::wordtable::Mnemonic))
                style = Mnemonic;
            else if (expectMnemonic && isEqu(word))
                style = Directive;
            else if (!expectMnemonic && (kinds & (z80asm::wordtable::Register | z80asm::wordtable::Condition)))
                style = Register;
            std::memset(out + start, style, size_t(i - start));
            expectMnemonic = false;
            afterValue = true;
            lastWord = word;
            continue;
        }
        out[i++] = Default;
        afterValue = c == ')' || c == '$' || c == '*';
    }
}

} // namespace

QByteArray styles(const char *text, qint64 length)
{
    QByteArray result(length, char(Default));
    char *out = result.data();
    qint64 lineStart = 0;
    for (qint64 i = 0; i <= length; ++i) {
        if (i == length || text[i] == '\r' || text[i] == '\n') {
            styleLine(text + lineStart, i - lineStart, out + lineStart);
            lineStart = i + 1;
        }
    }
    return result;
}

} // namespace SourceColouring
