#include "app/commandline.h"
#include "app/frmmdi.h"
#include "app/frmsplash.h"
#include "documents/editorstate.h"
#include "files/filecommands.h"
#include "platform/qtdialogs.h"
#include "recovery/recoverykeeper.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// Prints what the command line asked for; true when the program should end.
bool printed(const CommandLine &commandLine)
{
    if (commandLine.action == CommandLine::Action::Run)
        return false;
    std::FILE *stream = commandLine.action == CommandLine::Action::Print ? stdout : stderr;
    std::fputs(commandLine.text.toLocal8Bit().constData(), stream);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("quillon82"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLON_VERSION));

    // --help, --version and a mistake must be answered where no display is,
    // so they are read before the application connects to one. Qt's own
    // options (-platform and the like) are left for QApplication to take.
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine early = CommandLine::parse(CommandLine::withoutToolkitOptions(rawArguments), QDir::currentPath());
    if (printed(early))
        return early.exitCode;

    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quillon82.Quillon82"));
    const CommandLine commandLine = CommandLine::parse(QCoreApplication::arguments(), QDir::currentPath());
    if (printed(commandLine))
        return commandLine.exitCode;
    // The pictures live in the static library; the linker drops them unless asked for.
    Q_INIT_RESOURCE(resources);

    Platform platform;
    platform.dialogs = std::make_unique<QtDialogs>();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    EditorState state(std::move(platform), QCoreApplication::applicationDirPath(),
                      data.isEmpty() ? QString() : data + QStringLiteral("/quillon82"));

    std::unique_ptr<frmMDI> mainWindow;
    frmSplash splash;
    QObject::connect(&splash, &frmSplash::continueRequested, [&] {
        mainWindow = std::make_unique<frmMDI>(state);
        mainWindow->MDIForm_Load();
        // After the splash has closed, so that the question about unsaved
        // work and any message about a file come up over the main window alone.
        QTimer::singleShot(0, mainWindow.get(), [&] {
            mainWindow->recovery().offerRecovery();
            if (!commandLine.files.isEmpty())
                openFiles(*mainWindow, commandLine.files);
        });
    });
    splash.show();
    return application.exec();
}
