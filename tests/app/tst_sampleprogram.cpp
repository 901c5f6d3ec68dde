// Help > Sample Program, and the sample itself: it opens from the user's own
// copy, where F2 can write beside it, and the language engine finds nothing
// to say about it.

#include "testeditor.h"

#include "app/frmmdi.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "files/samplefiles.h"
#include "lang/analysis.h"

#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QTest>

namespace {

// The source tree's sample folder, set at build time through QUILLON_SAMPLES_DIR. Every test here
// reads expected bytes from it or copies from it into a temporary folder, and none of them writes
// into it.
const QString Samples = QStringLiteral(QUILLON_SAMPLES_DIR);

// Gives the file's bytes, or the text "(unreadable)" when it cannot be opened. A comparison
// against a file that is missing then fails and prints a visible value, instead of quietly
// matching an empty file.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// A program folder as the build makes it: the sample in samples/ beside it.
void installSamples(const QString &folder)
{
    // On failure QVERIFY returns from this helper only, so the test records the failure but its
    // caller goes on running.
    QVERIFY(QDir().mkpath(folder));
    // The include is copied along with the program, because opensTheUsersCopy expects sample.inc
    // to reach the user's copy too.
    for (const char *name : {"checker.asm", "sample.inc"})
        QVERIFY(QFile::copy(Samples + '/' + name, folder + '/' + name));
}

// Walks the menu bar by its visible texts, ampersands included. A renamed menu or item therefore
// reaches the QFAIL below instead of silently doing nothing.
void chooseSampleProgram(TestEditor &t)
{
    for (QAction *top : t.mdi().menuBar()->actions()) {
        if (top->text() != QLatin1String("&Help"))
            continue;
        for (QAction *item : top->menu()->actions()) {
            if (item->text() == QLatin1String("&Sample Program")) {
                // Triggering the action runs the item as a click would, without the menu ever
                // being shown.
                item->trigger();
                return;
            }
        }
    }
    QFAIL("no Help > Sample Program in the menu bar");
}

} // namespace

class tst_SampleProgram : public QObject {
    Q_OBJECT

private slots:
    // Runs the language engine over the shipped sample with the sample's own path and the shipped
    // CrASH include, and expects no diagnostics at all.
    void sampleHasNothingToSay()
    {
        const QByteArray text = contentsOf(Samples + "/checker.asm");
        z80lang::AnalysisOptions options;
        options.documentPath = (Samples + "/checker.asm").toStdString();
        options.shippedIncludes = {QUILLON_CRASH_INC};
        const z80lang::Analysis analysis(std::string_view(text.constData(), size_t(text.size())), options);
        QStringList said;
        for (const z80lang::Diagnostic &d : analysis.diagnostics())
            said << QString::fromStdString(d.message);
        // Collecting the messages as strings and comparing them with an empty list makes a failure
        // print every message that was said, not just a count.
        QCOMPARE(said, QStringList());
    }

    // Each row makes only the samples folder and the program folder under a fresh root, so what is
    // found depends only on where the samples sit relative to the program. The three rows are
    // samples/ directly inside the program folder, share/quillon82/samples reached from usr/bin,
    // and a folder in neither place, which gives an empty result.
    void foundBesideTheProgramOrWhereInstalled_data()
    {
        QTest::addColumn<QString>("samples");  // where the sample goes, in a fresh folder
        QTest::addColumn<QString>("program");  // the program's folder there
        QTest::addColumn<QString>("expected"); // the folder found; empty: none
        QTest::newRow("build folder") << "build/samples"
                                      << "build"
                                      << "build/samples";
        QTest::newRow("installed") << "usr/share/quillon82/samples"
                                   << "usr/bin"
                                   << "usr/share/quillon82/samples";
        QTest::newRow("not there") << "elsewhere/samples"
                                   << "usr/bin"
                                   << "";
    }

    void foundBesideTheProgramOrWhereInstalled()
    {
        QFETCH(QString, samples);
        QFETCH(QString, program);
        QFETCH(QString, expected);
        QTemporaryDir root;
        installSamples(root.filePath(samples));
        QVERIFY(QDir().mkpath(root.filePath(program)));
        // Expected paths are made absolute under the same temporary root, and an empty expected
        // value means no folder was found.
        QCOMPARE(sampleFolder(root.filePath(program)), expected.isEmpty() ? QString() : root.filePath(expected));
    }

