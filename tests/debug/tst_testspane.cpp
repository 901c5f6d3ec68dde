// Compile > Run Tests' engine and pane: tests run off the GUI thread and
// show as they end, with result, time and T-states; a double-click asks for
// the failing assertion's line; a program without tests runs those beside
// it; a second run while one is under way is refused; closing mid-run waits
// for the test under way and loses nothing.

#include "debug/testsession.h"
#include "debug/testspane.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

const QByteArray TwoTests = "#include \"q82test.inc\"\n" // 1
                            "test_adds:\n"               // 2
                            " ld a,2\n"
                            " add a,2\n"
                            " EXPECT_A(4)\n"
                            " ret\n"
                            "test_fails:\n" // 7
                            " ld a,1\n"
                            " EXPECT_Z\n" // 9
                            " ret\n";

TestSession::Request request(const QByteArray &text, const QString &path)
{
    TestSession::Request r;
    r.text = text;
    r.path = path;
    r.displayName = QStringLiteral("t.asm");
    r.includeFolders << QStringLiteral(QUILLON_EXEC_SOURCE_DIR);
    return r;
}

} // namespace

class tst_TestsPane : public QObject {
    Q_OBJECT

private slots:
    void runShowsEachTest()
    {
        TestSession session;
        TestsPane pane;
        connect(&session, &TestSession::started, &pane, &TestsPane::begin);
        connect(&session, &TestSession::testFinished, &pane, &TestsPane::add);
        connect(&session, &TestSession::finished, &pane, &TestsPane::finish);
        QSignalSpy finished(&session, &TestSession::finished);
        QSignalSpy activated(&pane, &TestsPane::locationActivated);

        QVERIFY(session.start(request(TwoTests, "/work/t.asm")));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
        QCOMPARE(finished.at(0).at(0).toString(), QStringLiteral("2 tests, 1 passed, 1 failed"));
        QCOMPARE(finished.at(0).at(1).toBool(), false);
        QTreeWidget *list = pane.list();
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("test_adds"));
        QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("passed"));
        // LD A 7, ADD A 7, RET 10; the assertion costs nothing.
        QCOMPARE(list->topLevelItem(0)->text(3), QStringLiteral("24"));
        QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("failed"));
        QCOMPARE(list->topLevelItem(1)->text(4), QStringLiteral("t.asm line 9: flags expected Z, got NZ"));
        QCOMPARE(pane.summary(), QStringLiteral("2 tests, 1 passed, 1 failed"));

        emit list->itemDoubleClicked(list->topLevelItem(1), 0);
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.at(0).at(0).toString(), QStringLiteral("/work/t.asm"));
        QCOMPARE(activated.at(0).at(1).toInt(), 9);

        // Again: the list starts over.
        QVERIFY(session.start(request(TwoTests, "/work/t.asm")));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 30000);
        QCOMPARE(list->topLevelItemCount(), 2);
    }

    // A program without tests: those of BASE_test beside it run, and their
    // lines are that file's.
    void testsBesideTheProgram()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile tests(dir.filePath("prog_test.asm"));
        QVERIFY(tests.open(QIODevice::WriteOnly));
        tests.write("#include \"q82test.inc\"\ntest_one:\n FAIL(\"here\")\n ret\n");
        tests.close();
        TestSession session;
        QSignalSpy outcomes(&session, &TestSession::testFinished);
        QSignalSpy finished(&session, &TestSession::finished);
        TestSession::Request r = request("#include \"crash82.inc\"\nstart: ret\n", dir.filePath("prog.asm"));
        r.includeFolders.prepend(dir.path());
        r.testsBeside = dir.filePath("prog_test.asm");
        QVERIFY(session.start(r));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
        QCOMPARE(outcomes.size(), 1);
        const TestOutcome o = outcomes.at(0).at(0).value<TestOutcome>();
        QCOMPARE(o.name, QStringLiteral("test_one"));
        QCOMPARE(o.path, dir.filePath("prog_test.asm"));
        QCOMPARE(o.line, 3);
        QCOMPARE(o.message, QStringLiteral("here"));
    }

    void problemsAreSaid_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("summary");
        QTest::newRow("no tests") << QByteArray("#include \"q82test.inc\"\nr: ret\n")
                                  << "No tests: no label starts with test_.";
        QTest::newRow("an error") << QByteArray("#include \"q82test.inc\"\ntest_x: ld a,\n") << "t.asm line 2: ";
    }

    void problemsAreSaid()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, summary);
        TestSession session;
        QSignalSpy finished(&session, &TestSession::finished);
        QVERIFY(session.start(request(text, QString())));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
        QVERIFY2(finished.at(0).at(0).toString().startsWith(summary), qPrintable(finished.at(0).at(0).toString()));
        QCOMPARE(finished.at(0).at(1).toBool(), false);
    }

    // Tests that each run to the time limit: a second start is refused
    // while they run, and the session goes mid-run without a report after.
    void oneRunAtATimeAndCancelled()
    {
        QByteArray slow = "#include \"q82test.inc\"\n";
        for (int i = 0; i < 20; ++i)
            slow += "test_" + QByteArray::number(i) + ": jr $\n";
        auto session = std::make_unique<TestSession>();
        QSignalSpy outcomes(session.get(), &TestSession::testFinished);
        QVERIFY(session->start(request(slow, QString())));
        QVERIFY(session->running());
        QVERIFY(!session->start(request(TwoTests, QString())));
        QTRY_VERIFY_WITH_TIMEOUT(outcomes.size() >= 1, 30000);
        session.reset();
        QVERIFY(outcomes.size() < 20);
    }
};

QTEST_MAIN(tst_TestsPane)
#include "tst_testspane.moc"
