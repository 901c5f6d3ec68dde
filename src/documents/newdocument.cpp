#include "documents/newdocument.h"

#include "app/frmmdi.h"
#include "app/program.h"
#include "app/programtitle.h"
#include "app/toolbar.h"
#include "documents/frmnotepad.h"

void NewDocument(frmMDI &mdi)
{
    Program &program = mdi.program();
    const int slot = program.documents().AllocateDocument();
    if (slot == 0) {
        ReportTableFull(program);
        return;
    }
    frmNotePad *window = mdi.createDocumentWindow(slot);
    window->setCaption(QStringLiteral("Untitled:%1").arg(slot));
    program.documents().state(slot).Changed = false;
    mdi.showDocumentWindow(window);
    mdi.picToolbar().setEditButtonsVisible(true);
}

void ReportTableFull(Program &program)
{
    program.dialogs().showMessage({QObject::tr("Too many documents are open. Close one to make room "
                                               "for a new document."),
                                   ProgramTitle(), MessageIcon::Exclamation, MessageButtons::Ok});
}
