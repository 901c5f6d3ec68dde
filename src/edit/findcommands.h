#pragma once

class DocumentHost;
class frmNotePad;

// Search > Find: fills and shows the find dialog, modal to the main window,
// and returns when it closes.
void showFindDialog(frmNotePad &document);
// Search > Find Next (F3): the dialog while there is nothing to find yet,
// else one search step.
void findNext(frmNotePad &document);
// One search step on the active document with the program's search state:
// selects what it finds, or says that it cannot find it and leaves the
// selection alone.
void findText(DocumentHost &host);
