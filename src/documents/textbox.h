#pragma once

#include <Qsci/qsciscintilla.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QKeySequence>
#include <QList>

// The document's text box. The only class that sends Scintilla messages.
// The text is the document's bytes exactly: one byte, one character, one
// position, NUL included; CR and LF are separate positions and CR, LF and
// CR LF all show as line breaks.
//
// No key or gesture changes a byte behind the program's back: of
// QScintilla's key map the box keeps the keys that move the caret or the
// selection and the edits Scintilla does byte for byte (typing, Backspace,
// Enter, undo, redo); Cut, Copy, Paste and Delete, on their keys and in the
// context menu, are asked of the program through the signals below; every
// other key of the map is gone. Rectangular and multiple selections, drag and
// drop and the middle-button paste are off.
class TextBox : public QsciScintilla {
    Q_OBJECT

public:
    explicit TextBox(QWidget *parent = nullptr);

    // The whole text as bytes.
    QByteArray bytes() const;
    // The whole text without a copy, for searches; valid until the text changes.
    QByteArrayView characters() const;
    // Number of characters (bytes) in the text.
    qint64 textLength() const;
    // Replaces the whole text as a freshly loaded file: no undo back past it,
    // unmodified, caret at the start, and Enter keeping the file's line ends.
    void loadBytes(const QByteArray &data);

    qint64 selectionStart() const;
    qint64 selectionLength() const;
    // Selects length characters from start (length 0 places the caret).
    void select(qint64 start, qint64 length);
    QByteArray selectedBytes() const;
    // Replaces the selection (or inserts at the caret); the caret ends after it.
    void replaceSelection(const QByteArray &text);

    // Lines as the box shows them (CR, LF and CR LF each end one), from 0.
    qint64 lineCount() const;
    qint64 caretLine() const;
    // The line (from 0) that holds position.
    qint64 lineOf(qint64 position) const;
    qint64 caretPosition() const;
    // Puts the caret at the start of line (from 0) and scrolls it into view.
    void goToLine(qint64 line);
    // Selects the whole of line (from 0) without its line end, scrolled into view.
    void selectLine(qint64 line);

    // Shows or hides the line-number margin left of the text.
    void setLineNumbersVisible(bool visible);
    bool lineNumbersVisible() const { return m_lineNumbers; }

    // Sets the font of the whole text.
    void setTextFont(const QFont &font);
    // Sets the family of the whole text's font; size and weight stay.
    void setFontName(const QString &family);
    QString fontName() const;

    // Colours the text as Z80 source, or shows it plain.
    void setZ80Highlighting(bool on);
    bool hasZ80Highlighting() const { return m_lexer != nullptr; }

    // For the lexer: line starts around a position, a view of the bytes from
    // start to end (valid until the text changes), and styles from start.
    qint64 lineStartOf(qint64 position) const;
    qint64 nextLineStartOf(qint64 position) const;
    QByteArrayView rangeView(qint64 start, qint64 end) const;
    void setStyles(qint64 start, const QByteArray &styles);

    // The debugger's marks in a margin left of the text, which shows only
    // while the box has a mark or setDebugMarginVisible asks for it. A mark
    // moves with its line as the text is edited; lines count from 0.
    void setDebugMarginVisible(bool visible);
    bool debugMarginVisible() const { return marginWidth(DebugMargin) > 0; }
    bool hasBreakpoint(qint64 line) const;
    // Sets or takes away the breakpoint of line; a new one's handle, which
    // follows its line as the text changes, or -1.
    int setBreakpoint(qint64 line, bool on);
    // The line (from 0) of the breakpoint of handle now; -1 when it is gone.
    qint64 breakpointLine(int handle) const;
    // Takes away the breakpoint of handle (two that edits brought onto one line are one).
    void removeBreakpoint(int handle);
    // A breakpoint on a line that holds no code shows hollow.
    void setBreakpointHasCode(qint64 line, bool hasCode);
    bool breakpointHasCode(qint64 line) const;
    // The lines that carry a breakpoint, in order.
    QList<qint64> breakpointLines() const;
    // Marks line as where the program stopped; -1 clears the mark.
    void setCurrentLine(qint64 line);
    // The marked current line, or -1.
    qint64 currentLine() const;
    // A run's cycle profile in a narrow margin: for a line (from 0) a heat
    // from 1 (ran, cool) to HeatLevels (the hottest), or 0 for a line whose
    // bytes never ran; lines not named stay plain. Empty: no margin.
    static constexpr int HeatLevels = 5;
    void setHeat(const QHash<qint64, int> &heat);
    // The heat shown at line; -1 for none.
    int heatAt(qint64 line) const;

    // What the code model says of the text, drawn over it: errors and
    // warnings underlined with a squiggle and marked in the margin of marks,
    // hints underlined with dots, inactive lines greyed. Positions are the
    // text's; marks move with the text as it is edited, until the next call
    // replaces them all.
    struct Mark {
        enum class Kind { Error, Warning, Hint, Inactive };
        Kind kind = Kind::Error;
        qint64 start = 0;
        qint64 length = 0;
        QString message; // what the mark means; empty for greyed lines
    };
    void setMarks(const QList<Mark> &marks);
    // The messages of the marks that start on line (from 0) as it is now.
    QStringList markMessages(qint64 line) const;
    // True when a mark of kind covers position.
    bool hasMark(qint64 position, Mark::Kind kind) const;
    // True when the margin of marks shows an error (or, else, a warning) at line (from 0).
    bool hasMarginMark(qint64 line, Mark::Kind kind) const;
    // The margin of marks shows only while a line carries an error or a warning.
    bool markMarginVisible() const { return marginWidth(MarkMargin) > 0; }
    // The position of column (from 0, in bytes) of line (from 0), kept within the line.
    qint64 positionAt(qint64 line, qint64 column) const;

