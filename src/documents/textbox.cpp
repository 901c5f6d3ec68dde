#include "documents/textbox.h"

#include "documents/z80lexer.h"

#include <QKeyEvent>

TextBox::TextBox(QWidget *parent)
    : QsciScintilla(parent)
{
    setUtf8(false);
    SendScintilla(SCI_SETCODEPAGE, 0);
    SendScintilla(SCI_SETEOLMODE, SC_EOL_CRLF);
    SendScintilla(SCI_SETPASTECONVERTENDINGS, 0);

    for (int margin = 0; margin < 5; ++margin)
        setMarginWidth(margin, 0);

    setWrapMode(WrapWord);
    // setWrapMode resets the scroll bars: set them after it.
    SendScintilla(SCI_SETHSCROLLBAR, 0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SendScintilla(SCI_SETVSCROLLBAR, 1);

    // Scintilla's own clipboard keys copy NUL as a space and convert line
    // ends; the program's Cut, Copy and Paste work on bytes instead.
    const int ctrl = SCMOD_CTRL << 16;
    const int shift = SCMOD_SHIFT << 16;
    for (int key : {ctrl | 'X', ctrl | 'C', ctrl | 'V', shift | SCK_DELETE, ctrl | SCK_INSERT,
                    shift | SCK_INSERT})
        SendScintilla(SCI_CLEARCMDKEY, key);

    m_font = font();
    connect(this, &QsciScintilla::textChanged, this, &TextBox::changed);
}

QByteArray TextBox::bytes() const
{
    const auto *data = static_cast<const char *>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    return QByteArray(data, textLength());
}

QByteArrayView TextBox::characters() const
{
    const auto *data = static_cast<const char *>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    return QByteArrayView(data, textLength());
}

qint64 TextBox::textLength() const
{
    return SendScintilla(SCI_GETLENGTH);
}

void TextBox::loadBytes(const QByteArray &data)
{
    // Wrapping while the text goes in makes Scintilla wrap every line at once
    // (0.4 s for 5 MB); switched on afterwards, it wraps the lines in view
    // and the rest while the program is idle.
    const long wrap = SendScintilla(SCI_GETWRAPMODE);
    SendScintilla(SCI_SETWRAPMODE, SC_WRAP_NONE);
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_ADDTEXT, static_cast<uintptr_t>(data.size()), data.constData());
    SendScintilla(SCI_SETWRAPMODE, wrap);
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETSAVEPOINT);
    SendScintilla(SCI_GOTOPOS, 0);
    // Enter writes what the file already uses, so a Linux file keeps LF alone.
    const bool lfOnly = data.contains('\n') && !data.contains('\r');
    SendScintilla(SCI_SETEOLMODE, lfOnly ? SC_EOL_LF : SC_EOL_CRLF);
}

qint64 TextBox::selectionStart() const
{
    return SendScintilla(SCI_GETSELECTIONSTART);
}

qint64 TextBox::selectionLength() const
{
    return SendScintilla(SCI_GETSELECTIONEND) - SendScintilla(SCI_GETSELECTIONSTART);
}

void TextBox::select(qint64 start, qint64 length)
{
    const qint64 end = qBound<qint64>(0, start + length, textLength());
    start = qBound<qint64>(0, start, end);
    SendScintilla(SCI_SETSEL, static_cast<unsigned long>(start), static_cast<long>(end));
}

QByteArray TextBox::selectedBytes() const
{
    const auto *data = static_cast<const char *>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    return QByteArray(data + selectionStart(), selectionLength());
}

void TextBox::replaceSelection(const QByteArray &text)
{
    SendScintilla(SCI_BEGINUNDOACTION);
    SendScintilla(SCI_TARGETFROMSELECTION);
    SendScintilla(SCI_REPLACETARGET, static_cast<uintptr_t>(text.size()), text.constData());
    const long end = SendScintilla(SCI_GETTARGETEND);
    SendScintilla(SCI_SETSEL, static_cast<unsigned long>(end), end);
    SendScintilla(SCI_ENDUNDOACTION);
}

qint64 TextBox::lineCount() const
{
    return SendScintilla(SCI_GETLINECOUNT);
}

qint64 TextBox::caretLine() const
{
    return SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(SendScintilla(SCI_GETCURRENTPOS)));
}

qint64 TextBox::lineOf(qint64 position) const
{
    return SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
}

qint64 TextBox::caretPosition() const
{
    return SendScintilla(SCI_GETCURRENTPOS);
}

void TextBox::goToLine(qint64 line)
{
    line = qBound<qint64>(0, line, lineCount() - 1);
    SendScintilla(SCI_GOTOLINE, static_cast<unsigned long>(line));
    SendScintilla(SCI_SCROLLCARET);
}

void TextBox::setTextFont(const QFont &font)
{
    m_font = font;
    applyFont();
}

void TextBox::setFontName(const QString &family)
{
    m_font.setFamily(family);
    applyFont();
}

QString TextBox::fontName() const
{
    return m_font.family();
}

void TextBox::applyFont()
{
    // With a lexer set, QsciScintilla::setFont has no effect: every style
    // takes the lexer's font, so the lexer gets it for all its styles.
    if (m_lexer) {
        m_lexer->setDefaultFont(m_font);
        m_lexer->setFont(m_font, -1);
    } else {
        setFont(m_font);
    }
}

void TextBox::setZ80Highlighting(bool on)
{
    if (on == (m_lexer != nullptr))
        return;
    if (on) {
        m_lexer = new Z80Lexer(this);
        setLexer(m_lexer);
    } else {
        setLexer(nullptr);
        delete m_lexer;
        m_lexer = nullptr;
    }
    applyFont();
}

void TextBox::colouriseAll()
{
    SendScintilla(SCI_COLOURISE, 0UL, -1L);
}

qint64 TextBox::lineStartOf(qint64 position) const
{
    return SendScintilla(SCI_POSITIONFROMLINE, SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position)));
}

qint64 TextBox::nextLineStartOf(qint64 position) const
{
    const long line = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
    if (line + 1 >= SendScintilla(SCI_GETLINECOUNT))
        return textLength();
    return SendScintilla(SCI_POSITIONFROMLINE, line + 1);
}

QByteArrayView TextBox::rangeView(qint64 start, qint64 end) const
{
    start = qBound<qint64>(0, start, textLength());
    end = qBound<qint64>(start, end, textLength());
    const auto *data = static_cast<const char *>(reinterpret_cast<void *>(
        SendScintilla(SCI_GETRANGEPOINTER, static_cast<unsigned long>(start), static_cast<long>(end - start))));
    return QByteArrayView(data, end - start);
}

void TextBox::setStyles(qint64 start, const QByteArray &styles)
{
    SendScintilla(SCI_STARTSTYLING, static_cast<unsigned long>(start), 0L);
    SendScintilla(SCI_SETSTYLINGEX, static_cast<uintptr_t>(styles.size()), styles.constData());
}

void TextBox::setProgramShortcuts(const QList<QKeySequence> &shortcuts)
{
    m_programShortcuts = shortcuts;
}

bool TextBox::event(QEvent *e)
{
    // QScintilla claims Delete, Ctrl+X and friends through ShortcutOverride,
    // so the menu's action would never fire; refuse them for the program.
    if (e->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(e);
        const QKeySequence pressed(key->keyCombination());
        if (m_programShortcuts.contains(pressed)) {
            e->ignore();
            return true;
        }
    }
    return QsciScintilla::event(e);
}
