#include "documents/textbox.h"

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
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_ADDTEXT, static_cast<uintptr_t>(data.size()), data.constData());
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

void TextBox::setFontName(const QString &family)
{
    QFont f = font();
    f.setFamily(family);
    setFont(f);
}

QString TextBox::fontName() const
{
    return font().family();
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
