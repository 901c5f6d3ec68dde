#include "files/filecommands.h"

#include "app/frmmdi.h"
#include "app/program.h"
#include "app/programtitle.h"
#include "app/toolbar.h"
#include "documents/frmnotepad.h"
#include "files/documentfiles.h"
#include "recent/recentfiles.h"

#include <QFileInfo>

namespace {

// Set by the first Open and kept for every later file dialog of the run.
const QString AssemblyFilter = QStringLiteral("ASM Files |*.asm| Header Files |*.inc *.h| All Files |*.*|");

constexpr qint64 OpenSizeLimit = 65000;

// Open from the point where the dialog has given a path.
void openChosenFile(frmMDI &mdi, const QString &path)
{
    Program &program = mdi.program();
    const QFileInfo file(path);
    if (!file.exists()) {
        ReportCantOpen(mdi, path);
        return;
    }
    if (file.size() > OpenSizeLimit) {
        program.dialogs().showMessage({QStringLiteral("The file is too large to open."), ProgramTitle(),
                                       MessageIcon::None, MessageButtons::Ok});
        return;
    }
    LoadDocument(mdi, path);

    // Both run even when the file could not be read.
    AddRecentFile(mdi, path);
    if (program.EditButtonsHidden) {
        mdi.picToolbar().setEditButtonsVisible(true);
        program.EditButtonsHidden = false;
    }
}

} // namespace

void OpenWithDialog(frmMDI &mdi)
{
    CommonDialog &dialog = mdi.CMDialog1();
    dialog.Filter = AssemblyFilter;
    dialog.FileName.clear();
    if (!dialog.ShowOpen())
        return;
    openChosenFile(mdi, dialog.FileName);
}

void OpenFiles(frmMDI &mdi, const QStringList &paths)
{
    for (const QString &path : paths)
        openChosenFile(mdi, path);
}

QString AskSaveFileName(frmMDI &mdi, const QString &initial)
{
    CommonDialog &dialog = mdi.CMDialog1();
    dialog.FileName = initial;
    if (!dialog.ShowSave())
        return {};
    return dialog.FileName;
}

bool SaveDocument(frmNotePad &document)
{
    const QString name = document.isUntitled() ? AskSaveFileName(document.mdi(), QString())
                                               : document.caption();
    return !name.isEmpty() && WriteDocument(document, name);
}

bool SaveDocumentAs(frmNotePad &document)
{
    const QString initial = document.isUntitled() ? QStringLiteral("Untitled.txt") : document.caption();
    const QString name = AskSaveFileName(document.mdi(), initial);
    if (name.isEmpty())
        return false;
    const bool written = WriteDocument(document, name);
    AddRecentFile(document.mdi(), name);
    return written;
}

bool ConfirmClose(frmNotePad &document)
{
    Program &program = document.program();
    if (!program.documents().state(document.slot()).Changed)
        return true;

    frmMDI &mdi = document.mdi();
    const QString text = QStringLiteral("The text in [") + document.caption()
        + QStringLiteral("] has changed.\r\nDo you want to save the changes?");
    switch (program.dialogs().showMessage(
        {text, mdi.windowTitle(), MessageIcon::Exclamation, MessageButtons::YesNoCancel})) {
    case MessageAnswer::Yes: {
        // The window closes only once its text is safe: a cancelled save
        // dialog or a failed write keeps it open (and stops a shutdown).
        const QString name = document.isUntitled() ? AskSaveFileName(mdi, QStringLiteral("untitled.txt"))
                                                   : document.caption();
        return !name.isEmpty() && WriteDocument(document, name);
    }
    case MessageAnswer::No:
        return true;
    case MessageAnswer::Ok:
    case MessageAnswer::Cancel:
        break;
    }
    return false;
}
