/*
 * Checks that the text box keeps a file's bytes exactly and counts positions in bytes, with CR and
 * LF as separate positions, and that select(start, length) followed by replaceSelection edits
 * those bytes. It also checks that loading is neither an undo step nor a modification, and that
 * loading and editing emit changed. Enter must write the file's own line end. Breakpoint and
 * current-line marks must follow their lines through edits, with the debug margin showing only
 * while a mark is set.
 */
#include "documents/textbox.h"

#include <QSignalSpy>
#include <QTest>

class tst_TextBox : public QObject {
    Q_OBJECT

private slots:
    void bytesSurviveLoading_data()
    {
        QTest::addColumn<QByteArray>("data");
        // All 256 byte values, including ones that are not valid text, so any decoding on load
        // would show as a mismatch.
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all.append(char(i));
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("no final line end") << QByteArray("ld a,5");
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n");
        QTest::newRow("lone LF") << QByteArray("a\nb\n");
        QTest::newRow("lone CR") << QByteArray("a\rb\r");
        QTest::newRow("mixed") << QByteArray("a\r\nb\nc\rd\n\re");
        // The explicit size 6 keeps the NULs; without it the array would end at the first one.
        QTest::newRow("NUL bytes") << QByteArray("a\0b\0\0c", 6);
        QTest::newRow("all 256 byte values") << all;
    }

    void bytesSurviveLoading()
    {
        QFETCH(QByteArray, data);
        TextBox box;
        box.loadBytes(data);
        QCOMPARE(box.bytes(), data);
        QCOMPARE(box.textLength(), qint64(data.size()));
        box.select(0, box.textLength());
        QCOMPARE(box.selectedBytes(), data);
    }

    void replacingKeepsBytes()
    {
        TextBox box;
        box.loadBytes("xy");
        // A zero-length selection at 1 is a caret between x and y; after the 4-byte insert it sits
        // at 1 + 4 = 5, still empty.
        box.select(1, 0);
        const QByteArray inserted("\0\r\xff\n", 4);
        box.replaceSelection(inserted);
        QCOMPARE(box.bytes(), QByteArray("x") + inserted + "y");
        QCOMPARE(box.selectionStart(), qint64(5));
        QCOMPARE(box.selectionLength(), qint64(0));
    }

    void crAndLfAreSeparatePositions()
    {
        TextBox box;
        box.loadBytes("ab\r\ncd");
        box.select(1, 3);
        QCOMPARE(box.selectedBytes(), QByteArray("b\r\n"));
        QCOMPARE(box.selectionLength(), qint64(3));
        // The selection may start between CR and LF.
        box.select(3, 0);
        QCOMPARE(box.selectionStart(), qint64(3));
        box.select(3, 1);
        QCOMPARE(box.selectedBytes(), QByteArray("\n"));
        // Offset 2 is the CR alone; deleting it leaves the LF as the line end.
        box.select(2, 1);
        box.replaceSelection({});
        QCOMPARE(box.bytes(), QByteArray("ab\ncd"));
    }

    void loadingIsNotAnEditToUndo()
    {
        TextBox box;
        box.loadBytes("first");
        QVERIFY(!box.isUndoAvailable());
        QVERIFY(!box.isModified());
    }

    void everyChangeIsSignalled()
    {
        TextBox box;
        // Only counts are checked, not how many emissions one change makes.
        QSignalSpy changed(&box, &TextBox::changed);
        box.loadBytes("abc");
        QVERIFY(changed.count() > 0);
        changed.clear();
        box.select(0, 1);
        box.replaceSelection("z");
        QVERIFY(changed.count() > 0);
    }

    void enterKeepsTheFilesLineEnds_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("expected");
        // An empty document gets CR LF; otherwise Enter copies the ending the loaded file uses.
        QTest::newRow("new document") << QByteArray() << QByteArray("\r\n");
        QTest::newRow("CR LF file") << QByteArray("a\r\n") << QByteArray("a\r\n\r\n");
        QTest::newRow("LF file") << QByteArray("a\n") << QByteArray("a\n\n");
    }

    void enterKeepsTheFilesLineEnds()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, expected);
        TextBox box;
        box.loadBytes(file);
        box.select(box.textLength(), 0);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTest::keyClick(&box, Qt::Key_Return);
        QCOMPARE(box.bytes(), expected);
    }

    void debugMarksMoveWithTheirLines_data()
    {
        QTest::addColumn<QByteArray>("inserted");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<QList<qint64>>("breakpoints");
        QTest::addColumn<qint64>("current");
        QTest::newRow("two lines above") << QByteArray("x\r\ny\r\n") << qint64(0) << QList<qint64>{3, 5} << qint64(6);
        QTest::newRow("between the marks") << QByteArray("x\n") << qint64(8) << QList<qint64>{1, 4} << qint64(5);
        QTest::newRow("below them all") << QByteArray("\r\n\r\n") << qint64(17) << QList<qint64>{1, 3} << qint64(4);
        QTest::newRow("in a marked line") << QByteArray("zz") << qint64(5) << QList<qint64>{1, 3} << qint64(4);
    }

    void debugMarksMoveWithTheirLines()
    {
        QFETCH(QByteArray, inserted);
        QFETCH(qint64, at);
        QFETCH(QList<qint64>, breakpoints);
        QFETCH(qint64, current);
        TextBox box;
        box.loadBytes("l0\r\nl1\r\nl2\r\nl3\r\nl4\r\n"); // line n starts at 4n
        QVERIFY(!box.debugMarginVisible());
        box.setBreakpoint(1, true);
        box.setBreakpoint(3, true);
        box.setCurrentLine(4);
        QVERIFY(box.debugMarginVisible());
        box.select(at, 0);
        box.replaceSelection(inserted);
        QCOMPARE(box.breakpointLines(), breakpoints);
        QCOMPARE(box.currentLine(), current);
        // The marks are cleared at their moved numbers, so a mark left at a stale number would
        // remain and keep the margin visible.
        box.setBreakpoint(breakpoints.at(0), false);
        box.setBreakpoint(breakpoints.at(1), false);
        box.setCurrentLine(-1);
        QCOMPARE(box.breakpointLines(), QList<qint64>());
        QCOMPARE(box.currentLine(), qint64(-1));
        QVERIFY(!box.debugMarginVisible());
    }

    void layout()
    {
        TextBox box;
        QCOMPARE(box.wrapMode(), QsciScintilla::WrapWord);
        QCOMPARE(box.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(box.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // Margins 0 to 4 all have zero width on a fresh box, which has no debug mark set.
        for (int margin = 0; margin < 5; ++margin)
            QCOMPARE(box.marginWidth(margin), 0);
    }
};

// A widget needs an application object, unlike the style tests.
QTEST_MAIN(tst_TextBox)
#include "tst_textbox.moc"
