/*
 * Keeps source breakpoints per file name and ties them to the markers in an open document's text
 * box. follow places a file's stored lines as markers and connects to the document, after which
 * edits, Save As, closing and destruction are tracked through m_fileOfDocument. followEdits reads
 * the marker lines back into the entries. toggle, the setters and documentClosed change entries
 * and emit changed; files and breakpoints answer from what is stored.
 */
#include "debug/breakpointbook.h"

#include "debug/sourcemap.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"

#include <algorithm>
#include <utility>

BreakpointBook::BreakpointBook(QObject *parent)
    : QObject(parent)
{
}

QString BreakpointBook::fileOf(const frmNotePad &document)
{
    // Named as the program's map names it, so the two can be matched.
    return document.isUntitled() ? document.caption() : SourceMap::fileKey(document.caption());
}

void BreakpointBook::toggle(frmNotePad &document, qint64 line)
{
    follow(document);
    File &file = m_files[fileOf(document)];
    TextBox *box = document.Text1;
    if (box->hasBreakpoint(line)) {
        file.entries.erase(std::remove_if(file.entries.begin(), file.entries.end(),
                                          [line](const Entry &entry) { return entry.breakpoint.line == line + 1; }),
                           file.entries.end());
        box->setBreakpoint(line, false);
    } else {
        // A negative handle means the text box set no marker, and the book then keeps nothing.
        const int handle = box->setBreakpoint(line, true);
        if (handle < 0)
            return;
        Entry entry;
        entry.breakpoint.line = int(line + 1);
        entry.handle = handle;
        // Inserted at its lower bound, so entries stay ordered by line.
        file.entries.insert(
            std::lower_bound(file.entries.begin(), file.entries.end(), entry,
                             [](const Entry &a, const Entry &b) { return a.breakpoint.line < b.breakpoint.line; }),
            entry);
    }
    if (file.entries.isEmpty() && !file.document)
        m_files.remove(fileOf(document));
    emit changed();
}

void BreakpointBook::setEnabled(const QString &file, int line, bool enabled)
{
    change(file, line,
           [enabled](SourceBreakpoint &breakpoint) { return std::exchange(breakpoint.enabled, enabled) != enabled; });
}

void BreakpointBook::setCondition(const QString &file, int line, const QString &condition)
{
    // Stored trimmed, so a condition that differs only in spaces counts as unchanged and emits
    // nothing.
    const QString trimmed = condition.trimmed();
    change(file, line, [&trimmed](SourceBreakpoint &breakpoint) {
        return std::exchange(breakpoint.condition, trimmed) != trimmed;
    });
}

void BreakpointBook::setHitCount(const QString &file, int line, quint32 hitCount)
{
    change(file, line, [hitCount](SourceBreakpoint &breakpoint) {
        return std::exchange(breakpoint.hitCount, hitCount) != hitCount;
    });
}

// Each setter's lambda stores the new value with std::exchange and answers whether the old one
// differed; a file not in the book is ignored.
void BreakpointBook::change(const QString &file, int line, const std::function<bool(SourceBreakpoint &)> &apply)
{
    const auto found = m_files.find(file);
    if (found == m_files.end())
        return;
    for (Entry &entry : found->entries) {
        if (entry.breakpoint.line == line && apply(entry.breakpoint))
            emit changed();
    }
}

QStringList BreakpointBook::files() const
{
    QStringList files;
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
        // Files kept with no entries are left out.
        if (!it->entries.isEmpty())
            files << it.key();
    }
    files.sort();
    return files;
}

QList<SourceBreakpoint> BreakpointBook::breakpoints(const QString &file) const
{
    QList<SourceBreakpoint> breakpoints;
    // A file not in the book gives a default File and so an empty list.
    for (const Entry &entry : m_files.value(file).entries)
        breakpoints << entry.breakpoint;
    return breakpoints;
}

void BreakpointBook::follow(frmNotePad &document)
{
    const QString key = fileOf(document);
    File &file = m_files[key];
    // Already following this document under this name: placing markers and connecting again would
    // double them.
    if (file.document == &document)
        return;
    file.document = &document;
    m_fileOfDocument.insert(&document, key);
    QList<Entry> placed;
    for (Entry entry : file.entries) {
        // A line past the end of a file that shrank while it was closed has no breakpoint.
        entry.handle = document.Text1->setBreakpoint(entry.breakpoint.line - 1, true);
        if (entry.handle >= 0)
            placed << entry;
    }
    file.entries = placed;
    // The lambdas look the name up through m_fileOfDocument at each signal, since Save As may move
    // the document to another name; the document check makes a window that no longer owns that
    // name change nothing.
    connect(document.Text1, &TextBox::changed, this, [this, window = &document] {
        const auto found = m_files.find(m_fileOfDocument.value(window));
        if (found != m_files.end() && found->document == window && followEdits(*found))
            emit changed();
    });
    connect(&document, &frmNotePad::saved, this, [this, window = &document] { documentSaved(window); });
    connect(&document, &frmNotePad::unloaded, this, [this, window = &document] { documentClosed(window); });
    connect(&document, &QObject::destroyed, this, [this, window = &document] { m_fileOfDocument.remove(window); });
}

bool BreakpointBook::followEdits(File &file)
{
    if (file.entries.isEmpty())
        return false;
    TextBox *box = file.document->Text1;
    bool moved = false;
    QList<Entry> kept;
    for (Entry entry : file.entries) {
        const qint64 line = box->breakpointLine(entry.handle);
        // Lines taken away bring their markers onto the line that stays:
        // two breakpoints there are one.
        if (line < 0 || (!kept.isEmpty() && kept.last().breakpoint.line == line + 1)) {
            box->removeBreakpoint(entry.handle);
            moved = true;
            continue;
        }
        if (entry.breakpoint.line != line + 1) {
            entry.breakpoint.line = int(line + 1);
            moved = true;
        }
        kept << entry;
    }
    // The list is replaced only when something moved, and the answer tells the caller whether to
    // emit changed.
    if (moved)
        file.entries = kept;
    return moved;
}

void BreakpointBook::documentSaved(frmNotePad *document)
{
    // Save As names another file: the breakpoints go with the text.
    const QString before = m_fileOfDocument.value(document);
    const QString after = fileOf(*document);
    if (before == after)
        return;
    // The entries move under the new name with the document; a file already kept under that name
    // has its entries replaced.
    File moved = m_files.take(before);
    m_fileOfDocument.insert(document, after);
    File &file = m_files[after];
    file.document = document;
    file.entries = moved.entries;
    emit changed();
}

void BreakpointBook::documentClosed(frmNotePad *document)
{
    const QString key = m_fileOfDocument.take(document);
    const auto found = m_files.find(key);
    if (found == m_files.end() || found->document != document)
        return;
    // Marker lines are read one last time while the text box still holds them, so the book keeps
    // where each breakpoint ended up; handles then become -1.
    followEdits(*found);
    found->document = nullptr;
    for (Entry &entry : found->entries)
        entry.handle = -1;
    // An untitled document's breakpoints have no file to come back to.
    if (found->entries.isEmpty() || document->isUntitled()) {
        m_files.erase(found);
        emit changed();
    }
}

void BreakpointBook::setHasCode(const QString &file, int line, bool hasCode)
{
    const auto found = m_files.constFind(file);
    // Only an open document has markers to show; the 1-based line becomes the text box's 0-based
    // one.
    if (found != m_files.cend() && found->document)
        found->document->Text1->setBreakpointHasCode(line - 1, hasCode);
}

bool BreakpointBook::knows(const frmNotePad &document) const
{
    return m_files.contains(fileOf(document));
}
