#include "app/frmmdi.h"
#include "app/frmsplash.h"
#include "documents/program.h"
#include "platform/qtdialogs.h"

#include <QApplication>

#include <memory>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // The pictures live in the static library; the linker drops them unless asked for.
    Q_INIT_RESOURCE(resources);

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
