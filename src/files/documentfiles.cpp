#include "files/documentfiles.h"

#include "documents/documenthost.h"
#include "documents/editorstate.h"
#include "documents/frmnotepad.h"
#include "documents/newdocument.h"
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

void showProblem(EditorState &state, const QString &text)
{
    state.dialogs().showMessage({text, programTitle(), MessageIcon::Exclamation, MessageButtons::Ok});
}

} // namespace

void reportCantOpen(EditorState &state, const QString &path)
{
    state.dialogs().showMessage(
        {QObject::tr("Can't open file: ") + path, programTitle(), MessageIcon::None, MessageButtons::Ok});
}

frmNotePad *loadDocument(DocumentHost &host, const QString &path)
{
    EditorState &state = host.state();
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
        reportCantOpen(state, path);
        return nullptr;
    }
    if (outcome == ReadOutcome::CannotRead) {
        showProblem(state, QObject::tr("Can't read file: %1\n%2").arg(path, error));
        return nullptr;
    }

    const int slot = state.documents().allocateDocument();
    if (slot == 0) {
        reportTableFull(state);
        return nullptr;
    }
    frmNotePad *window = nullptr;
    {
        WaitCursor wait;
        window = host.createDocumentWindow(slot);
        window->setCaption(captionForPath(path));
        window->Text1->loadBytes(text);
        if (window->Text1->textLength() == text.size()) {
            state.documents().state(slot).changed = false;
            host.showDocumentWindow(window);
        } else {
            // The text box could not take the whole text (out of memory): a
            // window holding part of the file must never be shown, or saved.
            state.documents().state(slot).closed = true;
            delete window->subWindow();
            window = nullptr;
        }
    }
    if (!window)
        showProblem(state, QObject::tr("There is not enough memory to open %1.").arg(path));
    return window;
}

bool writeDocument(frmNotePad &document, const QString &path)
{
    EditorState &state = document.state();
    QString error;
    bool written;
    {
        WaitCursor wait;
        written = writeFileAtomically(path, document.Text1->bytes(), &error);
    }
    if (!written) {
        showProblem(state, error);
        return false;
    }
    document.setCaption(captionForPath(path));
    state.documents().state(document.slot()).changed = false;
    emit document.saved();
    return true;
}
