#pragma once

#include "platform/dialogs.h"

#include <QStringList>

// The real dialogs: QMessageBox and QFileDialog.
class QtDialogs : public Dialogs {
public:
    MessageAnswer showMessage(const MessageRequest &request) override;
    FileDialogAnswer showFileDialog(const FileDialogRequest &request) override;
    NumberAnswer askNumber(const NumberRequest &request) override;

    // "desc|pattern|desc|pattern|" as Qt's name filters, "desc (pattern)".
    static QStringList nameFilters(const QString &filter);
};
