#include "files/filecommands.h"

#include "documents/documenthost.h"
#include "documents/frmnotepad.h"
#include "documents/program.h"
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
    Program &program = host.program();
    const QFileInfo file(path);
    if (!file.exists()) {
        ReportCantOpen(program, path);
        return;
    }
    if (file.size() > OpenSizeLimit) {
        program.dialogs().showMessage(
            {QObject::tr("The file is too large to open."), ProgramTitle(), MessageIcon::None, MessageButtons::Ok});
        return;
    }
    LoadDocument(host, path);

    // Both run even when the file could not be read.
    program.recent().AddRecentFile(path);
    program.editButtons().showAgain();
}

} // namespace

void OpenWithDialog(DocumentHost &host)
{
    CommonDialog &dialog = host.CMDialog1();
    dialog.Filter = assemblyFilter();
    dialog.FileName.clear();
    if (!dialog.ShowOpen())
        return;
    openChosenFile(host, dialog.FileName);
}

void OpenFiles(DocumentHost &host, const QStringList &paths)
{
    for (const QString &path : paths)
        openChosenFile(host, path);
}

void OpenRecentFile(DocumentHost &host, const QString &path)
{
    LoadDocument(host, path);
    Program &program = host.program();
    program.recent().RefreshRecentMenus();
    program.editButtons().showAgain();
}

frmNotePad *ShowLineOfFile(DocumentHost &host, const QString &path, int line)
{
    Program &program = host.program();
    frmNotePad *window = nullptr;
    for (frmNotePad *open : program.documents().openWindows()) {
        if (!open->isUntitled() && sameFile(open->caption(), path)) {
            window = open;
            break;
        }
    }
    if (!window) {
        window = LoadDocument(host, path);
        if (!window)
            return nullptr;
        program.editButtons().showAgain();
    }
    host.activateDocument(window);
    window->Text1->selectLine(line - 1);
    return window;
}

QString AskSaveFileName(DocumentHost &host, const QString &initial)
{
    CommonDialog &dialog = host.CMDialog1();
    dialog.FileName = initial;
    if (!dialog.ShowSave())
        return {};
    return dialog.FileName;
}

bool SaveDocument(frmNotePad &document)
{
    const QString name = document.isUntitled() ? AskSaveFileName(document.host(), QString()) : document.caption();
    return !name.isEmpty() && WriteDocument(document, name);
}

bool SaveDocumentAs(frmNotePad &document)
{
    const QString initial = document.isUntitled() ? QObject::tr("Untitled.txt") : document.caption();
    const QString name = AskSaveFileName(document.host(), initial);
    if (name.isEmpty())
        return false;
    const bool written = WriteDocument(document, name);
    document.program().recent().AddRecentFile(name);
    return written;
}

bool ConfirmClose(frmNotePad &document)
{
    Program &program = document.program();
    if (!program.documents().state(document.slot()).Changed)
        return true;

    // The one message whose line break is CR LF, as it always was. Titled with
    // the program title, which is the main window's own caption: the frame
    // shows "[document]" after it while a document is maximised.
    const QString text =
        QObject::tr("The text in [%1] has changed.\r\nDo you want to save the changes?").arg(document.caption());
    switch (
        program.dialogs().showMessage({text, ProgramTitle(), MessageIcon::Exclamation, MessageButtons::YesNoCancel})) {
    case MessageAnswer::Yes: {
        // The window closes only once its text is safe: a cancelled save
        // dialog or a failed write keeps it open (and stops a shutdown).
        const QString name = document.isUntitled() ? AskSaveFileName(document.host(), QObject::tr("untitled.txt"))
                                                   : document.caption();
        return !name.isEmpty() && WriteDocument(document, name);
    }
    case MessageAnswer::No: return true;
    case MessageAnswer::Ok:
    case MessageAnswer::Cancel: break;
    }
    return false;
}
