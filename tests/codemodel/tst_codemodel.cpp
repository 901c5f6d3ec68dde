// The document as the assembler reads it: the counts of selected lines, the
// definition of a name seen from a line, and the list of labels, for text
// that was never saved and for a document whose includes sit beside it.

#include "codemodel/codemodel.h"
#include "codemodel/documentcodemodel.h"
#include "edit/frmlabels.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Tests CodeModel without editor windows: assemble takes the text, the source's path (empty for
// text never saved) and an IncludeSearch, and the queries read the finished result.
class tst_CodeModel : public QObject {
    Q_OBJECT

private slots:
    void countsOfLines_data()
    {
        // Columns: the 1-based first and last lines, then the bytes and the cycle counts with
        // conditions taken and not taken.
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("taken");
        QTest::addColumn<qint64>("notTaken");
        // Lines: 1 .org, 2 label + ld, 3 djnz, 4 comment, 5 include, 6 .db, 7 ret
        QTest::newRow("one instruction") << 2 << 2 << qint64(2) << qint64(7) << qint64(7);
        // djnz is the only instruction here whose two counts differ: 13 taken, 8 not taken.
        QTest::newRow("conditional") << 3 << 3 << qint64(2) << qint64(13) << qint64(8);
        QTest::newRow("a comment writes nothing") << 4 << 4 << qint64(0) << qint64(0) << qint64(0);
        QTest::newRow("an include's own lines do not count") << 5 << 5 << qint64(0) << qint64(0) << qint64(0);
        QTest::newRow("data has bytes, no cycles") << 6 << 6 << qint64(3) << qint64(0) << qint64(0);
        // Whole program: bytes 2+2+3+1 = 8 from ld, djnz, .db and ret; taken 7+13+10 = 30; not
        // taken 7+8+10 = 25; .org and the comment add nothing.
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

        CodeModel assembly;
        // CR LF, LF and a lone CR each end a line, as the text box counts them.
        assembly.assemble(" .org 9104h\r\nloop: ld a,SPEED\n djnz loop\r ; quiet\r\n#include \"defs.inc\"\n"
                          " .db 1,2,3\n ret",
                          dir.filePath("game.asm"), IncludeSearch{{dir.path()}, {}, {}, {}});
        const CodeCount count = assembly.count(first, last);
        QCOMPARE(count.bytes, bytes);
        QCOMPARE(count.taken, taken);
        QCOMPARE(count.notTaken, notTaken);
    }

    void definitionSeenFromALine()
    {
        CodeModel assembly;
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
        // Text never saved has no path, so neither does a definition found in it.
        QVERIFY(assembly.definition(QStringLiteral("Start"), 1)->path.isEmpty());
        QVERIFY(!assembly.definition(QStringLiteral("start"), 1)); // names keep their case
        QVERIFY(!assembly.definition(QStringLiteral("nowhere"), 1));
    }

    void includesAreFoundAsABuildFindsThem_data()
    {
        QTest::addColumn<QStringList>("beside");  // files beside the source, VALUE = 1
        QTest::addColumn<QStringList>("inBuild"); // files in the build folder, VALUE = 2
        QTest::addColumn<QStringList>("shipped"); // the build folder's files that ship with the batch
        QTest::addColumn<int>("value");           // -1: the include is not found
        const QStringList util{QStringLiteral("util.inc")};
        QTest::newRow("beside the source") << util << QStringList() << QStringList() << 1;
        // The build folder's copy is used only when it is listed among the shipped files.
        QTest::newRow("shipped with the batch") << QStringList() << util << util << 2;
        // With copies in both places, the one beside the source wins (VALUE 1).
        QTest::newRow("beside the source first") << util << util << util << 1;
        // A file in the build folder that is not listed as shipped is ignored, so the include
        // fails and the assembly reports errors.
        QTest::newRow("a leftover of an earlier build") << QStringList() << util << QStringList() << -1;
        QTest::newRow("shipped, in other case")
            << QStringList() << QStringList{QStringLiteral("UTIL.INC")} << QStringList{QStringLiteral("UTIL.INC")} << 2;
    }

