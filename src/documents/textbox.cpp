#include "documents/textbox.h"

#include "documents/colouringlexer.h"

#include <Qsci/qscicommandset.h>

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>

#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <algorithm>
#include <utility>

namespace {

QKeyCombination withoutKeypad(QKeyCombination key)
{
    return QKeyCombination(key.keyboardModifiers() & ~Qt::KeypadModifier, key.key());
}

// Scintilla takes Alt (Ctrl on X11) on a mouse button as the start of a
// rectangular or extra selection; only Shift, which extends, stays.
QMouseEvent withShiftOnly(const QMouseEvent *e)
{
    return QMouseEvent(e->type(), e->position(), e->scenePosition(), e->globalPosition(), e->button(), e->buttons(),
                       e->modifiers() & Qt::ShiftModifier, e->pointingDevice());
}

} // namespace

TextBox::TextBox(QWidget *parent)
    : QsciScintilla(parent)
{
    setUtf8(false);
    SendScintilla(SCI_SETCODEPAGE, 0);
    SendScintilla(SCI_SETEOLMODE, SC_EOL_CRLF);
    SendScintilla(SCI_SETPASTECONVERTENDINGS, 0);

    for (int margin = 0; margin < 5; ++margin)
        setMarginWidth(margin, 0);

    markerDefine(QsciScintilla::Circle, BreakpointMarker);
    setMarkerBackgroundColor(QColor(0xC0, 0x20, 0x20), BreakpointMarker);
    setMarkerForegroundColor(QColor(0x80, 0x10, 0x10), BreakpointMarker);
    // Drawn over a breakpoint's disc (markers of higher numbers come on
    // top), it leaves the ring: a breakpoint that holds no code.
    markerDefine(QsciScintilla::Circle, NoCodeMarker);
    setMarkerBackgroundColor(QColor(0xFF, 0xFF, 0xFF), NoCodeMarker);
    setMarkerForegroundColor(QColor(0xC0, 0x20, 0x20), NoCodeMarker);
    markerDefine(QsciScintilla::RightArrow, CurrentLineMarker);
    setMarkerBackgroundColor(QColor(0xF0, 0xD0, 0x20), CurrentLineMarker);
    setMarkerForegroundColor(QColor(0x60, 0x50, 0x00), CurrentLineMarker);
    setMarginType(DebugMargin, SymbolMargin);
    setMarginMarkerMask(DebugMargin, (1 << BreakpointMarker) | (1 << CurrentLineMarker) | (1 << NoCodeMarker));
    setMarginSensitivity(DebugMargin, true);
    // Grey for code that never ran, then pale yellow to deep red.
    markerDefine(QsciScintilla::FullRectangle, NeverRanMarker);
    setMarkerBackgroundColor(QColor(0xB0, 0xB0, 0xB0), NeverRanMarker);
    static const QColor heatColours[HeatLevels] = {QColor(0xFF, 0xF0, 0xA0), QColor(0xFF, 0xD0, 0x60),
                                                   QColor(0xFF, 0xA0, 0x30), QColor(0xF0, 0x60, 0x20),
                                                   QColor(0xC0, 0x10, 0x10)};
    int heatMask = 1 << NeverRanMarker;
    for (int level = 0; level < HeatLevels; ++level) {
        markerDefine(QsciScintilla::FullRectangle, FirstHeatMarker + level);
        setMarkerBackgroundColor(heatColours[level], FirstHeatMarker + level);
        setMarkerForegroundColor(heatColours[level], FirstHeatMarker + level);
        heatMask |= 1 << (FirstHeatMarker + level);
    }
    setMarginType(HeatMargin, SymbolMargin);
    setMarginMarkerMask(HeatMargin, heatMask);
    connect(this, &QsciScintilla::marginClicked, this, [this](int margin, int line, Qt::KeyboardModifiers) {
        if (margin == DebugMargin)
            emit breakpointMarginClicked(line);
    });

    SendScintilla(SCI_SETHSCROLLBAR, 0);
    SendScintilla(SCI_SETVSCROLLBAR, 1);
    setWrapping(SC_WRAP_WORD);
    // QScintilla's setWrapMode would also keep the layout of every line of the
    // document; in a 5 MB source that is tens of megabytes, and each
    // keystroke walks all of them. The lines on screen are all a keystroke needs.
    SendScintilla(SCI_SETLAYOUTCACHE, SC_CACHE_PAGE);

    setUpKeys();
    // Scintilla's own drag and drop converts line ends and cuts through its
    // own clipboard code; the mouse selects, the Edit commands move text.
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);

    m_font = font();
    connect(this, &QsciScintilla::textChanged, this, &TextBox::changed);
    setUpMarks();
}

