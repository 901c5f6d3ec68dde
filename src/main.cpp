#include "app/frmmdi.h"
#include "app/frmsplash.h"
#include "app/program.h"
#include "platform/qtdialogs.h"

#include <QApplication>

#include <memory>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);

    Platform platform;
    platform.dialogs = std::make_unique<QtDialogs>();
    Program program(std::move(platform), QCoreApplication::applicationDirPath());

    std::unique_ptr<frmMDI> mainWindow;
    frmSplash splash;
    QObject::connect(&splash, &frmSplash::continueRequested, [&] {
        mainWindow = std::make_unique<frmMDI>(program);
        mainWindow->MDIForm_Load();
    });
    splash.show();
    return application.exec();
}