    // A note about the text at position, shown just below it until the mouse
    // or a key moves on; plain text, several lines allowed, and a picture
    // under it when one is given.
    void showTip(qint64 position, const QString &text, const QImage &picture = QImage());
    void hideTip();
    // The note shown now; empty when none is.
    QString tipText() const;
    // The picture shown under the note now; null when none is.
    QImage tipPicture() const;

    // The list of completions for the word before the caret, whose first
    // typedLength characters are typed already; as more is typed the list
    // moves to the first entry that begins so, and hides when none does.
    // Choosing an entry (Tab, Enter once the arrow keys have moved in the
    // list, or a click) replaces the word with its name; Enter before that
    // ends the line as it always does. detail is shown beside the name.
    // The entries come sorted by completionKey and with no two alike: the
    // list is shown in that order and matches what is typed ignoring case.
    struct Completion {
        QByteArray name;
        QByteArray detail;
    };
    void showCompletions(qint64 typedLength, const QList<Completion> &sorted);
    // The order and the matching of the list: case is ignored.
    static QByteArray completionKey(QByteArrayView name);
    bool isCompletionShown() const;
    // The entries of the list shown now, as they read.
    QStringList completionEntries() const;
    // Where the word that the list completes starts.
    qint64 completionStart() const { return m_completionStart; }

    // Replaces ranges of the text (start and length in the text as it is,
    // not overlapping) as one step of undo; the caret keeps its place in the
    // text around it.
    struct Edit {
        qint64 start = 0;
        qint64 length = 0;
        QByteArray text;
    };
    void applyEdits(QList<Edit> edits);

    // Key sequences that belong to the program's menus, not to the box.
    void setProgramShortcuts(const QList<QKeySequence> &shortcuts);

public slots:
    // QScintilla's clipboard commands would convert bytes: ask the program.
    void cut() override;
    void copy() override;
    void paste() override;

signals:
    // Every change of the text: typing and every replacement.
    void changed();
    // The user asked for one of the program's edit commands, by key or menu.
    void cutRequested();
    void copyRequested();
    void pasteRequested();
    void deleteRequested();
    void selectAllRequested();
    // Ctrl+click: the caret now stands where the user clicked, and the name
    // there is to be looked up.
    void definitionClicked();
    // A click in the debugger's margin beside line (from 0).
    void breakpointMarginClicked(qint64 line);
    // The mouse rests over position: a note about it is welcome (showTip).
    void hoverRequested(qint64 position);
    // The user typed character (not a paste or a replacement by the program).
    void characterTyped(char character);
    // Backspace took a character of the word the list completes.
    void completionCharacterDeleted();

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    QMimeData *toMimeData(const QByteArray &text, bool rectangular) const override;

private:
    enum { DebugMargin = 1, BreakpointMarker = 1, CurrentLineMarker = 2, NoCodeMarker = 12 };
    // The message marker shows in no margin: its handle follows a mark's line.
    enum { MarkMargin = 2, ErrorMarker = 3, WarningMarker = 4, MessageMarker = 5 };
    enum { HeatMargin = 3, NeverRanMarker = 6, FirstHeatMarker = 7 };
    // Scintilla leaves the indicators from 8 up to its container.
    static int indicatorOf(Mark::Kind kind);
    void setUpMarks();
    void completionChosen(const char *entry);
    void fitDebugMargin();
    void fitMarkMargin();

    // What a key of QScintilla's map does in this box.
    enum class KeyRole { Own, Gone, Cut, Copy, Paste, Delete, DeleteWordLeft, DeleteWordRight, Tab };
    static KeyRole roleOf(int command);
    void setUpKeys();
    void deleteWord(int extendCommand);
    void applyFont();
    // Sets Scintilla's wrap mode and puts the box's scroll bars back as they always are.
    void setWrapping(int mode);

    QHash<QKeyCombination, KeyRole> m_routedKeys;
    void fitLineNumbers();

    QList<QKeySequence> m_programShortcuts;
    bool m_lineNumbers = false;
    bool m_debugMarginWanted = false;
    bool m_ctrlClick = false; // the left button went down with Ctrl alone
    int m_lineNumberDigits = 0;
    QFont m_font;
    class ColouringLexer *m_lexer = nullptr;
    class QLabel *m_tip = nullptr;
    class QLabel *m_tipPicture = nullptr;
    qint64 m_tipPosition = -1;
    qint64 m_completionStart = 0;              // where the word being completed starts
    QByteArray m_completionList;               // the entries shown, one a line
    bool m_completionMoved = false;            // the keys have moved in the list shown
    QList<QPair<int, QString>> m_markMessages; // handle of a message marker, message
};