void TextBox::setUpMarks()
{
    struct Look {
        Mark::Kind kind;
        int style;
        QColor colour;
    };
    for (const Look &look : {Look{Mark::Kind::Error, INDIC_SQUIGGLE, QColor(0xE0, 0x10, 0x10)},
                             Look{Mark::Kind::Warning, INDIC_SQUIGGLE, QColor(0xE0, 0x90, 0x00)},
                             Look{Mark::Kind::Hint, INDIC_DOTS, QColor(0x60, 0x60, 0x60)},
                             Look{Mark::Kind::Inactive, INDIC_TEXTFORE, QColor(0xA0, 0xA0, 0xA0)}}) {
        const unsigned long indicator = static_cast<unsigned long>(indicatorOf(look.kind));
        SendScintilla(SCI_INDICSETSTYLE, indicator, static_cast<long>(look.style));
        SendScintilla(SCI_INDICSETFORE, indicator, look.colour);
    }
    markerDefine(QsciScintilla::Circle, ErrorMarker);
    setMarkerBackgroundColor(QColor(0xE0, 0x10, 0x10), ErrorMarker);
    setMarkerForegroundColor(QColor(0x80, 0x00, 0x00), ErrorMarker);
    markerDefine(QsciScintilla::Circle, WarningMarker);
    setMarkerBackgroundColor(QColor(0xF0, 0xB0, 0x20), WarningMarker);
    setMarkerForegroundColor(QColor(0x80, 0x50, 0x00), WarningMarker);
    markerDefine(QsciScintilla::Invisible, MessageMarker);
    setMarginType(MarkMargin, SymbolMargin);
    setMarginMarkerMask(MarkMargin, (1 << ErrorMarker) | (1 << WarningMarker));

    // The tip says something about the text, so it wears the text's font.
    m_tip = new QLabel(this, Qt::ToolTip);
    m_tip->setForegroundRole(QPalette::ToolTipText);
    m_tip->setBackgroundRole(QPalette::ToolTipBase);
    m_tip->setAutoFillBackground(true);
    m_tip->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_tip->setMargin(3);
    m_tip->setTextFormat(Qt::PlainText);
    m_tipPicture = new QLabel(this, Qt::ToolTip);
    m_tipPicture->setBackgroundRole(QPalette::ToolTipBase);
    m_tipPicture->setAutoFillBackground(true);
    m_tipPicture->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_tipPicture->setMargin(3);
    SendScintilla(SCI_SETMOUSEDWELLTIME, 500);
    connect(this, &QsciScintillaBase::SCN_DWELLSTART, this, [this](int position, int, int) {
        if (position >= 0)
            emit hoverRequested(position);
    });
    connect(this, &QsciScintillaBase::SCN_DWELLEND, this, &TextBox::hideTip);
    connect(this, &QsciScintilla::textChanged, this, &TextBox::hideTip);

    // Entries read "name  detail": a blank cannot part them, a line end can.
    SendScintilla(SCI_AUTOCSETSEPARATOR, static_cast<unsigned long>('\n'));
    SendScintilla(SCI_AUTOCSETIGNORECASE, 1);
    SendScintilla(SCI_AUTOCSETORDER, static_cast<unsigned long>(SC_ORDER_PRESORTED));
    SendScintilla(SCI_AUTOCSETAUTOHIDE, 1);
    SendScintilla(SCI_AUTOCSETCHOOSESINGLE, 0);
    SendScintilla(SCI_AUTOCSETMAXHEIGHT, 10);
    SendScintilla(SCI_AUTOCSTOPS, " \t,()+-*/;:=<>&|^~!'\"");
    setAutoCompletionSource(AcsNone);
    connect(this, QOverload<const char *, int, int, int>::of(&QsciScintillaBase::SCN_AUTOCSELECTION), this,
            [this](const char *entry, int, int, int) { completionChosen(entry); });
    connect(this, &QsciScintillaBase::SCN_AUTOCCHARDELETED, this, &TextBox::completionCharacterDeleted);
    // A mark goes with the line that carried it.
    connect(this, &QsciScintilla::textChanged, this, [this] {
        if (markMarginVisible())
            fitMarkMargin();
    });
    connect(this, &QsciScintillaBase::SCN_CHARADDED, this, [this](int character) {
        if (character > 0 && character < 256)
            emit characterTyped(char(character));
    });
}

