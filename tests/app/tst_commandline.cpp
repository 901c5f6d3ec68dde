/*
 * Tests the command line in three ways. CommandLine::parse is run on argument lists with a fixed
 * working directory, and withoutToolkitOptions on lists that hold Qt's own options. The built
 * editor and language server are run as processes with the display variables removed. The last
 * tests drop file URLs on a TestEditor's main window and check which documents open and which
 * messages appear. Each data function gives one row per case, and its test fetches the columns and
 * compares.
 */
#include "testeditor.h"

#include "app/commandline.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"

#include <QDropEvent>
#include <QMdiArea>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QUrl>

namespace {

// The captions of the open windows in order, for comparing after a drop.
QStringList captions(TestEditor &t)
{
    QStringList list;
    for (frmNotePad *window : t.state().documents().openWindows())
        list << window->caption();
    return list;
}

} // namespace

// `quillon82 [OPTION]... [FILE]...`, and files dropped on the main window.
class tst_CommandLine : public QObject {
    Q_OBJECT

private slots:
    void files_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("none") << QStringList{} << QStringList{};
        // Relative names are joined to /work/here, so ../up.h becomes /work/up.h; absolute names
        // are kept as they are.
        QTest::newRow("several, relative and absolute")
            << QStringList{"demo.asm", "/src/defs.inc", "../up.h"}
            << QStringList{"/work/here/demo.asm", "/src/defs.inc", "/work/up.h"};
        QTest::newRow("a name with spaces") << QStringList{"my prog.asm"} << QStringList{"/work/here/my prog.asm"};
        // After "--", names that look like options, such as -n.asm and --help, are files.
        QTest::newRow("-- before a name like an option")
            << QStringList{"a.asm", "--", "-n.asm", "--help"}
            << QStringList{"/work/here/a.asm", "/work/here/-n.asm", "/work/here/--help"};
        // A file URL is turned into a path, with %20 decoded to a space.
        QTest::newRow("a file address") << QStringList{"file:///src/my%20prog.asm"} << QStringList{"/src/my prog.asm"};
    }

    void files()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, files);
        // The program name comes first, as it does in argv; the working directory is passed in so
        // the expected paths are fixed.
        const CommandLine line = CommandLine::parse(QStringList{"quillon82"} + arguments, "/work/here");
        QCOMPARE(line.action, CommandLine::Action::Run);
        QCOMPARE(line.files, files);
    }

    void printsAndEnds_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("begins");
        QTest::newRow("--help") << QStringList{"a.asm", "--help"} << int(CommandLine::Action::Print) << 0
                                << "Usage: quillon82 [OPTION]... [FILE]...\n";
        QTest::newRow("-h") << QStringList{"-h"} << int(CommandLine::Action::Print) << 0 << "Usage: quillon82";
        QTest::newRow("--version") << QStringList{"--version"} << int(CommandLine::Action::Print) << 0 << "quillon82 ";
        // An unknown option fails with exit code 2.
        QTest::newRow("unknown option") << QStringList{"-n.asm"} << int(CommandLine::Action::Fail) << 2
                                        << "quillon82: Unknown option";
    }

    void printsAndEnds()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(int, exitCode);
        QFETCH(QString, begins);
        const CommandLine line = CommandLine::parse(QStringList{"quillon82"} + arguments, "/work");
        QCOMPARE(int(line.action), action);
        QCOMPARE(line.exitCode, exitCode);
        // When the start does not match, the whole text is printed.
        QVERIFY2(line.text.startsWith(begins), qPrintable(line.text));
        QVERIFY(line.text.endsWith('\n'));
        QVERIFY(line.files.isEmpty());
    }

    // What Qt's application object takes for itself is left to it; the rest
    // is read before it exists.
    void toolkitOptionsLeftToQt_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("kept");
        // Qt options that take a value drop the next argument too, whether written with one dash
        // or two.
        QTest::newRow("values, one dash or two")
            << QStringList{"-platform", "offscreen", "a.asm", "--style", "fusion", "-display", ":1"}
            << QStringList{"a.asm"};
        QTest::newRow("joined values and flags")
            << QStringList{"-style=fusion", "-reverse", "b.asm", "-qmljsdebugger=port:1"} << QStringList{"b.asm"};
        // Only Qt's exact names are removed: -platformx stays, and so do our own options and
        // unknown ones, for parse to judge.
        QTest::newRow("ours and unknown ones stay") << QStringList{"--bogus", "-v", "-platformx", "x.asm"}
                                                    << QStringList{"--bogus", "-v", "-platformx", "x.asm"};
        // Nothing after "--" is removed, even names that match Qt options, and the "--" itself
        // stays.
        QTest::newRow("files after --") << QStringList{"-reverse", "--", "-reverse", "-style"}
                                        << QStringList{"--", "-reverse", "-style"};
    }

    void toolkitOptionsLeftToQt()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, kept);
        QCOMPARE(CommandLine::withoutToolkitOptions(QStringList{"quillon82"} + arguments),
                 QStringList{"quillon82"} + kept);
    }

    // The programs as a user calls them, where no display is to be had.
    void answeredWithoutADisplay_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // The editor is found through the QUILLON_BINARY environment variable; the server's path
        // is built in as QUILLON_LANGSERVER.
        const QString editor = qEnvironmentVariable("QUILLON_BINARY");
        const QString server = QStringLiteral(QUILLON_LANGSERVER);
        QTest::newRow("unknown option") << editor << QStringList{"--bogus"} << 2 << ""
                                        << "quillon82: Unknown option 'bogus'.\nTry 'quillon82 --help'";
        // A Qt option before --version is passed over, so the version is still printed.
        QTest::newRow("version after a Qt option")
            << editor << QStringList{"-style", "fusion", "--version"} << 0 << "quillon82 "
            << "";
        QTest::newRow("-v") << editor << QStringList{"-v"} << 0 << "quillon82 "
                            << "";
        QTest::newRow("server -v") << server << QStringList{"-v"} << 0 << "quillon82-langserver "
                                   << "";
        QTest::newRow("server --help") << server << QStringList{"--help"} << 0 << "Usage: quillon82-langserver"
                                       << "";
        QTest::newRow("server unknown option") << server << QStringList{"--bogus"} << 2 << ""
                                               << "quillon82-langserver: unknown option --bogus";
    }

    void answeredWithoutADisplay()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With no display variables, the answers must come before any window system is needed;
        // each row expects a normal exit with its own exit code.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        // The program gets up to 60 seconds.
        QVERIFY(process.waitForFinished(60000));
        const QString printed = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QString complained = QString::fromLocal8Bit(process.readAllStandardError());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        // An empty expected string means nothing may be printed on that stream at all.
        QVERIFY2(out.isEmpty() ? printed.isEmpty() : printed.startsWith(out), qPrintable(printed));
        QVERIFY2(err.isEmpty() ? complained.isEmpty() : complained.startsWith(err), qPrintable(complained));
        // Usage text must name each of these options. Only the server's --help row prints usage
        // here.
        for (const char *option : {"--stdio", "--crash-include", "--version", "--help"}) {
            if (printed.startsWith(QLatin1String("Usage:")))
                QVERIFY2(printed.contains(QLatin1String(option)), option);
        }
    }

    void droppedFilesOpen_data()
    {
        QTest::addColumn<bool>("onText");
        QTest::newRow("on the frame") << false;
        QTest::newRow("on a document's text") << true;
    }

    void droppedFilesOpen()
    {
        QFETCH(bool, onText);
        TestEditor t;
        // gone.asm is never written, so opening it fails.
        writeFile(t.path("one.asm"), "one");
        writeFile(t.path("two words.inc"), "two");
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(t.path("one.asm")), QUrl::fromLocalFile(t.path("two words.inc")),
                      QUrl::fromLocalFile(t.path("gone.asm"))});
        // A file manager also offers the paths as text, which the text box would insert.
        data.setText(t.path("one.asm"));
        frmNotePad *first = t.activeDocument();
        // On a document, the drop goes to the text box's viewport, which is the widget that
        // receives drops.
        QWidget *target = onText ? first->Text1->viewport() : static_cast<QWidget *>(&t.mdi());
        const QPoint inside = target->rect().center();
        QDragEnterEvent enter(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // The enter event must be accepted, otherwise a real drag would never drop.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QVERIFY(drop.isAccepted());

        // QTRY_COMPARE waits for the files to open. The existing empty Untitled document comes
        // first, then the files in URL order; gone.asm does not open.
        QTRY_COMPARE(captions(t), (QStringList{"Untitled", t.path("one.asm"), t.path("two words.inc")}));
        QCOMPARE(t.dialogs().messages().size(), 1);
        // The missing file gives exactly one message, naming its path.
        QCOMPARE(t.dialogs().messages().constFirst().text, "Can't open file: " + t.path("gone.asm"));
        // The path offered as text is not inserted, even when it is dropped on the document's
        // text.
        QCOMPARE(first->Text1->bytes(), QByteArray());
    }

    void dropsOfOtherThingsAreRefused()
    {
        TestEditor t;
        QMimeData text;
        text.setText("ld a,5");
        QMimeData web;
        // Plain text and a web URL are not local files, so the main window refuses both.
        web.setUrls({QUrl("https://example.invalid/demo.asm")});
        for (QMimeData *data : {&text, &web}) {
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            // The event is marked refused first, so the check sees only what the main window
            // decides.
            enter.setAccepted(false);
            QApplication::sendEvent(&t.mdi(), &enter);
            QVERIFY(!enter.isAccepted());
        }
    }
};

QTEST_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
