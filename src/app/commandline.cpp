#include "app/commandline.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QUrl>

namespace {

const char *const Usage = R"(Usage: quillon82 [OPTION]... [FILE]...
Edit the Z80 assembly sources of TI-82 programs and build them with F2.

Each FILE opens in a document window of its own once the main window is up.

  -h, --help     print this help and exit
  -v, --version  print the version and exit
  --             every argument after this is a FILE, even one that starts
                 with a dash
)";

} // namespace

QString CommandLine::versionText()
{
    return QStringLiteral("quillon82 %1\n").arg(QCoreApplication::applicationVersion());
}

CommandLine CommandLine::parse(const QStringList &arguments, const QString &workingFolder)
{
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("files"), QString(), QStringLiteral("[FILE]..."));

    CommandLine result;
    if (!parser.parse(arguments)) {
        result.action = Action::Fail;
        result.exitCode = 2;
        result.text =
            QStringLiteral("quillon82: %1\nTry 'quillon82 --help' for more information.\n").arg(parser.errorText());
        return result;
    }
    if (parser.isSet(help)) {
        result.action = Action::Print;
        result.text = QString::fromUtf8(Usage);
        return result;
    }
    if (parser.isSet(version)) {
        result.action = Action::Print;
        result.text = versionText();
        return result;
    }
    const QDir base(workingFolder);
    for (const QString &argument : parser.positionalArguments()) {
        const QString path = argument.startsWith(QLatin1String("file://")) ? QUrl(argument).toLocalFile() : argument;
        result.files << QDir::cleanPath(base.absoluteFilePath(path));
    }
    return result;
}
