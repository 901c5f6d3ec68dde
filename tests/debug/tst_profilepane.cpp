// The profile pane's "Calls" list: each routine by its label with its
// inclusive T-states, their share of the run and its calls, the most first;
// a double-click shows the routine's line; a new run empties it.

#include "debug/lineprofile.h"
#include "debug/profilepane.h"
#include "debug/sourcemap.h"

#include "asm/assembler.h"

#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

class tst_ProfilePane : public QObject {
    Q_OBJECT

private slots:
    void callsList()
    {
        z80asm::Assembler assembler(std::vector<std::string>{});
        const z80asm::AssemblyResult result = assembler.assembleText("\t.org 9000h\n"
                                                                     "\tcall Sub\n"
                                                                     "\tret\n"
                                                                     "Sub:\tcall Inner\n"
                                                                     "\tret\n"
                                                                     "Inner:\tret\n");
        QVERIFY(result.ok());
        const SourceMap map(result);
        // 100 T-states in all, on the five lines.
        QList<quint64> executions(0x10000, 0), tstates(0x10000, 0);
        const int lineStarts[] = {0x9000, 0x9003, 0x9004, 0x9007, 0x9008};
        const int spent[] = {17, 10, 17, 10, 46};
        for (int i = 0; i < 5; ++i) {
            executions[lineStarts[i]] = 1;
            tstates[lineStarts[i]] = quint64(spent[i]);
        }
        LineProfile profile(executions, tstates, map);
        profile.setCalls({{0x9008, 1, 46}, {0x9004, 1, 73}, {0x01D4, 2, 20}}, map);

        ProfilePane pane;
        QSignalSpy activated(&pane, &ProfilePane::lineActivated);
        pane.setProfile(profile);
        QTableWidget *calls = pane.callTable();
        QCOMPARE(calls->rowCount(), 3);
        const QStringList expected[] = {{"Sub", "73", "73.0%", "1"}, {"Inner", "46", "46.0%", "1"}};
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 4; ++column)
                QCOMPARE(calls->item(row, column)->text(), expected[row][column]);
        // A routine of no source line (a call the sandbox carries out).
        QCOMPARE(calls->item(2, 0)->text(), map.nameOf(0x01D4));
        QCOMPARE(calls->item(2, 3)->text(), QStringLiteral("2"));

        emit calls->cellDoubleClicked(0, 0);
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.at(0).at(0).value<SourceLocation>().line, 4);
        emit calls->cellDoubleClicked(2, 0);
        QCOMPARE(activated.size(), 1);

        pane.clear();
        QCOMPARE(calls->rowCount(), 0);
    }

    // A routine that takes the whole run, a call to code with no line and
    // an interrupt included, takes 100% of it, not more.
    void aRoutineNeverTakesMoreThanTheRun()
    {
        z80asm::Assembler assembler(std::vector<std::string>{});
        const z80asm::AssemblyResult result = assembler.assembleText("\t.org 9000h\n"
                                                                     "Main:\tcall 01D4h\n"
                                                                     "\tret\n");
        QVERIFY(result.ok());
        const SourceMap map(result);
        QList<quint64> executions(0x10000, 0), tstates(0x10000, 0);
        executions[0x9000] = executions[0x9003] = executions[0x01D4] = 1;
        tstates[0x9000] = 17;
        tstates[0x9003] = 10;
        tstates[0x01D4] = 60;
        LineProfile profile(executions, tstates, map);
        profile.setCalls({{0x9000, 1, 17 + 10 + 60 + 13}}, map);
        profile.setInterruptTstates(13);
        ProfilePane pane;
        pane.setProfile(profile);
        QCOMPARE(pane.callTable()->item(0, 2)->text(), QStringLiteral("100.0%"));
    }
};

QTEST_MAIN(tst_ProfilePane)
#include "tst_profilepane.moc"
