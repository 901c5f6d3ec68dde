/*
 * Plugs the Z80 colouring of SourceColouring into QScintilla. It gives every style a name and a
 * default colour. styleText, which the editor calls for a range that needs styles, re-styles whole
 * lines through the text box.
 */
#include "documents/colouringlexer.h"

#include "documents/sourcecolouring.h"
#include "documents/textbox.h"

ColouringLexer::ColouringLexer(TextBox *box)
    : QsciLexerCustom(box)
    , m_box(box)
{
}

const char *ColouringLexer::language() const
{
    return "Z80";
}

QString ColouringLexer::description(int style) const
{
    switch (style) {
    case SourceColouring::Default: return tr("Default");
    case SourceColouring::Comment: return tr("Comment");
    case SourceColouring::Mnemonic: return tr("Instruction");
    case SourceColouring::Register: return tr("Register or condition");
    case SourceColouring::Directive: return tr("Directive");
    case SourceColouring::Number: return tr("Number");
    case SourceColouring::String: return tr("String or character");
    case SourceColouring::Label: return tr("Label");
    // Styles not listed have no name.
    default: return {};
    }
}

QColor ColouringLexer::defaultColor(int style) const
{
    // Dark enough to read on the default white background.
    switch (style) {
    case SourceColouring::Comment: return QColor(0x5f, 0x7f, 0x5f);
    case SourceColouring::Mnemonic: return QColor(0x00, 0x33, 0xb3);
    case SourceColouring::Register: return QColor(0x87, 0x10, 0x94);
    case SourceColouring::Directive: return QColor(0x9e, 0x4f, 0x00);
    case SourceColouring::Number: return QColor(0x09, 0x70, 0x4a);
    case SourceColouring::String: return QColor(0xa3, 0x15, 0x15);
    case SourceColouring::Label: return QColor(0x6b, 0x4a, 0x00);
    // Default text and styles not listed are black.
    default: return QColor(Qt::black);
    }
}

void ColouringLexer::styleText(int start, int end)
{
    // Whole lines only: a token is never cut at the edge of the range.
    const qint64 from = m_box->lineStartOf(start);
    // The range is widened from the start of start's line to the next line start after end, so
    // SourceColouring never sees half a token.
    const qint64 to = m_box->nextLineStartOf(end);
    const QByteArrayView text = m_box->rangeView(from, to);
    // The styles SourceColouring works out for the bytes of that range are written back from its
    // first byte.
    m_box->setStyles(from, SourceColouring::styles(text.data(), text.size()));
}