    // Opened twice with the user's changes in between: the copy is the
    // user's, never replaced, and a file missing from it comes back.
    void opensTheUsersCopy()
    {
        QTemporaryDir root;
        installSamples(root.filePath("bin/samples"));
        TestEditor::Options options;
        // The program folder already holds bin/samples, but nothing exists under the user folder
        // yet. The first choice must therefore create data/quillon82/samples and copy into it.
        options.programFolder = root.filePath("bin");
        options.userFolder = root.filePath("data/quillon82");
        TestEditor t(options);
        const QString copy = root.filePath("data/quillon82/samples/checker.asm");

        chooseSampleProgram(t);
        // The caption is the full path of the user's copy, not of the shipped file, so the
        // document opened is the copy.
        QCOMPARE(t.activeDocument()->caption(), copy);
        QCOMPARE(t.activeDocument()->Text1->bytes(), contentsOf(Samples + "/checker.asm"));
        QCOMPARE(contentsOf(copy), contentsOf(Samples + "/checker.asm"));
        QCOMPARE(contentsOf(root.filePath("data/quillon82/samples/sample.inc")), contentsOf(Samples + "/sample.inc"));
        QVERIFY(t.dialogs().messages().isEmpty());

        // The window is closed before the files change, so the second choice has to read them from
        // disk again rather than reuse an open document.
        t.activeDocument()->closeAnswered();
        // Deleting sample.inc and rewriting checker.asm changes the copy between the two choices.
        QFile::remove(root.filePath("data/quillon82/samples/sample.inc"));
        QFile changed(copy);
        QVERIFY(changed.open(QIODevice::WriteOnly));
        changed.write("; mine\n");
        changed.close();

        chooseSampleProgram(t);
        QCOMPARE(t.activeDocument()->caption(), copy);
        // Both the window and the file hold the seven bytes written above, so the shipped sample
        // did not overwrite the changed copy.
        QCOMPARE(t.activeDocument()->Text1->bytes(), QByteArray("; mine\n"));
        QCOMPARE(contentsOf(copy), QByteArray("; mine\n"));
        // Choosing again while the sample is open must not add a window; the count taken here is
        // compared after the choice.
        const int windows = t.state().documents().openWindows().size();
        chooseSampleProgram(t); // shown in the window that has it
        QCOMPARE(t.state().documents().openWindows().size(), windows);
        // The include deleted earlier is back, with the shipped contents.
        QCOMPARE(contentsOf(root.filePath("data/quillon82/samples/sample.inc")), contentsOf(Samples + "/sample.inc"));
        QVERIFY(t.dialogs().messages().isEmpty());
    }

    // In the first row bin/samples is never made, so the sample is not installed. In the second
    // row the samples exist, but a file at data stops the copy's folder from being made. Only the
    // message's start is compared, because the second message goes on with the path.
    void saysWhatStopsIt_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("message");
        QTest::newRow("not installed") << false << "The sample program is not installed.";
        QTest::newRow("no room for the copy") << true << "Can't make the folder ";
    }

    void saysWhatStopsIt()
    {
        QFETCH(bool, installed);
        QFETCH(QString, message);
        QTemporaryDir root;
        if (installed)
            installSamples(root.filePath("bin/samples"));
        // The bin folder is made in both rows, since the first row skips installSamples, which
        // would otherwise create it.
        QVERIFY(QDir().mkpath(root.filePath("bin")));
        // A file where the data folder should be: no folder can be made in it.
        QFile blocker(root.filePath("data"));
        // An empty file named data makes any mkpath below data/quillon82 fail, in both rows.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        TestEditor::Options options;
        options.programFolder = root.filePath("bin");
        options.userFolder = root.filePath("data/quillon82");
        TestEditor t(options);
        // The whole list of windows is compared afterwards, so neither an added window nor a
        // closed one passes.
        const QList<frmNotePad *> before = t.state().documents().openWindows();

        chooseSampleProgram(t);
        QCOMPARE(t.dialogs().messages().size(), 1);
        // QVERIFY2 prints the actual text when the start does not match.
        QVERIFY2(t.dialogs().messages().constFirst().text.startsWith(message),
                 qPrintable(t.dialogs().messages().constFirst().text));
        QCOMPARE(t.state().documents().openWindows(), before);
    }
};

QTEST_MAIN(tst_SampleProgram)
#include "tst_sampleprogram.moc"