int TextBox::indicatorOf(Mark::Kind kind)
{
    return INDIC_CONTAINER + int(kind);
}

void TextBox::setMarks(const QList<Mark> &marks)
{
    const qint64 length = textLength();
    for (Mark::Kind kind : {Mark::Kind::Error, Mark::Kind::Warning, Mark::Kind::Hint, Mark::Kind::Inactive}) {
        SendScintilla(SCI_SETINDICATORCURRENT, static_cast<unsigned long>(indicatorOf(kind)));
        SendScintilla(SCI_INDICATORCLEARRANGE, 0UL, static_cast<long>(length));
    }
    markerDeleteAll(ErrorMarker);
    markerDeleteAll(WarningMarker);
    markerDeleteAll(MessageMarker);
    m_markMessages.clear();
    for (const Mark &mark : marks) {
        const qint64 start = qBound<qint64>(0, mark.start, length);
        const qint64 end = qBound<qint64>(start, mark.start + mark.length, length);
        SendScintilla(SCI_SETINDICATORCURRENT, static_cast<unsigned long>(indicatorOf(mark.kind)));
        SendScintilla(SCI_SETINDICATORVALUE, 1UL);
        if (end > start)
            SendScintilla(SCI_INDICATORFILLRANGE, static_cast<unsigned long>(start), static_cast<long>(end - start));
        const int line = int(lineOf(start));
        if (!mark.message.isEmpty())
            m_markMessages.append({markerAdd(line, MessageMarker), mark.message});
        if (mark.kind == Mark::Kind::Error)
            markerAdd(line, ErrorMarker);
        else if (mark.kind == Mark::Kind::Warning && !hasMarginMark(line, Mark::Kind::Error))
            markerAdd(line, WarningMarker);
    }
    // An error outranks a warning on the same line.
    for (int line = markerFindNext(0, 1 << ErrorMarker); line >= 0; line = markerFindNext(line + 1, 1 << ErrorMarker))
        markerDelete(line, WarningMarker);
    fitMarkMargin();
}

QStringList TextBox::markMessages(qint64 line) const
{
    QStringList messages;
    for (const auto &[handle, message] : m_markMessages) {
        if (SendScintilla(SCI_MARKERLINEFROMHANDLE, static_cast<unsigned long>(handle)) == line)
            messages << message;
    }
    return messages;
}

bool TextBox::hasMark(qint64 position, Mark::Kind kind) const
{
    return SendScintilla(SCI_INDICATORVALUEAT, static_cast<unsigned long>(indicatorOf(kind)),
                         static_cast<long>(position))
           != 0;
}

bool TextBox::hasMarginMark(qint64 line, Mark::Kind kind) const
{
    const int marker = kind == Mark::Kind::Error ? ErrorMarker : WarningMarker;
    return (markersAtLine(int(line)) & (1 << marker)) != 0;
}

void TextBox::fitMarkMargin()
{
    const bool marked = markerFindNext(0, (1 << ErrorMarker) | (1 << WarningMarker)) >= 0;
    setMarginWidth(MarkMargin, marked ? 12 : 0);
}

