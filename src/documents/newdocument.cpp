#include "documents/newdocument.h"

#include "documents/documenthost.h"
#include "documents/frmnotepad.h"
#include "documents/program.h"
#include "platform/programtitle.h"

void NewDocument(DocumentHost &host)
{
    Program &program = host.program();
    const int slot = program.documents().AllocateDocument();
    if (slot == 0) {
        ReportTableFull(program);
        return;
    }
    frmNotePad *window = host.createDocumentWindow(slot);
    window->setCaption(QStringLiteral("Untitled:%1").arg(slot));
    program.documents().state(slot).Changed = false;
    host.showDocumentWindow(window);
    program.editButtons().show();
}

void ReportTableFull(Program &program)
{
    program.dialogs().showMessage({QObject::tr("Too many documents are open. Close one to make room "
                                               "for a new document."),
                                   ProgramTitle(), MessageIcon::Exclamation, MessageButtons::Ok});
}
