#include "files/filecommands.h"

#include "documents/documenthost.h"
#include "documents/editorstate.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "files/documentfiles.h"
#include "platform/commondialog.h"
#include "platform/programtitle.h"
#include "recent/recentfiles.h"

#include <QFileInfo>

namespace {

// Set by the first Open and kept for every later file dialog of the run.
QString assemblyFilter()
{
    return QObject::tr("ASM Files |*.asm| Header Files |*.inc *.h| All Files |*.*|");
}

constexpr qint64 OpenSizeLimit = 65000;

bool sameFile(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

// Open from the point where the dialog has given a path.
void openChosenFile(DocumentHost &host, const QString &path)
{
    EditorState &state = host.state();
    const QFileInfo file(path);
    if (!file.exists()) {
        reportCantOpen(state, path);
        return;
    }
    if (file.size() > OpenSizeLimit) {
        state.dialogs().showMessage(
            {QObject::tr("The file is too large to open."), programTitle(), MessageIcon::None, MessageButtons::Ok});
        return;
    }
    loadDocument(host, path);

    // Both run even when the file could not be read.
    state.recent().addRecentFile(path);
    state.editButtons().showAgain();
}

} // namespace

void openWithDialog(DocumentHost &host)
{
    CommonDialog &dialog = host.CMDialog1();
    dialog.filter = assemblyFilter();
    dialog.fileName.clear();
    if (!dialog.showOpen())
        return;
    openChosenFile(host, dialog.fileName);
}

void openFiles(DocumentHost &host, const QStringList &paths)
{
    for (const QString &path : paths) {
        // One window per file: a file already open (recovered at the start,
        // say) is shown, not read a second time.
        if (frmNotePad *open = windowOfFile(host, path))
            host.activateDocument(open);
        else
            openChosenFile(host, path);
    }
}

void openRecentFile(DocumentHost &host, const QString &path)
{
    loadDocument(host, path);
    EditorState &state = host.state();
    state.recent().refreshRecentMenus();
    state.editButtons().showAgain();
}

frmNotePad *windowOfFile(DocumentHost &host, const QString &path)
{
    for (frmNotePad *open : host.state().documents().openWindows()) {
        if (!open->isUntitled() && sameFile(open->caption(), path))
            return open;
    }
    return nullptr;
}

frmNotePad *showFile(DocumentHost &host, const QString &path)
{
    frmNotePad *window = windowOfFile(host, path);
    if (!window) {
        window = loadDocument(host, path);
        if (!window)
            return nullptr;
        host.state().editButtons().showAgain();
    }
    host.activateDocument(window);
    return window;
}

frmNotePad *showLineOfFile(DocumentHost &host, const QString &path, int line)
{
    frmNotePad *window = showFile(host, path);
    if (window)
        window->Text1->selectLine(line - 1);
    return window;
}

QString askSaveFileName(DocumentHost &host, const QString &initial)
{
    CommonDialog &dialog = host.CMDialog1();
    dialog.fileName = initial;
    if (!dialog.showSave())
        return {};
    return dialog.fileName;
}

bool saveDocument(frmNotePad &document)
{
    const QString name = document.isUntitled() ? askSaveFileName(document.host(), QString()) : document.caption();
    return !name.isEmpty() && writeDocument(document, name);
}

bool saveDocumentAs(frmNotePad &document)
{
    const QString initial = document.isUntitled() ? QObject::tr("Untitled.txt") : document.caption();
    const QString name = askSaveFileName(document.host(), initial);
    if (name.isEmpty())
        return false;
    const bool written = writeDocument(document, name);
    document.state().recent().addRecentFile(name);
    return written;
}

bool confirmClose(frmNotePad &document)
{
    EditorState &state = document.state();
    if (!state.documents().state(document.slot()).changed)
        return true;

    // The one message whose line break is CR LF, as it always was. Titled with
    // the program title, which is the main window's own caption: the frame
    // shows "[document]" after it while a document is maximised.
    const QString text =
        QObject::tr("The text in [%1] has changed.\r\nDo you want to save the changes?").arg(document.caption());
    switch (
        state.dialogs().showMessage({text, programTitle(), MessageIcon::Exclamation, MessageButtons::YesNoCancel})) {
    case MessageAnswer::Yes: {
        // The window closes only once its text is safe: a cancelled save
        // dialog or a failed write keeps it open (and stops a shutdown).
        const QString name = document.isUntitled() ? askSaveFileName(document.host(), QObject::tr("untitled.txt"))
                                                   : document.caption();
        return !name.isEmpty() && writeDocument(document, name);
    }
    case MessageAnswer::No: return true;
    case MessageAnswer::Ok:
    case MessageAnswer::Cancel: break;
    }
    return false;
}
