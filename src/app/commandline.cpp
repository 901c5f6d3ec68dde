/*
 * Turns the program's argument list into a CommandLine. withoutToolkitOptions first drops the
 * options Qt's application object would consume, so parse can be given the same list before that
 * object exists. parse reads -h/--help and -v/--version with QCommandLineParser and makes every
 * other argument an absolute, cleaned file path. A parse error becomes Fail with status 2 and a
 * message; help is checked before version, and either one returns before any file is collected.
 */
#include "app/commandline.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QUrl>

namespace {

// Printed verbatim for -h/--help; parse registers its options with empty descriptions, so this
// text is the only place they are described.
const char *const Usage = R"(Usage: quillon82 [OPTION]... [FILE]...
Edit the Z80 assembly sources of TI-82 programs and build them with F2.

Each FILE opens in a document window of its own once the main window is up.

  -h, --help     print this help and exit
  -v, --version  print the version and exit
  --             every argument after this is a FILE, even one that starts
                 with a dash
)";

// What QGuiApplication, QApplication and the X11 platform read and remove
// from the command line: options with a value (the next argument, or after
// a '='), and flags.
const char *const ToolkitOptionsWithValue[] = {"platform",        "platformpluginpath",
                                               "platformtheme",   "plugin",
                                               "qwindowgeometry", "qwindowicon",
                                               "qwindowtitle",    "session",
                                               "display",         "geometry",
                                               "style",           "stylesheet",
                                               "title",           "name",
                                               "visual",          "qmljsdebugger",
                                               "dialogs",         "fontengine"};
// Flags take no value, so the argument after one is examined on its own.
const char *const ToolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};

// Exact, case-sensitive match against each entry; N comes from the array itself, so both tables
// work without a separate count.
template <size_t N>
bool isOneOf(const QString &name, const char *const (&names)[N])
{
    for (const char *known : names) {
        if (name == QLatin1String(known))
            return true;
    }
    return false;
}

} // namespace

// Example: [prog, -style, fusion, a.asm] gives [prog, a.asm]; [prog, --style=fusion, -x] gives
// [prog, -x], leaving -x for parse to reject.
QStringList CommandLine::withoutToolkitOptions(const QStringList &arguments)
{
    // The program's name is always kept; on an empty list mid gives an empty list and the loop
    // does not run.
    QStringList kept = arguments.mid(0, 1);
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // The first "--" ends the scan: it and everything after it are kept unchanged, so parse
        // still treats them as files.
        if (argument == QLatin1String("--")) {
            kept << arguments.mid(i);
            break;
        }
        QString name = argument;
        if (name.startsWith(QLatin1String("--")))
            name.remove(0, 2);
        else if (name.startsWith(QLatin1Char('-')))
            name.remove(0, 1);
        else {
            // No leading dash: a file name, kept as given.
            kept << argument;
            continue;
        }
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        // equals > 0 keeps "-=x" from being split into an empty option name.
        if (equals > 0 && isOneOf(name.left(equals), ToolkitOptionsWithValue))
            continue;
        if (isOneOf(name, ToolkitFlags))
            continue;
        if (isOneOf(name, ToolkitOptionsWithValue)) {
            // The value is the next argument; when the option is last, i passes the end and the
            // loop simply stops.
            ++i; // its value
            continue;
        }
        // Unknown options stay, for parse to accept or reject.
        kept << argument;
    }
    return kept;
}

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
    // An unknown option such as -x fails here, and the message names it through errorText.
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
    // Relative names are resolved against workingFolder rather than the process's current
    // directory.
    const QDir base(workingFolder);
    for (const QString &argument : parser.positionalArguments()) {
        const QString path = argument.startsWith(QLatin1String("file://")) ? QUrl(argument).toLocalFile() : argument;
        // absoluteFilePath leaves an absolute path unchanged; cleanPath then removes "." and ".."
        // parts, so "sub/../a.asm" under /home/u gives /home/u/a.asm.
        result.files << QDir::cleanPath(base.absoluteFilePath(path));
    }
    return result;
}
