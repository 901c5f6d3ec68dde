/*
 * Runs Find All References and Rename Symbol against the assembler's analysis of the active
 * document. Both record the caret as a zero-based line and byte column when asked, wait through
 * whenAssembled for a current model, and check that the window still exists. Renaming goes through
 * prepareRename and rename and groups the returned edits by file. It then checks every range
 * against the text it will change and opens closed files in windows, applying the edits only after
 * all of that. A refusal before the last loop therefore leaves every text as it was.
 */
#include "edit/symbolcommands.h"

#include "codemodel/codemodel.h"
#include "documents/documenthost.h"
#include "documents/editorstate.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "edit/referencespane.h"
#include "files/documentfiles.h"
#include "files/filecommands.h"
#include "lang/analysis.h"
#include "platform/dialogs.h"
#include "platform/programtitle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <map>

namespace {

QString fromEngine(const std::string &text)
{
    // Engine text is taken as Latin-1 bytes, and paths in the local 8-bit encoding.
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

QString pathFromEngine(const std::string &path)
{
    return QString::fromLocal8Bit(path.data(), qsizetype(path.size()));
}

z80lang::Position caretPosition(const TextBox &box)
{
    const qint64 caret = box.caretPosition();
    // Line and column both count from 0, the column in bytes from the start of the line.
    return {int(box.lineOf(caret)), int(caret - box.lineStartOf(caret))};
}

void tell(frmNotePad &document, const QString &text)
{
    document.state().dialogs().showMessage({text, programTitle(), MessageIcon::Exclamation, MessageButtons::Ok});
}

// The offset of each line's start in bytes; CR, LF and CR LF each end a
// line, as in the text box.
QList<qint64> lineStarts(const QByteArray &bytes)
{
    // For "a\r\nb\nc" the starts are 0, 3 and 5: CR LF counts as one ending, and a final ending
    // adds a start equal to the size, which is an empty last line.
    QList<qint64> starts{0};
    for (qint64 i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n')
            ++i;
        if (bytes.at(i) == '\n' || bytes.at(i) == '\r')
            starts << i + 1;
    }
    return starts;
}

qint64 offsetOf(const QList<qint64> &starts, qint64 size, z80lang::Position position)
{
    if (position.line < 0 || position.line >= starts.size())
        return -1;
    const qint64 offset = starts.at(position.line) + position.column;
    const qint64 end = position.line + 1 < starts.size() ? starts.at(position.line + 1) : size;
    return offset <= end ? offset : -1;
}

// The edits of one file, as ranges of its text; a range that no longer holds
// the old name means the text changed since it was read: none are made.
struct FileEdits {
    QString path;
    // diskText holds the file's bytes only when no window shows the file.
    frmNotePad *window = nullptr; // where the text is edited; null: the file on disk
    QByteArray diskText;
    QList<TextBox::Edit> edits;
};

bool locate(FileEdits &file, const std::vector<z80lang::TextEdit> &edits, const QByteArray &oldName)
{
    // An open window's current bytes are checked, unsaved changes included, rather than the file
    // on disk.
    const QByteArray text = file.window ? file.window->Text1->bytes() : file.diskText;
    const QList<qint64> starts = lineStarts(text);
    for (const z80lang::TextEdit &edit : edits) {
        const qint64 start = offsetOf(starts, text.size(), edit.range.start);
        const qint64 end = offsetOf(starts, text.size(), edit.range.end);
        // Each range must hold the old name, ignoring case, or the whole file is refused; the
        // caller then stops before anything is edited.
        if (start < 0 || end < start || text.mid(start, end - start).compare(oldName, Qt::CaseInsensitive) != 0)
            return false;
        file.edits << TextBox::Edit{start, end - start, QByteArray::fromStdString(edit.newText)};
    }
    return true;
}

void rename(frmNotePad &document, const z80lang::Analysis &analysis, z80lang::Position at)
{
    const z80lang::PrepareRenameResult prepared = analysis.prepareRename({}, at);
    if (!prepared.ok) {
        tell(document, fromEngine(prepared.error));
        return;
    }
    const QString oldName = fromEngine(prepared.name);
    const TextAnswer answer = document.state().dialogs().askText(
        {QObject::tr("Rename Symbol"), QObject::tr("New name for %1:").arg(oldName), oldName});
    // Cancelling, or keeping the same name, does nothing.
    if (!answer || *answer == oldName)
        return;
    const z80lang::RenameResult result = analysis.rename({}, at, answer->toLatin1().toStdString());
    if (!result.ok) {
        tell(document, fromEngine(result.error));
        return;
    }

    std::map<std::string, std::vector<z80lang::TextEdit>> byPath;
    for (const z80lang::TextEdit &edit : result.edits)
        byPath[analysis.isDocument(edit.path) ? std::string() : edit.path].push_back(edit);
    DocumentHost &host = document.host();
    const QString shippedFolder = host.shippedIncludeFolder();
    QList<FileEdits> files;
    for (const auto &[path, edits] : byPath) {
        FileEdits file;
        file.path = pathFromEngine(path);
        if (path.empty()) {
            file.window = &document;
        } else {
            for (const QString &name : host.shippedIncludeNames()) {
                // A file that resolves to one of the shipped includes stops the rename before any
                // other file is read or changed.
                if (!shippedFolder.isEmpty()
                    && QFileInfo(QDir(shippedFolder).filePath(name)).absoluteFilePath()
                           == QFileInfo(file.path).absoluteFilePath()) {
                    tell(document, QObject::tr("%1 is defined or used in %2, which ships with the program: "
                                               "it cannot be renamed.")
                                       .arg(oldName, name));
                    return;
                }
            }
            // An open window is preferred, so its text, not the file on disk, is checked and
            // edited.
            file.window = windowOfFile(host, file.path);
            if (!file.window) {
                QFile disk(file.path);
                if (!disk.open(QIODevice::ReadOnly)) {
                    tell(document, QObject::tr("%1 could not be read: %2").arg(file.path, disk.errorString()));
                    return;
                }
                file.diskText = disk.readAll();
            }
        }
        // Returns at the first file whose ranges no longer hold the name; files already collected
        // are dropped and nothing is changed.
        if (!locate(file, edits, prepared.name.c_str())) {
            const QString name = file.window ? file.window->caption() : file.path;
            tell(document, QObject::tr("%1 changed since it was read; nothing was renamed. Try again.").arg(name));
            return;
        }
        files << file;
    }
    // A closed file is opened and changed in its window, as an open one is:
    // the user sees every change, saves it or takes it back, and nothing is
    // written behind the user's back. All are open before any is changed, so
    // a file that cannot be opened leaves the program as it was.
    QList<frmNotePad *> opened;
    auto giveUp = [&](const QString &why) {
        // Only windows this command opened are closed, and the document is brought back to the
        // front.
        for (frmNotePad *window : std::as_const(opened))
            window->closeAnswered();
        host.activateDocument(&document);
        if (why.isEmpty())
            host.showStatus(QObject::tr("Nothing was renamed."));
        else
            tell(document, why);
    };
    for (FileEdits &file : files) {
        if (file.window)
            continue;
        file.window = loadDocument(host, file.path);
        if (!file.window) { // the user has been told why
            giveUp({});
            return;
        }
        opened << file.window;
        // The places were found in the file as it was read.
        if (file.window->Text1->bytes() != file.diskText) {
            giveUp(QObject::tr("%1 changed since it was read; nothing was renamed. Try again.").arg(file.path));
            return;
        }
    }
    int places = 0;
    for (const FileEdits &file : std::as_const(files)) {
        // Each window gets all its edits in a single applyEdits call.
        file.window->Text1->applyEdits(file.edits);
        places += int(file.edits.size());
    }
    host.activateDocument(&document);
    // Entries in the References pane may point at the old name's places, so they are cleared.
    host.referencesPane().forget();
    // Reads, for example, Renamed COUNT to TOTAL in 5 places of 2 files; opened windows add a note
    // counted with %n.
    QString status =
        QObject::tr("Renamed %1 to %2 in %3 places of %4 files.").arg(oldName, *answer).arg(places).arg(files.size());
    if (!opened.isEmpty())
        status += QLatin1Char(' ')
                  + QObject::tr("%n file(s) opened with the change unsaved.", nullptr, int(opened.size()));
    host.showStatus(status);
}

} // namespace

void findReferences(frmNotePad &document)
{
    if (!document.codeModel()) {
        document.host().showStatus(QObject::tr("Find All References works in Z80 sources."));
        return;
    }
    const z80lang::Position at = caretPosition(*document.Text1);
    // The guarded pointer lets the deferred callback notice a window that was closed while
    // assembly ran.
    QPointer<frmNotePad> window(&document);
    document.whenAssembled([window, at](const CodeModel &model) {
        const z80lang::Analysis *analysis = model.analysis();
        if (!window || !analysis)
            return;
        z80lang::Range word;
        const z80lang::Symbol *symbol = analysis->symbolAt({}, at, &word);
        if (!symbol) {
            window->host().showStatus(QObject::tr("No name the program defines at the caret."));
            return;
        }
        QList<ReferencesPane::Entry> entries;
        for (const z80lang::Reference &reference : analysis->references({}, at)) {
            ReferencesPane::Entry entry;
            // Places in the searched document keep the window rather than a path, so the pane can
            // select them in it; lines become 1-based.
            if (analysis->isDocument(reference.location.path))
                entry.document = window;
            else
                entry.path = pathFromEngine(reference.location.path);
            entry.line = reference.location.range.start.line + 1;
            entry.text = fromEngine(reference.lineText);
            entries << entry;
        }
        window->host().referencesPane().showReferences(fromEngine(symbol->name), entries);
    });
    // The notice shows only while assembly is still running.
    if (document.codeModel()->isAssembling())
        document.host().showStatus(QObject::tr("Assembling..."));
}

void renameSymbol(frmNotePad &document)
{
    if (!document.codeModel()) {
        document.host().showStatus(QObject::tr("Rename Symbol works in Z80 sources."));
        return;
    }
    const z80lang::Position at = caretPosition(*document.Text1);
    QPointer<frmNotePad> window(&document);
    document.whenAssembled([window, at](const CodeModel &model) {
        // Nothing happens if the window has closed or the model has no analysis.
        if (window && model.analysis())
            rename(*window, *model.analysis(), at);
    });
    if (document.codeModel()->isAssembling())
        document.host().showStatus(QObject::tr("Assembling..."));
}