qint64 TextBox::positionAt(qint64 line, qint64 column) const
{
    if (line < 0)
        return 0;
    if (line >= lineCount())
        return textLength();
    const qint64 start = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const qint64 end = SendScintilla(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
    return qBound<qint64>(start, start + column, end);
}

void TextBox::showTip(qint64 position, const QString &text, const QImage &picture)
{
    if (text.isEmpty()) {
        hideTip();
        return;
    }
    m_tipPosition = position;
    m_tip->setFont(m_font);
    m_tip->setText(text);
    // Tools that read the screen find the note by its window's name.
    m_tip->setWindowTitle(QString(text).replace(QLatin1Char('\n'), QLatin1String("  ")));
    m_tip->adjustSize();
    const int x = int(SendScintilla(SCI_POINTXFROMPOSITION, 0UL, static_cast<long>(position)));
    const int y = int(SendScintilla(SCI_POINTYFROMPOSITION, 0UL, static_cast<long>(position)));
    const int lineHeight = int(SendScintilla(SCI_TEXTHEIGHT, static_cast<unsigned long>(lineOf(position))));
    m_tip->move(viewport()->mapToGlobal(QPoint(x, y + lineHeight + 2)));
    m_tip->show();
    m_tipPicture->hide();
    if (!picture.isNull()) {
        m_tipPicture->setPixmap(QPixmap::fromImage(picture));
        m_tipPicture->adjustSize();
        m_tipPicture->move(m_tip->geometry().bottomLeft() + QPoint(0, 1));
        m_tipPicture->show();
    }
}

void TextBox::hideTip()
{
    m_tipPosition = -1;
    m_tip->hide();
    m_tipPicture->hide();
}

QImage TextBox::tipPicture() const
{
    return m_tipPicture->isVisible() ? m_tipPicture->pixmap().toImage() : QImage();
}

QString TextBox::tipText() const
{
    return m_tip->isVisible() ? m_tip->text() : QString();
}

void TextBox::showCompletions(qint64 typedLength, const QList<Completion> &sorted)
{
    m_completionList.clear();
    m_completionMoved = false;
    if (sorted.isEmpty()) {
        SendScintilla(SCI_AUTOCCANCEL);
        return;
    }
    for (const Completion &completion : sorted) {
        if (!m_completionList.isEmpty())
            m_completionList += '\n';
        m_completionList += completion.name;
        if (!completion.detail.isEmpty())
            m_completionList += "  " + completion.detail;
    }
    m_completionStart = caretPosition() - typedLength;
    // Setting a lexer sets the list's case as the lexer's: this list ignores it.
    SendScintilla(SCI_AUTOCSETIGNORECASE, 1);
    SendScintilla(SCI_AUTOCSHOW, static_cast<uintptr_t>(typedLength), m_completionList.constData());
}

QByteArray TextBox::completionKey(QByteArrayView name)
{
    // Upper case, as Scintilla compares when it ignores case ('_' sorts after the letters).
    QByteArray key(name.data(), name.size());
    for (char &c : key) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return key;
}

bool TextBox::isCompletionShown() const
{
    return SendScintilla(SCI_AUTOCACTIVE) != 0;
}

QStringList TextBox::completionEntries() const
{
    if (!isCompletionShown())
        return {};
    return QString::fromLatin1(m_completionList).split(QLatin1Char('\n'));
}

void TextBox::completionChosen(const char *entry)
{
    // Scintilla would write the entry as shown, detail and all: only the name
    // goes in, and a name holds no blank.
    SendScintilla(SCI_AUTOCCANCEL);
    QByteArray name(entry);
    const qsizetype blank = name.indexOf(' ');
    if (blank >= 0)
        name.truncate(blank);
    const qint64 end = caretPosition();
    const qint64 start = qBound<qint64>(0, m_completionStart, end);
    SendScintilla(SCI_BEGINUNDOACTION);
    SendScintilla(SCI_SETTARGETRANGE, static_cast<unsigned long>(start), static_cast<long>(end));
    SendScintilla(SCI_REPLACETARGET, static_cast<uintptr_t>(name.size()), name.constData());
    SendScintilla(SCI_GOTOPOS, static_cast<unsigned long>(start + name.size()));
    SendScintilla(SCI_ENDUNDOACTION);
}

void TextBox::applyEdits(QList<Edit> edits)
{
    // From the end back, so each range is still where the caller saw it.
    std::sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.start > b.start; });
    SendScintilla(SCI_BEGINUNDOACTION);
    for (const Edit &edit : std::as_const(edits)) {
        const qint64 start = qBound<qint64>(0, edit.start, textLength());
        const qint64 end = qBound<qint64>(start, edit.start + edit.length, textLength());
        SendScintilla(SCI_SETTARGETRANGE, static_cast<unsigned long>(start), static_cast<long>(end));
        SendScintilla(SCI_REPLACETARGET, static_cast<uintptr_t>(edit.text.size()), edit.text.constData());
    }
    SendScintilla(SCI_ENDUNDOACTION);
}

QByteArray TextBox::bytes() const
{
    const auto *text = static_cast<const char *>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    return QByteArray(text, textLength());
}

QByteArrayView TextBox::characters() const
{
    const auto *text = static_cast<const char *>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    return QByteArrayView(text, textLength());
}

