#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class frmNotePad;

// A breakpoint of a source file. line counts from 1 and is the line in the
// text as it is now (it moves with edits while the document is open).
struct SourceBreakpoint {
    int line = 0;
    bool enabled = true;
    QString condition; // empty: always stops
    quint32 hitCount = 0;
};

// The breakpoints of the session, kept per file (by its canonical path, or
// the caption of a document that has no file yet), open or not: a closed
// document keeps its breakpoints, and they show again as markers when it
// opens. While a document is open its text box's markers hold the lines
// (they move with the text) and the book follows them. Owned by the
// session; holds the open documents through QPointers.
class BreakpointBook : public QObject {
    Q_OBJECT

public:
    explicit BreakpointBook(QObject *parent);

    // F9 on line (from 0) of document: a breakpoint there, or none.
    void toggle(frmNotePad &document, qint64 line);
    // Turns the breakpoint on line of file on or off; it stays in the book.
    void setEnabled(const QString &file, int line, bool enabled);
    // The condition (empty: none) and the hit count (0: every hit) of the breakpoint on line of file.
    void setCondition(const QString &file, int line, const QString &condition);
    void setHitCount(const QString &file, int line, quint32 hitCount);
    // The files that have breakpoints.
    QStringList files() const;
    // The breakpoints of file, by line.
    QList<SourceBreakpoint> breakpoints(const QString &file) const;
    // Shows the breakpoints of document's file as its markers (a document
    // just opened) and follows them from now on.
    void follow(frmNotePad &document);
    // True when the book has breakpoints of document's file.
    bool knows(const frmNotePad &document) const;
    // Shows the breakpoint on line of file hollow when it holds no code.
    void setHasCode(const QString &file, int line, bool hasCode);
    // The name under which the book keeps document's breakpoints.
    static QString fileOf(const frmNotePad &document);

signals:
    // A breakpoint was set, taken away, turned on or off, or moved with its line.
    void changed();

private:
    struct Entry {
        SourceBreakpoint breakpoint;
        int handle = -1; // its marker while the document is open
    };
    struct File {
        QList<Entry> entries; // by line
        QPointer<frmNotePad> document;
    };
    // Applies apply to the breakpoint on line of file; it answers whether it changed it.
    void change(const QString &file, int line, const std::function<bool(SourceBreakpoint &)> &apply);
    // Reads the lines of the open document's markers; true when one moved.
    bool followEdits(File &file);
    void documentSaved(frmNotePad *document);
    void documentClosed(frmNotePad *document);

    QHash<QString, File> m_files;
    QHash<const frmNotePad *, QString> m_fileOfDocument; // the followed documents' files
};
