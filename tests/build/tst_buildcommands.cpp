// The build commands with a fake batch that the test controls: what is
// started, where, with which argument and environment; what is copied where;
// and every way a build can fail without a program file reaching the source.

#include "buildfixture.h"

#include "build/buildcommands.h"
#include "build/buildpaths.h"
#include "documents/textbox.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

using namespace std::chrono_literals;

namespace {

// Records each call in exec/ (arguments one a line after their count, the
// working folder, QUILLON_SOURCE_DIR) and writes BASE.82p.
const QByteArray recordingBatch = "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } >> calls.txt\n"
                                  "pwd -P > cwd.txt\n"
                                  "printf '%s' \"$QUILLON_SOURCE_DIR\" > sourcedir.txt\n"
                                  "printf 'program of %s' \"$1\" > \"$1.82p\"\n";

} // namespace

class tst_BuildCommands : public QObject {
    Q_OBJECT

private slots:
    // The base is the file name up to its last dot, the copy goes into exec/ under the same name,
    // and the target is BASE.82p beside the source. For example, "a.b.asm" gives base "a.b" and
    // target "/w/a.b.82p"; ".h" gives an empty base and "/w/.82p"; and a dot in "/w.d" is ignored.
    void paths_data()
    {
        QTest::addColumn<QString>("programFolder");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("sourceCopy");
        QTest::addColumn<QString>("target");
        QTest::newRow("classic") << "/tools"
                                 << "/work/DEMO.ASM"
                                 << "DEMO"
                                 << "/tools/exec/DEMO.ASM"
                                 << "/work/DEMO.82p";
        QTest::newRow("forward slashes, drive letter") << "C:/TOOLS"
                                                       << "C:/WORK/DEMO.ASM"
                                                       << "DEMO"
                                                       << "C:/TOOLS/exec/DEMO.ASM"
                                                       << "C:/WORK/DEMO.82p";
        QTest::newRow("z80, stem keeps its case") << "/t"
                                                  << "/w/Prog.z80"
                                                  << "Prog"
                                                  << "/t/exec/Prog.z80"
                                                  << "/w/Prog.82p";
        QTest::newRow("two-letter extension") << "/t"
                                              << "/w/AB.H"
                                              << "AB"
                                              << "/t/exec/AB.H"
                                              << "/w/AB.82p";
        QTest::newRow("only the last dot") << "/t"
                                           << "/w/a.b.asm"
                                           << "a.b"
                                           << "/t/exec/a.b.asm"
                                           << "/w/a.b.82p";
        QTest::newRow("no extension") << "/t"
                                      << "/w/demo"
                                      << "demo"
                                      << "/t/exec/demo"
                                      << "/w/demo.82p";
        QTest::newRow("no base") << "/t"
                                 << "/w/.h"
                                 << ""
                                 << "/t/exec/.h"
                                 << "/w/.82p";
        QTest::newRow("dot in a folder name") << "/t"
                                              << "/w.d/demo"
                                              << "demo"
                                              << "/t/exec/demo"
                                              << "/w.d/demo.82p";
    }

    void paths()
    {
        QFETCH(QString, programFolder);
        QFETCH(QString, source);
        QFETCH(QString, base);
        QFETCH(QString, sourceCopy);
        QFETCH(QString, target);
        // inFolder takes the exec folder itself; batch and programFile are built from it.
        // programFile is BASE.82p in exec/, where the batch writes it, and the later tests find
        // that file copied to target.
        const BuildPaths paths = BuildPaths::inFolder(programFolder + "/exec", source);
        QCOMPARE(paths.base, base);
        QCOMPARE(paths.sourceCopy, sourceCopy);
        QCOMPARE(paths.target, target);
        QCOMPARE(paths.batch, programFolder + "/exec/crasm.bat");
        QCOMPARE(paths.programFile, programFolder + "/exec/" + base + ".82p");
        // sourceFolder is the target's folder, which is also the source's.
        QCOMPARE(paths.sourceFolder, QFileInfo(target).path());
    }