qint64 TextBox::textLength() const
{
    return SendScintilla(SCI_GETLENGTH);
}

void TextBox::loadBytes(const QByteArray &bytes)
{
    // Wrapping while the text goes in makes Scintilla wrap every line at once
    // (0.4 s for 5 MB); switched on afterwards, it wraps the lines in view
    // and the rest while the program is idle.
    const int wrap = int(SendScintilla(SCI_GETWRAPMODE));
    setWrapping(SC_WRAP_NONE);
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_ADDTEXT, static_cast<uintptr_t>(bytes.size()), bytes.constData());
    setWrapping(wrap);
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETSAVEPOINT);
    SendScintilla(SCI_GOTOPOS, 0);
    // Enter writes what the file already uses, so a Linux file keeps LF alone.
    const bool lfOnly = bytes.contains('\n') && !bytes.contains('\r');
    SendScintilla(SCI_SETEOLMODE, lfOnly ? SC_EOL_LF : SC_EOL_CRLF);
}

void TextBox::setWrapping(int mode)
{
    SendScintilla(SCI_SETWRAPMODE, mode);
    // Every change of wrapping makes Scintilla show its vertical scroll bar
    // only when the text overflows again; the box always shows it, and never
    // a horizontal one.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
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
    const auto *text = static_cast<const char *>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    return QByteArray(text + selectionStart(), selectionLength());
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

void TextBox::selectLine(qint64 line)
{
    goToLine(line);
    const qint64 start = selectionStart();
    const QByteArrayView text = rangeView(start, nextLineStartOf(start));
    qint64 length = text.size();
    while (length > 0 && (text.at(length - 1) == '\n' || text.at(length - 1) == '\r'))
        --length;
    select(start, length);
}

void TextBox::setLineNumbersVisible(bool visible)
{
    if (visible == m_lineNumbers)
        return;
    m_lineNumbers = visible;
    if (visible) {
        setMarginType(0, NumberMargin);
        setMarginLineNumbers(0, true);
        connect(this, &QsciScintilla::linesChanged, this, &TextBox::fitLineNumbers);
        m_lineNumberDigits = 0;
        fitLineNumbers();
    } else {
        disconnect(this, &QsciScintilla::linesChanged, this, &TextBox::fitLineNumbers);
        setMarginLineNumbers(0, false);
        setMarginWidth(0, 0);
    }
}

void TextBox::fitLineNumbers()
{
    // The margin grows with the number of digits, not with every new line.
    const int digits = int(QString::number(qMax<qint64>(1, lineCount())).size());
    if (digits == m_lineNumberDigits)
        return;
    m_lineNumberDigits = digits;
    setMarginWidth(0, QString(digits + 1, QLatin1Char('9')));
}

void TextBox::setDebugMarginVisible(bool visible)
{
    m_debugMarginWanted = visible;
    fitDebugMargin();
}

void TextBox::fitDebugMargin()
{
    const bool marked = SendScintilla(SCI_MARKERNEXT, 0, (1 << BreakpointMarker) | (1 << CurrentLineMarker)) >= 0;
    setMarginWidth(DebugMargin, m_debugMarginWanted || marked ? 16 : 0);
}

bool TextBox::hasBreakpoint(qint64 line) const
{
    return (markersAtLine(int(line)) & (1 << BreakpointMarker)) != 0;
}

int TextBox::setBreakpoint(qint64 line, bool on)
{
    if (line < 0 || line >= lineCount() || hasBreakpoint(line) == on)
        return -1;
    int handle = -1;
    if (on) {
        handle = markerAdd(int(line), BreakpointMarker);
    } else {
        markerDelete(int(line), BreakpointMarker);
        markerDelete(int(line), NoCodeMarker);
    }
    fitDebugMargin();
    return handle;
}

qint64 TextBox::breakpointLine(int handle) const
{
    return handle < 0 ? -1 : markerLine(handle);
}

void TextBox::removeBreakpoint(int handle)
{
    const qint64 line = breakpointLine(handle);
    if (line < 0)
        return;
    markerDeleteHandle(handle);
    if (!hasBreakpoint(line))
        markerDelete(int(line), NoCodeMarker);
    fitDebugMargin();
}

void TextBox::setBreakpointHasCode(qint64 line, bool hasCode)
{
    if (!hasBreakpoint(line) || breakpointHasCode(line) == hasCode)
        return;
    if (hasCode)
        markerDelete(int(line), NoCodeMarker);
    else
        markerAdd(int(line), NoCodeMarker);
}

bool TextBox::breakpointHasCode(qint64 line) const
{
    return (markersAtLine(int(line)) & (1 << NoCodeMarker)) == 0;
}

QList<qint64> TextBox::breakpointLines() const
{
    QList<qint64> lines;
    for (int line = markerFindNext(0, 1 << BreakpointMarker); line >= 0;
         line = markerFindNext(line + 1, 1 << BreakpointMarker))
        lines << line;
    return lines;
}

void TextBox::setCurrentLine(qint64 line)
{
    markerDeleteAll(CurrentLineMarker);
    if (line >= 0 && line < lineCount())
        markerAdd(int(line), CurrentLineMarker);
    fitDebugMargin();
}

qint64 TextBox::currentLine() const
{
    return markerFindNext(0, 1 << CurrentLineMarker);
}

void TextBox::setHeat(const QHash<qint64, int> &heat)
{
    markerDeleteAll(NeverRanMarker);
    for (int level = 0; level < HeatLevels; ++level)
        markerDeleteAll(FirstHeatMarker + level);
    for (auto it = heat.cbegin(); it != heat.cend(); ++it) {
        if (it.key() >= 0 && it.key() < lineCount())
            markerAdd(int(it.key()),
                      it.value() <= 0 ? NeverRanMarker : FirstHeatMarker + qMin(it.value(), int(HeatLevels)) - 1);
    }
    setMarginWidth(HeatMargin, heat.isEmpty() ? 0 : 6);
}

int TextBox::heatAt(qint64 line) const
{
    const unsigned markers = markersAtLine(int(line));
    if (markers & (1u << NeverRanMarker))
        return 0;
    for (int level = 0; level < HeatLevels; ++level)
        if (markers & (1u << (FirstHeatMarker + level)))
            return level + 1;
    return -1;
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
        m_lexer = new ColouringLexer(this);
        setLexer(m_lexer);
    } else {
        setLexer(nullptr);
        delete m_lexer;
        m_lexer = nullptr;
    }
    applyFont();
}

