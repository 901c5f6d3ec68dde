#include "edit/findcommands.h"

#include "documents/documenthost.h"
#include "documents/editorstate.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "edit/frmfind.h"
#include "edit/textsearch.h"
#include "platform/programtitle.h"

#include <QCheckBox>
#include <QLineEdit>

void showFindDialog(frmNotePad &document)
{
    EditorState &state = document.state();
    SearchState &search = state.search();
    frmFind dialog(document.host(), document.window());
    TextBox *box = document.Text1;
    dialog.Text1->setText(QString::fromLatin1(box->selectionLength() > 0 ? box->selectedBytes() : search.searchText));
    search.searchRestart = true;
    if (search.searchMatchCase != 0)
        dialog.chkCase->setChecked(true);
    dialog.exec();
}

void findNext(frmNotePad &document)
{
    if (document.state().search().searchText.isEmpty())
        showFindDialog(document);
    else
        findText(document.host());
}

void findText(DocumentHost &host)
{
    frmNotePad *document = host.activeDocument();
    if (!document)
        return;
    EditorState &state = host.state();
    SearchState &search = state.search();
    TextBox *box = document->Text1;

    qint64 p = box->selectionStart();
    // Right after a find the selection starts at the found text; step past it.
    if (!search.searchRestart && p == search.searchCaret)
        ++p;

    const QByteArrayView text = box->characters();
    const QByteArrayView needle = search.searchText;
    const bool matchCase = search.searchMatchCase != 0;
    // Down looks at starts from p on; up at starts from p - 2 back, so an
    // occurrence that starts right at the caret or just before it is skipped.
    const qint64 found = search.searchDirection == 1 ? findForward(text, needle, p, matchCase)
                                                     : findBackward(text, needle, p - 2, matchCase);
    if (found >= 0) {
        box->select(found, needle.size());
    } else {
        state.dialogs().showMessage({QObject::tr("Cannot find \"%1\"").arg(QString::fromLatin1(search.searchText)),
                                     programTitle(), MessageIcon::None, MessageButtons::Ok});
    }
    search.searchCaret = box->selectionStart();
    search.searchRestart = false;
}
