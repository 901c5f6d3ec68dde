#include "platform/commondialog.h"

CommonDialog::CommonDialog(Dialogs &dialogs)
    : m_dialogs(dialogs)
{
}

bool CommonDialog::ShowOpen()
{
    return show(FileDialogMode::Open);
}

bool CommonDialog::ShowSave()
{
    return show(FileDialogMode::Save);
}

bool CommonDialog::show(FileDialogMode mode)
{
    const FileDialogAnswer answer = m_dialogs.showFileDialog({mode, Filter, FileName, DefaultExt});
    if (!answer)
        return false;
    FileName = *answer;
    return true;
}