qint64 TextBox::lineStartOf(qint64 position) const
{
    return SendScintilla(SCI_POSITIONFROMLINE,
                         SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position)));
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
    const auto *text = static_cast<const char *>(reinterpret_cast<void *>(
        SendScintilla(SCI_GETRANGEPOINTER, static_cast<unsigned long>(start), static_cast<long>(end - start))));
    return QByteArrayView(text, end - start);
}

void TextBox::setStyles(qint64 start, const QByteArray &styles)
{
    SendScintilla(SCI_STARTSTYLING, static_cast<unsigned long>(start), 0L);
    SendScintilla(SCI_SETSTYLINGEX, static_cast<uintptr_t>(styles.size()), styles.constData());
}

TextBox::KeyRole TextBox::roleOf(int command)
{
    switch (command) {
    // Caret and selection moves, view scrolling and Escape change no byte.
    case QsciCommand::LineDown:
    case QsciCommand::LineDownExtend:
    case QsciCommand::LineScrollDown:
    case QsciCommand::LineUp:
    case QsciCommand::LineUpExtend:
    case QsciCommand::LineScrollUp:
    case QsciCommand::ScrollToStart:
    case QsciCommand::ScrollToEnd:
    case QsciCommand::VerticalCentreCaret:
    case QsciCommand::ParaDown:
    case QsciCommand::ParaDownExtend:
    case QsciCommand::ParaUp:
    case QsciCommand::ParaUpExtend:
    case QsciCommand::CharLeft:
    case QsciCommand::CharLeftExtend:
    case QsciCommand::CharRight:
    case QsciCommand::CharRightExtend:
    case QsciCommand::WordLeft:
    case QsciCommand::WordLeftExtend:
    case QsciCommand::WordRight:
    case QsciCommand::WordRightExtend:
    case QsciCommand::WordLeftEnd:
    case QsciCommand::WordLeftEndExtend:
    case QsciCommand::WordRightEnd:
    case QsciCommand::WordRightEndExtend:
    case QsciCommand::WordPartLeft:
    case QsciCommand::WordPartLeftExtend:
    case QsciCommand::WordPartRight:
    case QsciCommand::WordPartRightExtend:
    case QsciCommand::Home:
    case QsciCommand::HomeExtend:
    case QsciCommand::HomeDisplay:
    case QsciCommand::HomeDisplayExtend:
    case QsciCommand::HomeWrap:
    case QsciCommand::HomeWrapExtend:
    case QsciCommand::VCHome:
    case QsciCommand::VCHomeExtend:
    case QsciCommand::VCHomeWrap:
    case QsciCommand::VCHomeWrapExtend:
    case QsciCommand::LineEnd:
    case QsciCommand::LineEndExtend:
    case QsciCommand::LineEndDisplay:
    case QsciCommand::LineEndDisplayExtend:
    case QsciCommand::LineEndWrap:
    case QsciCommand::LineEndWrapExtend:
    case QsciCommand::DocumentStart:
    case QsciCommand::DocumentStartExtend:
    case QsciCommand::DocumentEnd:
    case QsciCommand::DocumentEndExtend:
    case QsciCommand::PageUp:
    case QsciCommand::PageUpExtend:
    case QsciCommand::PageDown:
    case QsciCommand::PageDownExtend:
    case QsciCommand::StutteredPageUp:
    case QsciCommand::StutteredPageUpExtend:
    case QsciCommand::StutteredPageDown:
    case QsciCommand::StutteredPageDownExtend:
    case QsciCommand::SelectAll:
    case QsciCommand::Cancel:
    // Edits Scintilla makes byte for byte: Backspace takes the byte before
    // the caret (a CR LF pair whole), Enter writes the document's line end.
    case QsciCommand::DeleteBack:
    case QsciCommand::Newline:
    case QsciCommand::Undo:
    case QsciCommand::Redo: return KeyRole::Own;
    case QsciCommand::SelectionCut: return KeyRole::Cut;
    case QsciCommand::SelectionCopy: return KeyRole::Copy;
    case QsciCommand::Paste: return KeyRole::Paste;
    case QsciCommand::Delete: return KeyRole::Delete;
    case QsciCommand::DeleteWordLeft: return KeyRole::DeleteWordLeft;
    case QsciCommand::DeleteWordRight: return KeyRole::DeleteWordRight;
    // Scintilla indents every selected line on Tab; here it is typed.
    case QsciCommand::Tab: return KeyRole::Tab;
    // Line cut, copy, duplicate and transpose, case changes, overtype,
    // indenting, zoom and the rectangular selection keys cannot keep the
    // promise (or the fixed font size): they are gone.
    default: return KeyRole::Gone;
    }
}

