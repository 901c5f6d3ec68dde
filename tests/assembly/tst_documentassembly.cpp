// The document as the assembler reads it: the counts of selected lines, the
// definition of a name seen from a line, and the list of labels, for text
// that was never saved and for a document whose includes sit beside it.

#include "assembly/documentassembly.h"
#include "edit/frmlabels.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

class tst_DocumentAssembly : public QObject {
    Q_OBJECT

private slots:
    void countsOfLines_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("taken");
        QTest::addColumn<qint64>("notTaken");
        // Lines: 1 .org, 2 label + ld, 3 djnz, 4 comment, 5 include, 6 .db, 7 ret
        QTest::newRow("one instruction") << 2 << 2 << qint64(2) << qint64(7) << qint64(7);
        // djnz costs 13 cycles when it jumps and 8 when it falls through, so the two columns
        // differ only on conditional lines.
        QTest::newRow("conditional") << 3 << 3 << qint64(2) << qint64(13) << qint64(8);
        QTest::newRow("a comment writes nothing") << 4 << 4 << qint64(0) << qint64(0) << qint64(0);
        // The include line counts nothing, though defs.inc holds two nops.
        QTest::newRow("an include's own lines do not count") << 5 << 5 << qint64(0) << qint64(0) << qint64(0);
        QTest::newRow("data has bytes, no cycles") << 6 << 6 << qint64(3) << qint64(0) << qint64(0);
        // Worked out: bytes are 2 (ld a,n) + 2 (djnz) + 3 (.db) + 1 (ret) = 8. Taken cycles are 7
        // + 13 + 10 = 30, and not taken 7 + 8 + 10 = 25.
        QTest::newRow("whole program") << 1 << 7 << qint64(8) << qint64(30) << qint64(25);
        QTest::newRow("past the end") << 7 << 99 << qint64(1) << qint64(10) << qint64(10);
    }

    void countsOfLines()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(qint64, bytes);
        QFETCH(qint64, taken);
        QFETCH(qint64, notTaken);
        QTemporaryDir dir;
        QFile header(dir.filePath("defs.inc"));
        QVERIFY(header.open(QIODevice::WriteOnly));
        header.write(" nop\n nop\nSPEED = 3\n");
        header.close();

        DocumentAssembly assembly;
        // CR LF, LF and a lone CR each end a line, as the text box counts them.
        assembly.assemble(" .org 9104h\r\nloop: ld a,SPEED\n djnz loop\r ; quiet\r\n#include \"defs.inc\"\n"
                          " .db 1,2,3\n ret",
                          dir.filePath("game.asm"), {dir.path()});
        const CodeCount count = assembly.count(first, last);
        QCOMPARE(count.bytes, bytes);
        QCOMPARE(count.taken, taken);
        QCOMPARE(count.notTaken, notTaken);
    }

    void definitionSeenFromALine()
    {
        DocumentAssembly assembly;
        assembly.assemble(" .module one\n" // 1
                          "_loop: nop\n"   // 2
                          " jr _loop\n"    // 3
                          " .module two\n" // 4
                          "_loop: nop\n"   // 5
                          " jr _loop\n"    // 6
                          "Start: ret\n",  // 7
                          QString(), {});
        QCOMPARE(assembly.definition(QStringLiteral("_loop"), 3)->line, 2);
        QCOMPARE(assembly.definition(QStringLiteral("_loop"), 6)->line, 5);
        QCOMPARE(assembly.definition(QStringLiteral("Start"), 1)->line, 7);
        // A definition in the document's own text has an empty path here, since the document was
        // given no path.
        QVERIFY(assembly.definition(QStringLiteral("Start"), 1)->path.isEmpty());
        QVERIFY(!assembly.definition(QStringLiteral("start"), 1)); // names keep their case
        QVERIFY(!assembly.definition(QStringLiteral("nowhere"), 1));
    }

    void labelsFilterAsYouTypeAndEnterChooses()
    {
        DocumentAssembly assembly;
        assembly.assemble("Start: nop\nDrawTile: nop\nTILES = 4\n#define TILE(n) n*8\nloop: ret\n", QString(), {});
        frmLabels dialog(assembly.symbols());
        dialog.show();
        // The five entries are three labels, one = assignment and one #define.
        QCOMPARE(dialog.lstLabels->count(), 5);

        QTest::keyClicks(dialog.txtFilter, QStringLiteral("til"));
        QStringList shown;
        for (int row = 0; row < dialog.lstLabels->count(); ++row) {
            if (!dialog.lstLabels->item(row)->isHidden())
                shown << dialog.lstLabels->item(row)->text().section(QLatin1Char(' '), 0, 0);
        }
        // "til" matches regardless of case anywhere in the name, and the shown items keep their
        // source order. Each item's text starts with the name and goes on after a space, hence
        // section.
        QCOMPARE(shown, (QStringList{QStringLiteral("DrawTile"), QStringLiteral("TILES"), QStringLiteral("TILE")}));
        // The first match is highlighted; Down moves to the next shown one.
        QTest::keyClick(dialog.txtFilter, Qt::Key_Down);
        // Down moves the highlight from DrawTile to TILES, and Return accepts the dialog with it
        // chosen.
        QTest::keyClick(dialog.txtFilter, Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.chosen()->name, QStringLiteral("TILES"));
        QCOMPARE(dialog.chosen()->line, 3);
    }

    void nothingMatchesNothingChosen()
    {
        DocumentAssembly assembly;
        assembly.assemble("Start: nop\n", QString(), {});
        frmLabels dialog(assembly.symbols());
        dialog.show();
        QTest::keyClicks(dialog.txtFilter, QStringLiteral("zzz"));
        QTest::keyClick(dialog.txtFilter, Qt::Key_Return);
        // Return with nothing shown leaves nothing chosen.
        QVERIFY(!dialog.chosen());
    }
};

QTEST_MAIN(tst_DocumentAssembly)
#include "tst_documentassembly.moc"
