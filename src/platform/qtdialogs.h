#pragma once

#include "platform/dialogs.h"

#include <QStringList>

class QMessageBox;

// The real dialogs: QMessageBox and QFileDialog.
class QtDialogs : public Dialogs {
public:
    MessageAnswer showMessage(const MessageRequest &request) override;
    FileDialogAnswer showFileDialog(const FileDialogRequest &request) override;
    NumberAnswer askNumber(const NumberRequest &request) override;
    TextAnswer askText(const TextRequest &request) override;

    // "desc|pattern|desc|pattern|" as Qt's name filters, "desc (pattern)".
    static QStringList nameFilters(const QString &filter);
    // The least width of a box whose frame shows title whole.
    static int titleWidth(const QString &title);

private:
    static void makeRoomForTitle(QMessageBox &box);
};