void TextBox::setUpKeys()
{
    // Start from the map QScintilla really has, so that a key it adds in a
    // later version is gone here unless it is known to be safe.
    for (QsciCommand *command : standardCommands()->commands()) {
        const KeyRole role = roleOf(command->command());
        if (role == KeyRole::Own)
            continue;
        for (int key : {command->key(), command->alternateKey()}) {
            if (key != 0 && role != KeyRole::Gone)
                m_routedKeys.insert(QKeyCombination::fromCombined(key), role);
        }
        // Cleared in the command set too: QScintilla claims every key the set
        // still names before the menus can see it.
        command->setKey(0);
        command->setAlternateKey(0);
    }
}

void TextBox::cut()
{
    emit cutRequested();
}

void TextBox::copy()
{
    emit copyRequested();
}

void TextBox::paste()
{
    emit pasteRequested();
}

void TextBox::deleteWord(int extendCommand)
{
    if (selectionLength() == 0) {
        SendScintilla(extendCommand);
        // At either end of the text there is no word to take; Delete would
        // take the next character instead.
        if (selectionLength() == 0)
            return;
    }
    emit deleteRequested();
}

void TextBox::keyPressEvent(QKeyEvent *e)
{
    hideTip();
    // While the list of completions shows, Tab chooses from it: Scintilla
    // does so for the Tab command, whose key this box has taken.
    if (isCompletionShown() && e->key() == Qt::Key_Tab && e->modifiers() == Qt::NoModifier) {
        e->accept();
        SendScintilla(SCI_TAB);
        return;
    }
    // The list opens by itself as the user types: Enter ends the line, as
    // it would without the list, unless the user has moved into the list.
    if (isCompletionShown()) {
        switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!m_completionMoved)
                SendScintilla(SCI_AUTOCCANCEL);
            break;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End: m_completionMoved = true; break;
        default: break;
        }
    }
    const auto routed = m_routedKeys.constFind(withoutKeypad(e->keyCombination()));
    if (routed == m_routedKeys.constEnd()) {
        QsciScintilla::keyPressEvent(e);
        return;
    }
    e->accept();
    switch (*routed) {
    case KeyRole::Cut: emit cutRequested(); break;
    case KeyRole::Copy: emit copyRequested(); break;
    case KeyRole::Paste: emit pasteRequested(); break;
    case KeyRole::Delete: emit deleteRequested(); break;
    case KeyRole::DeleteWordLeft: deleteWord(SCI_WORDLEFTEXTEND); break;
    case KeyRole::DeleteWordRight: deleteWord(SCI_WORDRIGHTEXTEND); break;
    case KeyRole::Tab: replaceSelection(QByteArrayLiteral("\t")); break;
    case KeyRole::Own:
    case KeyRole::Gone: break;
    }
}

