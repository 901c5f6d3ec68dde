#pragma once

#include <QByteArray>

// The colouring of Z80 sources in the assembler's TASM dialect, one style
// per byte. Works line by line: nothing carries from one line to the next.
namespace SourceColouring {

enum Style : char {
    Default = 0,
    Comment,
    Mnemonic,
    Register, // registers and conditions
    Directive,
    Number,
    String, // strings and character constants
    Label,
    StyleCount
};

// Styles text, which starts at the beginning of a line: one style per byte.
QByteArray styles(const char *text, qint64 length);

} // namespace SourceColouring
