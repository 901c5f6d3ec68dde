#pragma once

#include "debug/sourcemap.h"
#include "ti82/machine.h"

#include <QByteArray>
#include <QString>

// One watch: an expression in the assembler's own syntax with the
// program's labels, the registers by name (A, HL, IX, AF', ...) and the
// flags (ZF, CF, ...); in parentheses, the memory at that address: `(HL)`,
// `(IX+3)`, `(label+12)` (ti82debug::MachineExpression, which breakpoint
// conditions read too). Shown as a byte, a word, a signed number or the
// zero-terminated string at the address.
class WatchExpression {
public:
    enum class Format { Byte, Word, Signed, String };

    WatchExpression(QString text, Format format);

    const QString &text() const { return m_text; }
    Format format() const { return m_format; }
    void setFormat(Format format) { m_format = format; }

    // The value at a stop: registers and all 64 KB of memory as the program
    // reads it, labels from the build that runs; an error says what is wrong.
    QString valueAt(const ti82::Registers &registers, const QByteArray &memory, const SourceMap &map) const;

private:
    QString m_text;
    Format m_format;
};