void TextBox::inputMethodEvent(QInputMethodEvent *e)
{
    // Composed characters arrive here, not as key presses; QScintilla would
    // write them as UTF-8, two or more bytes each. One character, one byte.
    e->accept();
    if (!e->commitString().isEmpty())
        replaceSelection(e->commitString().toLatin1());
}

void TextBox::contextMenuEvent(QContextMenuEvent *e)
{
    QMenu menu(this);
    connect(menu.addAction(tr("Cu&t")), &QAction::triggered, this, &TextBox::cutRequested);
    connect(menu.addAction(tr("&Copy")), &QAction::triggered, this, &TextBox::copyRequested);
    connect(menu.addAction(tr("&Paste")), &QAction::triggered, this, &TextBox::pasteRequested);
    connect(menu.addAction(tr("De&lete")), &QAction::triggered, this, &TextBox::deleteRequested);
    menu.addSeparator();
    connect(menu.addAction(tr("Select &All")), &QAction::triggered, this, &TextBox::selectAllRequested);
    menu.exec(e->globalPos());
}

void TextBox::mousePressEvent(QMouseEvent *e)
{
    // The middle button pastes the X11 selection through Scintilla's own
    // paste, which converts line ends: not here.
    if (e->button() == Qt::MiddleButton) {
        e->accept();
        return;
    }
    // A press inside the selection would start Scintilla's drag; a fresh
    // press starts a fresh selection instead, as in a plain text box.
    if (e->button() == Qt::LeftButton && !(e->modifiers() & Qt::ShiftModifier) && selectionLength() > 0)
        SendScintilla(SCI_SETEMPTYSELECTION, static_cast<unsigned long>(SendScintilla(SCI_GETCURRENTPOS)));
    QMouseEvent plain = withShiftOnly(e);
    QsciScintilla::mousePressEvent(&plain);
    m_ctrlClick = e->button() == Qt::LeftButton && e->modifiers() == Qt::ControlModifier;
}

void TextBox::mouseMoveEvent(QMouseEvent *e)
{
    QMouseEvent plain = withShiftOnly(e);
    QsciScintilla::mouseMoveEvent(&plain);
}

void TextBox::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::MiddleButton) {
        e->accept();
        return;
    }
    QMouseEvent plain = withShiftOnly(e);
    QsciScintilla::mouseReleaseEvent(&plain);
    // Only once Scintilla has ended the click: until then it would stretch
    // the selection made by Go to Definition back to the clicked place.
    if (std::exchange(m_ctrlClick, false) && e->button() == Qt::LeftButton)
        emit definitionClicked();
}

void TextBox::mouseDoubleClickEvent(QMouseEvent *e)
{
    QMouseEvent plain = withShiftOnly(e);
    QsciScintilla::mouseDoubleClickEvent(&plain);
}

void TextBox::dragEnterEvent(QDragEnterEvent *e)
{
    e->ignore();
}

void TextBox::dragMoveEvent(QDragMoveEvent *e)
{
    e->ignore();
}

void TextBox::dropEvent(QDropEvent *e)
{
    e->ignore();
}

QMimeData *TextBox::toMimeData(const QByteArray &, bool) const
{
    // QScintilla hands over the selection cut at its first NUL; the X11
    // selection gets the selected bytes whole, one character each.
    auto *mime = new QMimeData;
    mime->setText(QString::fromLatin1(selectedBytes()));
    return mime;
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
