#pragma once

#include "platform/dialogs.h"

// The main window's one file dialog control. Its settings (filter, file
// name, default extension) stay from one dialog to the next, so a filter set
// by Open is what Save shows later.
class CommonDialog {
public:
    explicit CommonDialog(Dialogs &dialogs);

    QString filter;
    QString fileName;
    QString defaultExt;

    // Shows the open dialog; false when the user cancelled. fileName holds the choice.
    bool showOpen();
    // Shows the save dialog; false when the user cancelled. fileName holds the choice.
    bool showSave();

private:
    bool show(FileDialogMode mode);

    Dialogs &m_dialogs;
};
