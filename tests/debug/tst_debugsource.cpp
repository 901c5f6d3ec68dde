// The debugger against a source that moved on since the build: breakpoints
// kept per file when their document closes, the mark and the breakpoints
// mapped through the build's lines after an edit, and breakpoints on lines
// that hold no code shown hollow and named.

#include "debugfixture.h"

#include "app/frmmdi.h"
#include "debug/breakpointbook.h"
#include "files/filecommands.h"

#include <QFileInfo>
#include <QMdiSubWindow>
#include <QPushButton>

namespace {

// Waits that include a build and the start of a run get 30 seconds; waits inside a run use shorter
// limits.
constexpr int BuildTimeout = 30000;

const QByteArray editedProgram = "#include \"crash82.inc\"\n"
                                 "\t.db \"edit\",0\n"
                                 "; a comment\n"
                                 "\tld a,1 ; first stop\n"
                                 "\tld b,2\n"
                                 "\tld c,3\n"
                                 "\tret\n";

QString stoppedAt(const QString &file, qint64 lineFromZero, const QString &more = {})
{
    return QStringLiteral("TI-82 - stopped at %1 line %2%3").arg(file).arg(lineFromZero + 1).arg(more);
}

} // namespace

class tst_DebugSource : public QObject {
    Q_OBJECT

private slots:
    // Both rows close the include before the run. The second also opens it again and closes it
    // again, so the breakpoint must survive a round trip through the editor.
    void aClosedDocumentKeepsItsBreakpoints_data()
    {
        QTest::addColumn<bool>("reopenFirst");
        QTest::newRow("closed while the program runs") << false;
        QTest::newRow("closed and opened again before the run") << true;
    }

