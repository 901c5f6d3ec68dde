/*
 * Connects the Z80 colouring to the text box. QScintilla calls styleText with a range to colour.
 * The range is widened to whole lines, read from the box as bytes, passed to Z80Syntax::styles,
 * and the result is written back with setStyles. description and defaultColor name and colour the
 * same style numbers that Z80Syntax produces.
 */
#include "documents/z80lexer.h"

#include "documents/textbox.h"
#include "documents/z80syntax.h"

Z80Lexer::Z80Lexer(TextBox *box)
    : QsciLexerCustom(box)
    , m_box(box)
{
}

const char *Z80Lexer::language() const
{
    return "Z80";
}

QString Z80Lexer::description(int style) const
{
    switch (style) {
    case Z80Syntax::Default: return tr("Default");
    case Z80Syntax::Comment: return tr("Comment");
    case Z80Syntax::Mnemonic: return tr("Instruction");
    case Z80Syntax::Register: return tr("Register or condition");
    case Z80Syntax::Directive: return tr("Directive");
    case Z80Syntax::Number: return tr("Number");
    case Z80Syntax::String: return tr("String or character");
    case Z80Syntax::Label: return tr("Label");
    // A style number outside Z80Syntax's set gets an empty description.
    default: return {};
    }
}

QColor Z80Lexer::defaultColor(int style) const
{
    // Dark enough to read on the default white background.
    switch (style) {
    case Z80Syntax::Comment: return QColor(0x5f, 0x7f, 0x5f);
    case Z80Syntax::Mnemonic: return QColor(0x00, 0x33, 0xb3);
    case Z80Syntax::Register: return QColor(0x87, 0x10, 0x94);
    case Z80Syntax::Directive: return QColor(0x9e, 0x4f, 0x00);
    case Z80Syntax::Number: return QColor(0x09, 0x70, 0x4a);
    case Z80Syntax::String: return QColor(0xa3, 0x15, 0x15);
    case Z80Syntax::Label: return QColor(0x6b, 0x4a, 0x00);
    // Default, and any style number not named above, draws black.
    default: return QColor(Qt::black);
    }
}

void Z80Lexer::styleText(int start, int end)
{
    // Whole lines only: a token is never cut at the edge of the range.
    const qint64 from = m_box->lineStartOf(start);
    // The range runs from the start of start's line to the next line start after end, as TextBox
    // reports them.
    const qint64 to = m_box->nextLineStartOf(end);
    const QByteArrayView text = m_box->rangeView(from, to);
    // styles returns one style byte for each byte of the view, so the styles cover exactly
    // from..to.
    m_box->setStyles(from, Z80Syntax::styles(text.data(), text.size()));
}
