#include "edit/findcommands.h"

#include "documents/documenthost.h"
#include "documents/frmnotepad.h"
#include "documents/program.h"
#include "documents/textbox.h"
#include "edit/frmfind.h"
#include "edit/textsearch.h"
#include "platform/programtitle.h"

#include <QCheckBox>
#include <QLineEdit>

void ShowFindDialog(frmNotePad &document)
{
    Program &program = document.program();
    SearchState &search = program.search();
    frmFind dialog(document.host(), document.window());
    TextBox *box = document.Text1;
    dialog.Text1->setText(QString::fromLatin1(box->selectionLength() > 0 ? box->selectedBytes() : search.SearchText));
    search.SearchRestart = true;
    if (search.SearchMatchCase != 0)
        dialog.chkCase->setChecked(true);
    dialog.exec();
}

void FindNext(frmNotePad &document)
{
    if (document.program().search().SearchText.isEmpty())
        ShowFindDialog(document);
    else
        FindText(document.host());
}

void FindText(DocumentHost &host)
{
    frmNotePad *document = host.activeDocument();
    if (!document)
        return;
    Program &program = host.program();
    SearchState &search = program.search();
    TextBox *box = document->Text1;

    qint64 p = box->selectionStart();
    // Right after a find the selection starts at the found text; step past it.
    if (!search.SearchRestart && p == search.SearchCaret)
        ++p;

    const QByteArrayView text = box->characters();
    const QByteArrayView needle = search.SearchText;
    const bool matchCase = search.SearchMatchCase != 0;
    // Down looks at starts from p on; up at starts from p - 2 back, so an
    // occurrence that starts right at the caret or just before it is skipped.
    const qint64 found = search.SearchDirection == 1 ? FindForward(text, needle, p, matchCase)
                                                     : FindBackward(text, needle, p - 2, matchCase);
    if (found >= 0) {
        box->select(found, needle.size());
    } else {
        program.dialogs().showMessage({QObject::tr("Cannot find \"%1\"").arg(QString::fromLatin1(search.SearchText)),
                                       ProgramTitle(), MessageIcon::None, MessageButtons::Ok});
    }
    search.SearchCaret = box->selectionStart();
    search.SearchRestart = false;
}
