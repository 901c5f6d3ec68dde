/*
 * Sends the control's current settings to Dialogs as one request and keeps the chosen path in
 * fileName.
 */
#include "platform/commondialog.h"

CommonDialog::CommonDialog(Dialogs &dialogs)
    : m_dialogs(dialogs)
{
}

bool CommonDialog::showOpen()
{
    return show(FileDialogMode::Open);
}

bool CommonDialog::showSave()
{
    return show(FileDialogMode::Save);
}

bool CommonDialog::show(FileDialogMode mode)
{
    const FileDialogAnswer answer = m_dialogs.showFileDialog({mode, filter, fileName, defaultExt});
    // On cancel, fileName keeps its previous value.
    if (!answer)
        return false;
    fileName = *answer;
    return true;
}
