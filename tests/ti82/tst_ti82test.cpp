// ti82test as a user and a CI job run it: the lines it prints, its exit
// status, and the JUnit XML and coverage it writes, for a table of sources
// and calls.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// Two tests fail: an assertion on line 17, a cycle budget a 256-pass loop
// overruns.
const QByteArray FourTests = "#include \"q82test.inc\"\n" // 1
                             "\n"
                             "add2:   add a,2\n" // 3
                             "        ret\n"
                             "\n"
                             "test_adds:\n" // 6
                             "        ld a,3\n"
                             "        call add2\n"
                             "        EXPECT_A(5)\n"
                             "        ret\n"
                             "\n"
                             "test_fails:\n" // 12
                             "        ld a,2\n"
                             "        add a,2\n"
                             "        nop\n"
                             "        nop\n"
                             "        EXPECT_A(5)\n" // 17
                             "        ret\n"
                             "\n"
                             "test_loop:\n" // 20
                             "        ld b,0\n"
                             "loop:   djnz loop\n"
                             "        EXPECT_CYCLES_MAX(100)\n" // 23
                             "        ret\n"
                             "\n"
                             "test_nothing:\n"
                             "        ret\n"
                             "\n"
                             "unused: dec a\n" // 29
                             "        ret\n";

// Counts and names gathered from a JUnit report by readJUnit; ok stays false unless the whole file
// was read as well-formed XML.
struct JUnit {
    int tests = 0;
    int failures = 0;
    int errors = 0;
    QStringList failed; // the test cases with a <failure> or <error>
    bool ok = false;
};

// Walks start elements only: each <testcase> is counted and its name remembered, and each later
// <failure> or <error> is booked against the latest test case, or an empty name before any. If the
// file cannot be opened, the zeroed result, with ok false, comes back.
JUnit readJUnit(const QString &path)
{
    JUnit j;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return j;
    QXmlStreamReader xml(&f);
    QString testCase;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("testcase")) {
            ++j.tests;
            testCase = xml.attributes().value("name").toString();
        } else if (xml.name() == QLatin1String("failure") || xml.name() == QLatin1String("error")) {
            // The conditional yields a reference to one of the two counters, and that one is
            // incremented.
            ++(xml.name() == QLatin1String("failure") ? j.failures : j.errors);
            j.failed << testCase;
        }
    }
    // hasError is also true for a document cut short, so a truncated report fails the check in
    // runs.
    j.ok = !xml.hasError();
    return j;
}

} // namespace

class tst_Ti82Test : public QObject {
    Q_OBJECT

private slots:
    // Exit codes in the table: 0 when every selected test passes; 1 when any fails, when the
    // source does not assemble or holds no test, and when the filter leaves none; 3 when a file
    // cannot be read or the report cannot be written; 4 for a wrong command line.
    void runs_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("lines");  // each printed, whole, on standard output
        QTest::addColumn<QStringList>("failed"); // the JUnit test cases that failed, when r.xml is asked for

