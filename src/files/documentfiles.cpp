#include "files/documentfiles.h"

#include "documents/documenthost.h"
#include "documents/frmnotepad.h"
#include "documents/newdocument.h"
#include "documents/program.h"
#include "documents/textbox.h"
#include "documents/waitcursor.h"
#include "files/documentpath.h"
#include "files/safewrite.h"
#include "platform/programtitle.h"

#include <QFile>
#include <QFileInfo>
#include <QMdiSubWindow>

namespace {

enum class ReadOutcome { Read, CannotOpen, CannotRead };

ReadOutcome readWholeFile(const QString &path, QByteArray *bytes, QString *error)
{
    // A pipe would hang the program waiting for a writer, and a device such
    // as /dev/zero never ends: only plain files become documents.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return ReadOutcome::CannotOpen;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ReadOutcome::CannotOpen;
    *bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return ReadOutcome::CannotRead;
    }
    return ReadOutcome::Read;
}

void showProblem(Program &program, const QString &text)
{
    program.dialogs().showMessage({text, ProgramTitle(), MessageIcon::Exclamation, MessageButtons::Ok});
}

} // namespace

void ReportCantOpen(Program &program, const QString &path)
{
    program.dialogs().showMessage(
        {QObject::tr("Can't open file: ") + path, ProgramTitle(), MessageIcon::None, MessageButtons::Ok});
}

frmNotePad *LoadDocument(DocumentHost &host, const QString &path)
{
    Program &program = host.program();
    // The whole file is in memory before a slot or a window exists, so a
    // file that fails halfway leaves nothing behind that a Save could empty.
    QByteArray text;
    QString error;
    ReadOutcome outcome;
    {
        WaitCursor wait;
        outcome = readWholeFile(path, &text, &error);
    }
    if (outcome == ReadOutcome::CannotOpen) {
        ReportCantOpen(program, path);
        return nullptr;
    }
    if (outcome == ReadOutcome::CannotRead) {
        showProblem(program, QObject::tr("Can't read file: %1\n%2").arg(path, error));
        return nullptr;
    }

    const int slot = program.documents().AllocateDocument();
    if (slot == 0) {
        ReportTableFull(program);
        return nullptr;
    }
    frmNotePad *window = nullptr;
    {
        WaitCursor wait;
        window = host.createDocumentWindow(slot);
        window->setCaption(captionForPath(path));
        window->Text1->loadBytes(text);
        if (window->Text1->textLength() == text.size()) {
            program.documents().state(slot).Changed = false;
            host.showDocumentWindow(window);
        } else {
            // The text box could not take the whole text (out of memory): a
            // window holding part of the file must never be shown, or saved.
            program.documents().state(slot).Closed = true;
            delete window->subWindow();
            window = nullptr;
        }
    }
    if (!window)
        showProblem(program, QObject::tr("There is not enough memory to open %1.").arg(path));
    return window;
}

bool WriteDocument(frmNotePad &document, const QString &path)
{
    Program &program = document.program();
    QString error;
    bool written;
    {
        WaitCursor wait;
        written = writeFileAtomically(path, document.Text1->bytes(), &error);
    }
    if (!written) {
        showProblem(program, error);
        return false;
    }
    document.setCaption(captionForPath(path));
    program.documents().state(document.slot()).Changed = false;
    return true;
}
