#pragma once

#include "platform/dialogs.h"

// The main window's one file dialog control. Its settings (filter, file
// name, default extension) stay from one dialog to the next, so a filter set
// by Open is what Save shows later.
class CommonDialog {
public:
    explicit CommonDialog(Dialogs &dialogs);

    QString Filter;
    QString FileName;
    QString DefaultExt;

    // Shows the open dialog; false when the user cancelled. FileName holds the choice.
    bool ShowOpen();
    // Shows the save dialog; false when the user cancelled. FileName holds the choice.
    bool ShowSave();

private:
    bool show(FileDialogMode mode);

    Dialogs &m_dialogs;
};