        // EXEC is swapped for the folder of the executables in runs, before the process starts.
        const QStringList junit{"-I", "EXEC", "--junit", "r.xml", "t.asm"};
        // test_adds takes 51 T: ld 7, call 17, add 7 and two rets of 10, so EXPECT_A adds nothing
        // to the count. test_nothing is its single ret, 10 T. test_loop's 3330 is the 7 of ld b,0
        // plus 3323 for the 256 DJNZ passes.
        QTest::newRow("two of four fail")
            << FourTests << junit << 1
            << QStringList{"ok test_adds 51 T", "FAIL test_fails t.asm line 17: A expected 05h (5), got 04h (4)",
                           "FAIL test_loop t.asm line 23: expected at most 100 T-states, took 3330",
                           "ok test_nothing 10 T", "4 tests, 2 passed, 2 failed"}
            << QStringList{"test_fails", "test_loop"};
        // Only test_adds and test_nothing are selected, so the report lists no failed case and the
        // exit is 0.
        QTest::newRow("filtered to those that pass")
            << FourTests << QStringList{"--filter", "test_[an]*", "--junit", "r.xml", "t.asm"} << 0
            << QStringList{"ok test_adds 51 T", "ok test_nothing 10 T", "2 tests, 2 passed, 0 failed"} << QStringList{};
        // No r.xml is asked for, so only the summary and exit 1 from the one failing test_loop are
        // checked.
        QTest::newRow("filter by a part of the name") << FourTests << QStringList{"--filter", "loop", "t.asm"} << 1
                                                      << QStringList{"1 test, 0 passed, 1 failed"} << QStringList{};
        QTest::newRow("filter matches nothing") << FourTests << QStringList{"--filter", "none", "t.asm"} << 1
                                                << QStringList{"0 tests, 0 passed, 0 failed"} << QStringList{};
        // lib.inc, holding the routine twice, is written beside t.asm by runs for every row; 1
        // doubled is the 2 that EXPECT_A wants.
        QTest::newRow("routines in an include beside the test")
            << QByteArray("#include \"q82test.inc\"\n#include \"lib.inc\"\ntest_inc:\n ld a,1\n call twice\n"
                          " EXPECT_A(2)\n ret\n")
            << QStringList{"--junit", "r.xml", "t.asm"} << 0 << QStringList{"1 test, 1 passed, 0 failed"}
            << QStringList{};
        // A source that does not assemble is reported as one JUnit case named (assembly) and
        // counted as a source not run, not as a test.
        QTest::newRow("does not assemble")
            << QByteArray("#include \"q82test.inc\"\ntest_x:\n ld a,\n ret\n") << junit << 1
            << QStringList{"FAIL t.asm: the source does not assemble", "0 tests, 0 passed, 0 failed, 1 source not run"}
            << QStringList{"(assembly)"};
        QTest::newRow("no tests") << QByteArray("#include \"q82test.inc\"\nroutine: ret\n") << QStringList{"t.asm"} << 1
                                  << QStringList{"FAIL t.asm: no tests: no label starts with test_"} << QStringList{};
        QTest::newRow("a fault") << QByteArray("#include \"q82test.inc\"\ntest_rom:\n jp 0100h\n") << junit << 1
                                 << QStringList{"FAIL test_rom t.asm line 3: the program jumped into the calculator's "
                                                "ROM at 0100h, which the sandbox does not have"}
                                 << QStringList{"test_rom"};
        // The message pairs 0.01 s with 60000 T-states, which is 6,000,000 T-states a second.
        QTest::newRow("time limit") << QByteArray("#include \"q82test.inc\"\ntest_loop:\n jr $\n")
                                    << QStringList{"--seconds", "0.01", "t.asm"} << 1
                                    << QStringList{"FAIL test_loop t.asm line 3: still running after 0.01 s (60000 "
                                                   "T-states): time limit"}
                                    << QStringList{};
        // One dark pixel at x 8, y 1, drawn through GRAPH_MEM.
        const QByteArray drawn = "#include \"q82test.inc\"\ntest_screen:\n ld a,80h\n ld (GRAPH_MEM+13),a\n"
                                 " call CR_GRBCopy\n EXPECT_SCREEN_FILE(\"%1\")\n ret\n";
        // With 96 pixels, or 12 bytes, a row, GRAPH_MEM+13 is the second byte of row 1, columns 8
        // to 15. 80h sets its leftmost bit, x 8, which is the one pixel dot.pbm holds dark.
        QTest::newRow("screen as a picture beside the test")
            << QString::fromLatin1(drawn).arg("dot.pbm").toLatin1() << QStringList{"t.asm"} << 0
            << QStringList{"1 test, 1 passed, 0 failed"} << QStringList{};
        // Without the drawing, the expected message has the screen match dot.pbm everywhere except
        // at its one dark pixel.
        QTest::newRow("screen differs from the picture")
            << QByteArray("#include \"q82test.inc\"\ntest_screen:\n EXPECT_SCREEN_FILE(\"dot.pbm\")\n ret\n")
            << QStringList{"t.asm"} << 1
            << QStringList{"FAIL test_screen t.asm line 3: the screen differs from dot.pbm in 1 pixels; the first at "
                           "x 8, y 1 should be dark"}
            << QStringList{};
        QTest::newRow("picture outside the test's folder")
            << QString::fromLatin1(drawn).arg("../dot.pbm").toLatin1() << QStringList{"t.asm"} << 1
            << QStringList{"FAIL test_screen t.asm line 6: EXPECT_SCREEN_FILE: ../dot.pbm: a picture is named by its "
                           "file name alone, beside the test source"}
            << QStringList{};
        // An empty source leaves t.asm unwritten; runs then requires standard error or a FAIL line
        // to say why the exit is 3.
        QTest::newRow("no such source") << QByteArray() << QStringList{"missing.asm"} << 3 << QStringList{}
                                        << QStringList{};
        QTest::newRow("no such include") << QByteArray("#include \"q82test.inc\"\n#include \"gone.inc\"\n")
                                         << QStringList{"t.asm"} << 3 << QStringList{} << QStringList{};
        // The report's folder does not exist, so exit 3. runs reads no report, because no argument
        // is exactly r.xml.
        QTest::newRow("report cannot be written")
            << FourTests << QStringList{"--junit", "no/such/folder/r.xml", "t.asm"} << 3 << QStringList{}
            << QStringList{};
        QTest::newRow("no source") << QByteArray() << QStringList{"--junit", "r.xml"} << 4 << QStringList{}
                                   << QStringList{};
        QTest::newRow("unknown option") << FourTests << QStringList{"--fast", "t.asm"} << 4 << QStringList{}
                                        << QStringList{};
        QTest::newRow("no time") << FourTests << QStringList{"--seconds", "0", "t.asm"} << 4 << QStringList{}
                                 << QStringList{};
    }

    // Writes the row's source as t.asm, plus lib.inc and dot.pbm for every row, then runs ti82test
    // there. It checks the exit code and the printed lines, and it reads the report only for rows
    // that ask for r.xml and exit below 3.
    void runs()
    {
        QFETCH(QByteArray, source);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, failed);
        // QUILLON_EXEC_DIR names the folder holding ti82test; without it the row fails at once.
        const QString exec = qEnvironmentVariable("QUILLON_EXEC_DIR");
        QVERIFY(!exec.isEmpty());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        if (!source.isEmpty()) {
            QFile t(dir.filePath("t.asm"));
            QVERIFY(t.open(QIODevice::WriteOnly) && t.write(source) == source.size());
        }
        QFile lib(dir.filePath("lib.inc"));
        QVERIFY(lib.open(QIODevice::WriteOnly) && lib.write("twice: add a,a\n ret\n") > 0);
        lib.close();
        // A 96 by 64 plain PBM, 1 for dark and 0 for light, with 96 values on each text line;
        // index 96 + 8 = 104 is x 8 on y 1.
        QByteArray pbm = "P1\n# one dark pixel\n96 64\n";
        for (int pixel = 0; pixel < 96 * 64; ++pixel) {
            pbm += pixel == 96 + 8 ? '1' : '0';
            pbm += pixel % 96 == 95 ? '\n' : ' ';
        }
        QFile picture(dir.filePath("dot.pbm"));
        QVERIFY(picture.open(QIODevice::WriteOnly) && picture.write(pbm) == pbm.size());
        picture.close();
        // The expression matches whole arguments only, so an argument that merely contains EXEC is
        // left alone.
        args.replaceInStrings(QRegularExpression("^EXEC$"), exec);

        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(exec + "/ti82test", args);
        // A run still going after 60 s fails the row instead of hanging the suite.
        QVERIFY2(p.waitForFinished(60000), "ti82test did not finish within 60 s");
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        // A crash gives CrashExit and fails here, before the exit code is compared.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == exitCode, qPrintable(QString("exit %1\n%2%3").arg(p.exitCode()).arg(out, err)));
        // Split into whole lines, so an expected line must equal one printed line, not just occur
        // within one.
        const QStringList printed = out.split('\n');
        for (const QString &line : lines)
            QVERIFY2(printed.contains(line), qPrintable("no line \"" + line + "\" in:\n" + out));
        // Exits 3 and 4 must come with a message, on standard error or as a FAIL line.
        if (exitCode >= 3)
            QVERIFY2(!err.isEmpty() || out.contains("FAIL"), "the problem is not said");

        // Matches the argument r.xml exactly; exits 3 and 4 leave no report to read.
        if (args.contains("r.xml") && exitCode < 3) {
            const JUnit j = readJUnit(dir.filePath("r.xml"));
            QVERIFY2(j.ok, "r.xml is no well-formed XML");
            QCOMPARE(j.failed, failed);
            // The counts are checked for this row alone; the other rows compare only the failed
            // names.
            if (QTest::currentDataTag() == QLatin1String("two of four fail")) {
                QCOMPARE(j.tests, 4);
                QCOMPARE(j.failures, 2);
                QCOMPARE(j.errors, 0);
            }
        }
    }

    // Coverage over all the tests: every code line, the unused routine's
    // with no runs, the loop's with all 256.
    void coverage()
    {
        const QString exec = qEnvironmentVariable("QUILLON_EXEC_DIR");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile t(dir.filePath("t.asm"));
        QVERIFY(t.open(QIODevice::WriteOnly) && t.write(FourTests) == FourTests.size());
        t.close();
        QProcess p;
        p.setWorkingDirectory(dir.path());
        // With no filter, all four tests run, so the CSV sums executions over them.
        p.start(exec + "/ti82test", {"--coverage", "c.csv", "t.asm"});
        QVERIFY(p.waitForFinished(60000));
        // Exit 1 because test_fails and test_loop still fail; the coverage file is checked all the
        // same.
        QCOMPARE(p.exitCode(), 1);
        QFile csv(dir.filePath("c.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // One row a line, as file,line,executions,tstates, after a header row.
        const QList<QByteArray> rows = csv.readAll().split('\n');
        QCOMPARE(rows.first(), QByteArray("file,line,executions,tstates"));
        QVERIFY(rows.contains("t.asm,29,0,0"));
        QVERIFY(rows.contains("t.asm,3,1,7"));
        // DJNZ: 255 taken at 13, the last at 8.
        QVERIFY(rows.contains("t.asm,22,256,3323"));
    }
};

QTEST_GUILESS_MAIN(tst_Ti82Test)
#include "tst_ti82test.moc"