    void aClosedDocumentKeepsItsBreakpoints()
    {
        QFETCH(bool, reopenFirst);
        DebugFixture f;
        f.installBatch();
        const QByteArray util = "; util\ntwice:\tadd a,a\n\tret\n";
        const QByteArray program = "#include \"crash82.inc\"\n\t.db \"main\",0\n\tld a,3\n\tcall twice\n"
                                   "\tret\n#include \"util.asm\"\n";
        frmNotePad *include = f.open(QStringLiteral("util.asm"), util);
        frmNotePad *document = f.open(QStringLiteral("main.asm"), program);
        QVERIFY(include && document);
        const QString utilPath = f.t.path(QStringLiteral("work/util.asm"));
        f.session().toggleBreakpointAt(*include, 1);
        include->subWindow()->close();
        QTRY_VERIFY(!windowOfFile(f.t.mdi(), utilPath));
        const QString file = QFileInfo(utilPath).canonicalFilePath();
        QCOMPARE(f.session().breakpoints().breakpoints(file).size(), 1);
        QCOMPARE(f.session().breakpoints().breakpoints(file).first().line, 2);
        if (reopenFirst) {
            include = loadDocument(f.t.mdi(), utilPath);
            QVERIFY(include);
            QCOMPARE(include->Text1->breakpointLines(), QList<qint64>{1});
            include->subWindow()->close();
            QTRY_VERIFY(!windowOfFile(f.t.mdi(), utilPath));
        }

        f.session().run(*document);
        // The breakpoint in the closed include must still stop the run. Only the book kept it,
        // since no editor held the file.
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), stoppedAt(QStringLiteral("util.asm"), 1), BuildTimeout);
        // The stop opened the include again: its breakpoint shows there.
        frmNotePad *shown = windowOfFile(f.t.mdi(), utilPath);
        QVERIFY(shown);
        QCOMPARE(shown->Text1->breakpointLines(), QList<qint64>{1});
        QVERIFY(shown->Text1->breakpointHasCode(1));
        QCOMPARE(shown->Text1->currentLine(), 1);
        // The stop must not have raised a message box, for example about a file it could not find.
        QVERIFY2(f.t.dialogs().messages().isEmpty(), qPrintable(f.t.dialogs().messages().value(0).text));
    }

    void aStopAfterAnEditMarksTheLineThatHoldsItNow_data()
    {
        QTest::addColumn<QByteArray>("removed");
        QTest::addColumn<QByteArray>("inserted");
        QTest::addColumn<QByteArray>("before"); // where the edit goes: the text it comes before
        QTest::addColumn<int>("shift");
        QTest::newRow("a line inserted above") << QByteArray() << QByteArray("; new\n") << QByteArray("#include") << 1;
        QTest::newRow("two lines inserted above")
            << QByteArray() << QByteArray("; one\n; two\n") << QByteArray("; a comment") << 2;
        QTest::newRow("a line taken away above")
            << QByteArray("; a comment\n") << QByteArray() << QByteArray("; a comment") << -1;
        QTest::newRow("a line inserted below") << QByteArray() << QByteArray("; end\n") << QByteArray("\tret") << 0;
    }

    void aStopAfterAnEditMarksTheLineThatHoldsItNow()
    {
        QFETCH(QByteArray, removed);
        QFETCH(QByteArray, inserted);
        QFETCH(QByteArray, before);
        QFETCH(int, shift);
        DebugFixture f;
        f.installBatch();
        frmNotePad *document = f.open(QStringLiteral("edit.asm"), editedProgram);
        QVERIFY(document);
        const qint64 first = lineOf(editedProgram, "first stop");
        f.session().toggleBreakpointAt(*document, first);
        f.session().run(*document);
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), stoppedAt(QStringLiteral("edit.asm"), first), BuildTimeout);

        // The edit's offset is taken in the text as built. For "a line taken away above", it
        // starts at "; a comment" and removes its 12 bytes, putting nothing in their place.
        TextBox::Edit edit;
        edit.start = editedProgram.indexOf(before);
        edit.length = removed.size();
        edit.text = inserted;
        document->Text1->applyEdits({edit});
        // Still on its line as the text reads now.
        QCOMPARE(document->Text1->currentLine(), first + shift);

        const QString changed = QStringLiteral(" (the source changed since this build)");
        // Stepping after the edit still follows the build. The title now carries the note that the
        // source changed.
        f.session().stepOver();
        const qint64 next = lineOf(editedProgram, "ld b,2") + shift;
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), stoppedAt(QStringLiteral("edit.asm"), next, changed), 5000);
        QCOMPARE(document->Text1->currentLine(), next);

        // A breakpoint set now goes to the line of the build that holds its text.
        const qint64 last = lineOf(editedProgram, "ld c,3") + shift;
        f.session().toggleBreakpointAt(*document, last);
        QVERIFY(document->Text1->breakpointHasCode(last));
        if (shift > 0) {
            // A line added since the build has no code in the program.
            f.session().toggleBreakpointAt(*document, 0);
            QVERIFY(!document->Text1->breakpointHasCode(0));
        }
        // Continue, not F5: F5 builds the text as it is now.
        f.session().window()->continueButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(f.title(), stoppedAt(QStringLiteral("edit.asm"), last, changed), 5000);
        QCOMPARE(document->Text1->currentLine(), last);
    }

    void aBreakpointWithoutCodeIsHollow_data()
    {
        // Each row names text that lineOf finds in the program below. Only the instruction
        // produces bytes.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("hasCode");
        QTest::newRow("a comment") << QByteArray("; a comment") << false;
        QTest::newRow(".equ") << QByteArray("Five\t.equ") << false;
        QTest::newRow("#include") << QByteArray("#include") << false;
        QTest::newRow("a blank line") << QByteArray("\n\n") << false;
        QTest::newRow("an instruction") << QByteArray("ld b,2") << true;
    }

    void aBreakpointWithoutCodeIsHollow()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, hasCode);
        DebugFixture f;
        f.installBatch();
        const QByteArray program = "#include \"crash82.inc\"\n"
                                   "\t.db \"hollow\",0\n"
                                   "; a comment\n"
                                   "Five\t.equ 5\n"
                                   "\n"
                                   "\tld a,Five\n"
                                   "\tld b,2\n"
                                   "\tret\n";
        frmNotePad *document = f.open(QStringLiteral("hollow.asm"), program);
        QVERIFY(document);
        // The match of "\n\n" begins on the .equ line, so one is added to reach the blank line
        // itself.
        const qint64 at = lineOf(program, line) + (line == "\n\n" ? 1 : 0);
        f.session().toggleBreakpointAt(*document, at);
        QVERIFY(document->Text1->breakpointHasCode(at)); // nothing known before a build
        f.session().run(*document);
        // A breakpoint on a line with no code can never be hit. The program runs to its end, and
        // the title names that line counted from one.
        if (hasCode) {
            QTRY_COMPARE_WITH_TIMEOUT(f.title(), stoppedAt(QStringLiteral("hollow.asm"), at), BuildTimeout);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(
                f.title(),
                QStringLiteral("TI-82 - ended (the breakpoint on hollow.asm line %1 has no code)").arg(at + 1),
                BuildTimeout);
        }
        // The build keeps the breakpoint, and then marks it with or without code according to the
        // row.
        QVERIFY(document->Text1->hasBreakpoint(at));
        QCOMPARE(document->Text1->breakpointHasCode(at), hasCode);
    }
};

QTEST_MAIN(tst_DebugSource)
#include "tst_debugsource.moc"