    // The last two rows hold spaces, quotes, a semicolon and a leading dash. The base must reach
    // the batch as exactly one argument, unchanged, and no HACKED.asm may appear.
    void saveAndCompileRunsTheBatch_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("base");
        QTest::newRow("asm") << "DEMO.ASM"
                             << "DEMO";
        QTest::newRow("z80") << "prog.z80"
                             << "prog";
        QTest::newRow("spaces, quotes and ;") << "my 'prog'; touch HACKED.asm"
                                              << "my 'prog'; touch HACKED";
        QTest::newRow("leading dash") << "-n.asm"
                                      << "-n";
    }

    void saveAndCompileRunsTheBatch()
    {
        QFETCH(QString, name);
        QFETCH(QString, base);
        BuildFixture f;
        f.installFakeBatch(recordingBatch);
        frmNotePad *document = f.open(name, " ret\n");
        QVERIFY(document);
        document->Text1->replaceSelection(" nop\n");
        // The editor's current folder is recorded, to show afterwards that the build did not
        // change it.
        const QString workingFolder = QDir::currentPath();

        compileSave(*document);

        QCOMPARE(f.t.dialogs().messages().size(), 0);
        // Saved first: the file and its copy in exec/ both hold the window's text.
        QCOMPARE(readFile(f.workPath(name)), QByteArray(" nop\n ret\n"));
        QCOMPARE(readFile(f.execPath(name)), QByteArray(" nop\n ret\n"));
        // The count 1 followed by the base shows a single argument, with any quotes, spaces and
        // semicolon kept inside it.
        QCOMPARE(readFile(f.execPath("calls.txt")), "1\n" + base.toUtf8() + "\n");
        // pwd -P prints the physical path, so it is compared with the canonical path of exec/,
        // which may differ from the temporary path through symlinks.
        QCOMPARE(QString::fromUtf8(readFile(f.execPath("cwd.txt"))).trimmed(),
                 QFileInfo(f.execPath()).canonicalFilePath());
        // QUILLON_SOURCE_DIR is the work folder exactly as given, not made canonical.
        QCOMPARE(QString::fromUtf8(readFile(f.execPath("sourcedir.txt"))), f.workPath());
        QCOMPARE(readFile(f.workPath(base + ".82p")), "program of " + base.toUtf8());
        QVERIFY(!QFile::exists(f.execPath("HACKED.asm")) && !QFile::exists(f.workPath("HACKED.asm")));
        // Only the batch runs in the build folder; the editor stays where it was.
        QCOMPARE(QDir::currentPath(), workingFolder);
    }

    void compileWithoutSaving_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes builds the file on disk") << true;
        QTest::newRow("No starts nothing") << false;
    }

    void compileWithoutSaving()
    {
        QFETCH(bool, yes);
        BuildFixture f;
        f.installFakeBatch(recordingBatch);
        frmNotePad *document = f.open("DEMO.ASM", " ret\n");
        QVERIFY(document);
        document->Text1->replaceSelection(" nop\n");

        // The answer is queued for the "No save!" question asked below.
        f.t.dialogs().answerMessage(yes ? MessageAnswer::Yes : MessageAnswer::No);
        const QString workingFolder = QDir::currentPath();
        ::compileWithoutSaving(*document);

        QCOMPARE(f.t.dialogs().messages().size(), 1);
        const MessageRequest question = f.t.dialogs().messages().constFirst();
        QCOMPARE(question.text, QStringLiteral("This will only work if you have saved at least once.  If you do not "
                                               "save before compiling, whatever the state of the file when you "
                                               "last saved will be compiled.  Continue?"));
        QCOMPARE(question.title, QStringLiteral("No save!"));
        QCOMPARE(question.icon, MessageIcon::None);
        QCOMPARE(question.buttons, MessageButtons::YesNo);
        QCOMPARE(QDir::currentPath(), workingFolder);
        // The file on disk keeps " ret\n" and the window stays changed whichever answer is given.
        QCOMPARE(readFile(f.workPath("DEMO.ASM")), QByteArray(" ret\n"));
        QVERIFY(f.t.state().documents().state(document->slot()).changed);
        if (yes) {
            // Yes builds the bytes last saved, not the window's " nop\n ret\n".
            QCOMPARE(readFile(f.execPath("DEMO.ASM")), QByteArray(" ret\n"));
            QCOMPARE(readFile(f.workPath("DEMO.82p")), QByteArray("program of DEMO"));
        } else {
            QVERIFY(!QFile::exists(f.execPath("calls.txt")));
            QVERIFY(!QFile::exists(f.execPath("DEMO.ASM")));
            QVERIFY(!QFile::exists(f.workPath("DEMO.82p")));
        }
    }

    // Each row hits one check that runs before the batch starts. Messages are compared by their
    // start, since several go on with a path. In the last row, DEMO.82p has base DEMO, so its
    // target /work/DEMO.82p is the document's own file.
    void nothingStarts_data()
    {
        QTest::addColumn<QString>("name"); // empty: an untitled document
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::newRow("never saved") << ""
                                     << ""
                                     << "This document has never been saved";
        QTest::newRow("no base name") << ".h"
                                      << ""
                                      << ".h has no name before its extension";
        QTest::newRow("no exec folder") << "DEMO.ASM"
                                        << "remove exec"
                                        << "The build folder ";
        QTest::newRow("no batch") << "DEMO.ASM"
                                  << "remove batch"
                                  << "The build batch ";
        QTest::newRow("named like the batch") << "crasm.bat"
                                              << ""
                                              << "crasm.bat has the name of one of the "
                                                 "build batch's own files";
        // Found by the random user: the build replaced the document's own file.
        QTest::newRow("named like its program file") << "DEMO.82p"
                                                     << ""
                                                     << "DEMO.82p has the name of the program file";
    }

    void nothingStarts()
    {
        QFETCH(QString, name);
        QFETCH(QString, setup);
        QFETCH(QString, message);
        BuildFixture f;
        f.installFakeBatch(recordingBatch);
        const QByteArray batch = readFile(f.execPath("crasm.bat"));
        frmNotePad *document = name.isEmpty() ? f.t.activeDocument() : f.open(name, " ret\n");
        QVERIFY(document);
        if (setup == "remove exec")
            QVERIFY(QDir(f.execPath()).removeRecursively());
        if (setup == "remove batch")
            QVERIFY(QFile::remove(f.execPath("crasm.bat")));

        // Yes answers the "No save!" question, so the second message is the reason nothing
        // started.
        f.t.dialogs().answerMessage(MessageAnswer::Yes);
        ::compileWithoutSaving(*document);

        QCOMPARE(f.t.dialogs().messages().size(), 2);
        const MessageRequest shown = f.t.dialogs().messages().at(1);
        QVERIFY2(shown.text.startsWith(message), qPrintable(shown.text));
        QCOMPARE(shown.title, QStringLiteral("Quillon 82"));
        QCOMPARE(shown.buttons, MessageButtons::Ok);
        QVERIFY(!QFile::exists(f.execPath("calls.txt")));
        // The work folder, hidden files included, holds only the document's own file, or nothing
        // for the untitled one, so nothing was copied into it.
        QCOMPARE(QDir(f.workPath()).entryList(QDir::Files | QDir::Hidden),
                 name.isEmpty() ? QStringList() : QStringList{name});
        if (setup.isEmpty())
            QCOMPARE(readFile(f.execPath("crasm.bat")), batch);
    }

    void cancelledSaveBuildsNothing()
    {
        BuildFixture f;
        f.installFakeBatch(recordingBatch);
        // The untitled document makes compileSave ask for a file. Nothing is saved, no message
        // appears and the batch never runs.
        compileSave(*f.t.activeDocument());
        QCOMPARE(f.t.dialogs().fileDialogs().size(), 1);
        QCOMPARE(f.t.dialogs().messages().size(), 0);
        QVERIFY(!QFile::exists(f.execPath("calls.txt")));
    }

    void failuresAreReported_data()
    {
        QTest::addColumn<QByteArray>("batch");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("quoted"); // how the message ends; empty: not checked
        const QByteArray twentyLines = "i=1; while [ $i -le 20 ]; do echo \"message $i\"; i=$((i+1)); done\n";
        // The last fifteen lines, in order.
        const QString lastFifteen = "\n\nmessage 6\nmessage 7\nmessage 8\nmessage 9\nmessage 10\n"
                                    "message 11\nmessage 12\nmessage 13\nmessage 14\nmessage 15\n"
                                    "message 16\nmessage 17\nmessage 18\nmessage 19\nmessage 20";
        QTest::newRow("exit status 1, a program file anyway")
            << twentyLines + "echo new > \"$1.82p\"; exit 1\n"
            << "The build of DEMO.ASM failed (exit status 1). No program file was copied." << lastFifteen;
        QTest::newRow("exit status 0, no program file")
            << twentyLines + "exit 0\n"
            << "The build batch ended without writing DEMO.82p." << lastFifteen;
        // The shell kills itself with SEGV after writing a program file, and that file must still
        // not be copied.
        QTest::newRow("killed by a signal")
            << twentyLines + "echo new > \"$1.82p\"; kill -SEGV $$\n"
            << "The build batch stopped unexpectedly while building DEMO.ASM. No program file was copied."
            << lastFifteen;
        // An interpreter that does not exist means the batch cannot start; only the message's
        // start is checked.
        QTest::newRow("cannot be run") << QByteArray("#!/nonexistent/interpreter\n") << "The build batch " << QString();

        // The cause comes first; what follows from it fills the end.
        QByteArray errors = "echo 'DEMO.ASM line 0001: cannot open include file: defs.inc' >&2\n"
                            "echo 'DEMO.ASM line 0002: warning: not an error'\n";
        QString first = "\n\nDEMO.ASM line 0001: cannot open include file: defs.inc";
        for (int line = 3; line <= 21; ++line) {
            const QString error = QStringLiteral("DEMO.ASM line %1: undefined label: L%1").arg(line, 4, 10, QChar('0'));
            errors += "echo '" + error.toUtf8() + "'\n";
            if (line <= 16)
                first += "\n" + error;
        }
        QTest::newRow("errors: the first ones, and how many")
            << errors + "echo 'Number of errors = 20'; exit 1\n"
            << "The build of DEMO.ASM failed (exit status 1). No program file was copied."
            << first + "\n\n20 errors in all; the first 15 are above, the Build pane lists every one.";
        // An error in the "file:line:" form counts as well; the "start" line does not appear. With
        // one error, the message says so without the Build pane note.
        QTest::newRow("errors: one") << QByteArray("echo 'start'\necho 'DEMO.ASM:7: no such thing'\n"
                                                   "echo 'Number of errors = 1'; exit 1\n")
                                     << "The build of DEMO.ASM failed (exit status 1). No program file was copied."
                                     << "\n\nDEMO.ASM:7: no such thing\n\n1 error in all.";
    }

    void failuresAreReported()
    {
        QFETCH(QByteArray, batch);
        QFETCH(QString, message);
        QFETCH(QString, quoted);
        BuildFixture f;
        f.installFakeBatch(batch);
        frmNotePad *document = f.open("DEMO.ASM", " ret\n");
        QVERIFY(document);
        // Left by an earlier build: must not pass for this one's.
        writeFile(f.execPath("DEMO.82p"), "stale");
        writeFile(f.workPath("DEMO.82p"), "earlier");

        compileSave(*document);

        QCOMPARE(f.t.dialogs().messages().size(), 1);
        const MessageRequest shown = f.t.dialogs().messages().constFirst();
        QVERIFY2(shown.text.startsWith(message), qPrintable(shown.text));
        QCOMPARE(shown.icon, MessageIcon::Exclamation);
        if (!quoted.isEmpty())
            QCOMPARE(shown.text, message + quoted);
        QCOMPARE(readFile(f.workPath("DEMO.82p")), QByteArray("earlier"));
    }

    void copyFailuresAreReported()
    {
        BuildFixture f;
        f.installFakeBatch(recordingBatch);
        frmNotePad *document = f.open("DEMO.ASM", " ret\n");
        QVERIFY(document);
        // A folder at the target's path makes the copy fail. The message starts with the path and
        // gives a reason on the next line.
        QVERIFY(QDir().mkpath(f.workPath("DEMO.82p")));

        compileSave(*document);

        QCOMPARE(f.t.dialogs().messages().size(), 1);
        const QString text = f.t.dialogs().messages().constFirst().text;
        QVERIFY2(text.startsWith("Can't write file: " + f.workPath("DEMO.82p") + "\n"), qPrintable(text));
        QVERIFY2(text.section('\n', 1).size() > 0, qPrintable(text));
    }

    void aBatchThatNeverEndsIsStoppedAtTheBound()
    {
        BuildFixture f;
        // The shell's children must end with it: each sleep is one.
        f.installFakeBatch("echo $$ > pid.txt\necho working\n"
                           "while :; do sleep 1; done\n");
        frmNotePad *document = f.open("DEMO.ASM", " ret\n");
        QVERIFY(document);
        // The caret goes to the start, so the text typed during the wait lands before " ret".
        document->Text1->select(0, 0);

        bool typedDuringTheWait = false;
        // This fires while compileSave is still waiting, which shows that events, and so typing,
        // are handled during a build.
        QTimer::singleShot(300, document, [&] {
            QTest::keyClicks(document->Text1, "typed");
            typedDuringTheWait = true;
        });
        QElapsedTimer clock;
        clock.start();
        BuildSettings settings;
        // With a bound of 1.5 seconds, the message names "1.5 seconds" and quotes the one line of
        // output.
        settings.waitBound = 1500ms;
        compileSave(*document, settings);
        const qint64 elapsed = clock.elapsed();

        QVERIFY(typedDuringTheWait);
        QCOMPARE(document->Text1->bytes(), QByteArray("typed ret\n"));
        // The wait lasts at least the bound and ends well before ten seconds.
        QVERIFY2(elapsed >= 1500 && elapsed < 10000, qPrintable(QString::number(elapsed)));
        QCOMPARE(f.t.dialogs().messages().size(), 1);
        QCOMPARE(f.t.dialogs().messages().constFirst().text,
                 QStringLiteral("The build of DEMO.ASM did not finish within 1.5 seconds, so it was stopped. "
                                "No program file was copied.\n\nworking"));
        QVERIFY(!QFile::exists(f.workPath("DEMO.82p")));
        // The batch and everything it started are gone.
        const pid_t batch = pid_t(readFile(f.execPath("pid.txt")).trimmed().toInt());
        QVERIFY(batch > 0);
        QTRY_VERIFY_WITH_TIMEOUT(::kill(-batch, 0) != 0 && errno == ESRCH, 5000);
    }

    void duringTheWait()
    {
        BuildFixture f;
        f.installFakeBatch("echo run >> calls.txt\nsleep 1\nprintf 'program of %s' \"$1\" > \"$1.82p\"\n");
        frmNotePad *first = f.open("FIRST.ASM", " ret\n");
        frmNotePad *second = f.open("SECOND.ASM", " nop\n");
        QVERIFY(first && second);

        // A second build is refused while one runs; closing the window that
        // is building does not stop its program file reaching its source.
        QTimer::singleShot(200, second, [&] { compileSave(*second); });
        QTimer::singleShot(400, second, [&] { first->closeAnswered(); });
        // QPointer becomes null once the window is deleted, which may happen after compileSave
        // returns, hence QTRY_VERIFY below.
        QPointer<frmNotePad> watched(first);
        compileSave(*first);

        QCOMPARE(f.t.dialogs().messages().size(), 1);
        QCOMPARE(f.t.dialogs().messages().constFirst().text,
                 QStringLiteral("A build is still running. Wait for it to end, then compile again."));
        // A single "run" line shows that the refused build never started the batch.
        QCOMPARE(readFile(f.execPath("calls.txt")), QByteArray("run\n"));
        QCOMPARE(readFile(f.workPath("FIRST.82p")), QByteArray("program of FIRST"));
        QVERIFY(!QFile::exists(f.workPath("SECOND.82p")));
        QTRY_VERIFY(!watched);

        // Once it has ended, the next build runs.
        compileSave(*second);
        QCOMPARE(f.t.dialogs().messages().size(), 1);
        QCOMPARE(readFile(f.workPath("SECOND.82p")), QByteArray("program of SECOND"));
    }
};

QTEST_MAIN(tst_BuildCommands)
#include "tst_buildcommands.moc"