    void includesAreFoundAsABuildFindsThem()
    {
        QFETCH(QStringList, beside);
        QFETCH(QStringList, inBuild);
        QFETCH(QStringList, shipped);
        QFETCH(int, value);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("work")) && QDir(dir.path()).mkpath(QStringLiteral("build")));
        // A failed QVERIFY inside the lambda returns from the lambda only; the test goes on but is
        // already marked failed.
        const auto write = [&dir](const QString &name, const QByteArray &text) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        };
        for (const QString &name : beside)
            write(QStringLiteral("work/") + name, "VALUE = 1\n");
        for (const QString &name : inBuild)
            write(QStringLiteral("build/") + name, "VALUE = 2\n");

        CodeModel model;
        model.assemble("#include \"util.inc\"\n .db VALUE\n", dir.filePath("work/game.asm"),
                       IncludeSearch{{dir.filePath("work")}, dir.filePath("build"), shipped, {}});
        const std::optional<ProgramSymbol> symbol = model.definition(QStringLiteral("VALUE"), 2);
        if (value < 0) {
            QVERIFY(!symbol);
            QVERIFY(model.errorCount() > 0);
            return;
        }
        QVERIFY(symbol);
        QCOMPARE(symbol->value, value);
        QCOMPARE(model.errorCount(), 0);
    }

    // Text handed over while another assembly runs makes that one's result
    // stale: it is dropped, and whoever waits gets the newer one.
    void aResultOlderThanTheTextIsDropped()
    {
        // DocumentCodeModel assembles asynchronously: results come back through the event loop,
        // which QTRY_VERIFY keeps running.
        DocumentCodeModel model;
        QSignalSpy updated(&model, &DocumentCodeModel::updated);
        model.assemble("First: nop\n", QString(), {});
        QString seen;
        // The callback must see the result of the newer text, "Second", not that of the first.
        model.whenAssembled(&model, [&seen](const CodeModel &result) { seen = result.symbols().value(0).name; });
        model.assemble("Second: nop\n", QString(), {});
        QVERIFY(model.isAssembling());
        QVERIFY(!model.isCurrent());
        QTRY_VERIFY(model.isCurrent());
        // Only one updated signal arrives: the stale first result is dropped without emitting one.
        QCOMPARE(updated.count(), 1);
        QCOMPARE(model.latestGeneration(), model.requested());
        QCOMPARE(seen, QStringLiteral("Second"));
        QCOMPARE(model.latest()->symbols().value(0).name, QStringLiteral("Second"));

        // textChanged alone marks the latest result as stale, and the model then asks for the text
        // again.
        model.textChanged();
        QVERIFY(!model.isCurrent());
        QVERIFY(model.needsText());
    }

    void labelsFilterAsYouTypeAndEnterChooses()
    {
        CodeModel assembly;
        // Five symbols: three labels, an equate and a macro, each on its own line.
        assembly.assemble("Start: nop\nDrawTile: nop\nTILES = 4\n#define TILE(n) n*8\nloop: ret\n", QString(), {});
        frmLabels dialog(assembly.symbols());
        dialog.show();
        QCOMPARE(dialog.lstLabels->count(), 5);

        // The filter ignores case: "til" keeps DrawTile, TILES and TILE and hides Start and loop.
        QTest::keyClicks(dialog.txtFilter, QStringLiteral("til"));
        QStringList shown;
        for (int row = 0; row < dialog.lstLabels->count(); ++row) {
            if (!dialog.lstLabels->item(row)->isHidden())
                shown << dialog.lstLabels->item(row)->text().section(QLatin1Char(' '), 0, 0);
        }
        QCOMPARE(shown, (QStringList{QStringLiteral("DrawTile"), QStringLiteral("TILES"), QStringLiteral("TILE")}));
        // The first match is highlighted; Down moves to the next shown one.
        QTest::keyClick(dialog.txtFilter, Qt::Key_Down);
        QTest::keyClick(dialog.txtFilter, Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.chosen()->name, QStringLiteral("TILES"));
        QCOMPARE(dialog.chosen()->line, 3);
    }

    void nothingMatchesNothingChosen()
    {
        CodeModel assembly;
        assembly.assemble("Start: nop\n", QString(), {});
        frmLabels dialog(assembly.symbols());
        dialog.show();
        QTest::keyClicks(dialog.txtFilter, QStringLiteral("zzz"));
        QTest::keyClick(dialog.txtFilter, Qt::Key_Return);
        // With every row hidden, Return chooses nothing.
        QVERIFY(!dialog.chosen());
    }
};

QTEST_MAIN(tst_CodeModel)
#include "tst_codemodel.moc"
