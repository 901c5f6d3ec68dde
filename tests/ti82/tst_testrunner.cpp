// Tests of routines in the sandbox, in-process: each assertion of
// q82test.inc holding and failing (with the message the user reads), the
// test's clock without the assertions and the timer interrupt, faults,
// setup before each test in a fresh machine, keys, and coverage.

#include "asm/assembler.h"
#include "ti82test/testprogram.h"
#include "ti82test/testrunner.h"

#include <QTest>

#include <memory>

using ti82test::TestResult;

namespace {

// This is what load returns: the assembly with its symbols, the tests found in it, and an error
// that is empty only when both assembling and loading succeeded.
struct Suite {
    z80asm::AssemblyResult assembly;
    ti82test::TestProgram program;
    QString error;
};

std::unique_ptr<Suite> load(const QByteArray &code)
{
    auto suite = std::make_unique<Suite>();
    const std::string source = "#include \"q82test.inc\"\n" + code.toStdString() + "\n";
    // Includes are looked up in QUILLON_EXEC_SOURCE_DIR.
    z80asm::Assembler assembler({QUILLON_EXEC_SOURCE_DIR});
    suite->assembly = assembler.assembleText(source, "t.asm");
    std::string error;
    if (!suite->assembly.ok())
        suite->error = QString::fromStdString(suite->assembly.errors.front().message + " on line "
                                              + std::to_string(suite->assembly.errors.front().line));
    else if (!suite->program.load(suite->assembly, error))
        suite->error = QString::fromStdString(error);
    return suite;
}

// Joins the test's name and its message into one string, for a failure text.
QString text(const TestResult &r)
{
    return QString::fromStdString(r.name + ": " + r.message);
}

} // namespace

class tst_TestRunner : public QObject {
    Q_OBJECT

private slots:
    void assertions_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("message");
        const int pass = int(TestResult::Outcome::Passed);
        const int fail = int(TestResult::Outcome::Failed);
        const int fault = int(TestResult::Outcome::Fault);
        // Loads the three pairs with distinct bytes, so each of B, C, D, E, H and L has its own
        // value to check.
        const QByteArray pairs = " ld bc,1234h\n ld de,5678h\n ld hl,9ABCh\n";
        QTest::newRow("A holds") << QByteArray(" ld a,5\n EXPECT_A(5)") << pass << "";
        // A message gives both values in hex and in decimal, as "05h (5)".
        QTest::newRow("A differs") << QByteArray(" ld a,4\n EXPECT_A(5)") << fail << "A expected 05h (5), got 04h (4)";
        // B, D, H are the high bytes of their pairs; C, E, L the low.
        QTest::newRow("B to L") << pairs
                                       + " EXPECT_B(12h)\n EXPECT_C(34h)\n EXPECT_D(56h)\n EXPECT_E(78h)\n"
                                         " EXPECT_H(9Ah)\n EXPECT_L(0BCh)"
                                << pass << "";
        // E is checked against D's byte: 56h is 86 and 78h is 120.
        QTest::newRow("E differs") << pairs + " EXPECT_E(56h)" << fail << "E expected 56h (86), got 78h (120)";
        // IY is never loaded here, so the 8528h checked is what IY holds when the test begins.
        QTest::newRow("pairs") << pairs
                                      + " ld ix,0FEDCh\n EXPECT_BC(1234h)\n EXPECT_DE(5678h)\n EXPECT_HL(9ABCh)\n"
                                        " EXPECT_IX(0FEDCh)\n EXPECT_IY(8528h)"
                               << pass << "";
        // A word is shown with four hex digits; 9ABCh is 39612.
        QTest::newRow("HL differs") << pairs + " EXPECT_HL(1)" << fail << "HL expected 0001h (1), got 9ABCh (39612)";
        // XOR A: zero, even parity, positive, no carry.
        QTest::newRow("flags hold") << QByteArray(" xor a\n EXPECT_Z\n EXPECT_PE\n EXPECT_P\n EXPECT_NC\n"
                                                  " scf\n EXPECT_CARRY\n ld a,80h\n or a\n EXPECT_M\n EXPECT_NZ\n"
                                                  " EXPECT_PO")
                                    << pass << "";
        // OR A on 1 leaves NZ, so EXPECT_Z fails. The message names the flag expected and the one
        // found.
        QTest::newRow("Z expected, NZ") << QByteArray(" ld a,1\n or a\n EXPECT_Z") << fail
                                        << "flags expected Z, got NZ";
        QTest::newRow("carry expected") << QByteArray(" or a\n EXPECT_CARRY") << fail << "flags expected C, got NC";
        // LDIR copies the table's 1, 2, 3 to 8100h. The word at 8100h reads low byte first, 01h
        // then 02h, giving 0201h. The body's RET keeps the table from being run as code.
        QTest::newRow("memory holds") << QByteArray(" ld hl,table\n ld de,8100h\n ld bc,3\n ldir\n"
                                                    " EXPECT_BYTES(8100h, table, 3)\n EXPECT_BYTE(8102h, 3)\n"
                                                    " EXPECT_WORD(8100h, 0201h)\n ret\ntable: .db 1,2,3")
                                      << pass << "";
        QTest::newRow("byte differs") << QByteArray(" ld a,7\n ld (8100h),a\n EXPECT_BYTE(8100h, 6)") << fail
                                      << "byte at 8100h expected 06h (6), got 07h (7)";
        QTest::newRow("word differs") << QByteArray(" ld hl,1234h\n ld (8100h),hl\n EXPECT_WORD(8100h, 1235h)") << fail
                                      << "word at 8100h expected 1235h (4661), got 1234h (4660)";
        // Only 8100h and 8101h are written, and the two bytes after them read 0. Against 1,5,0,9,
        // bytes 1 and 3 differ and byte 2 matches, and the message names the first. %1 is the
        // table's address, filled in by assertions().
        QTest::newRow("bytes differ") << QByteArray(" ld hl,8100h\n ld (hl),1\n inc hl\n ld (hl),2\n"
                                                    " EXPECT_BYTES(8100h, table, 4)\n ret\ntable: .db 1,5,0,9")
                                      << fail
                                      << "2 of 4 bytes at 8100h differ from the table at %1; the first, byte 1 "
                                         "(8101h), expected 05h (5), got 02h (2)";
        // LD B 7, DJNZ 9 x 13 taken + 8 not taken: the assertion's own CALL
        // is not counted.
        QTest::newRow("cycles exact") << QByteArray(" ld b,10\nl: djnz l\n EXPECT_CYCLES(132)\n EXPECT_CYCLES(132)")
                                      << pass << "";
        // The same loop takes 7 + 9 x 13 + 8 = 132 T-states, and in the row above a second
        // EXPECT_CYCLES(132) still passes, so an assertion adds nothing to the count. Here the
        // limit is one under, at 131.
        QTest::newRow("cycles over") << QByteArray(" ld b,10\nl: djnz l\n EXPECT_CYCLES_MAX(131)") << fail
                                     << "expected at most 131 T-states, took 132";
        // 65536 passes cross about 28 timer interrupts, none counted; the
        // figure needs more than 16 bits. LD BC 10; DEC BC 6, LD A,B 4, OR C
        // 4, JR NZ 12 taken, 7 at the end.
        QTest::newRow("cycles across interrupts")
            << QByteArray(" ld bc,0\nl: dec bc\n ld a,b\n or c\n jr nz,l\n EXPECT_CYCLES(1703941)") << pass << "";
        // NOP takes 4 T-states, so an exact 5 fails.
        QTest::newRow("cycles not exact")
            << QByteArray(" nop\n EXPECT_CYCLES(5)") << fail << "expected exactly 5 T-states, took 4";
        // With 12-byte rows, byte 13 of GRAPH_MEM is the second byte of the second row, and 80h is
        // its leftmost bit, so the one dark pixel is at x 8, y 1. The picture is 13 + 1 + 754 =
        // 768 bytes, one whole screen.
        QTest::newRow("screen holds") << QByteArray(" ld a,80h\n ld (GRAPH_MEM+13),a\n call CR_GRBCopy\n"
                                                    " EXPECT_SCREEN(picture)\n ret\npicture: .fill 13,0\n .db 80h\n"
                                                    " .fill 754,0")
                                      << pass << "";
        // Nothing is drawn, so the picture's single dark pixel is the whole difference.
        QTest::newRow("screen differs") << QByteArray(" EXPECT_SCREEN(picture)\n ret\npicture: .fill 13,0\n"
                                                      " .db 80h\n .fill 754,0")
                                        << fail
                                        << "the screen differs from the table at %1 in 1 pixels; the first at x 8, "
                                           "y 1 should be dark";
        QTest::newRow("FAIL") << QByteArray(" FAIL(\"not written yet\")") << fail << "not written yet";
        // KEYS takes MS:KEY entries. The loop polls GET_KEY until it returns nonzero, and that
        // value must be ENTER's code.
        QTest::newRow("keys") << QByteArray(" KEYS(\"20:ENTER\")\nw: call GET_KEY\n or a\n jr z,w\n"
                                            " EXPECT_A(G_ENTER)")
                              << pass << "";
        QTest::newRow("bad keys") << QByteArray(" KEYS(\"20:NOKEY\")") << fail << "KEYS: unknown key \"NOKEY\"";
        // A key held until read is refused inside a test. The message points to a hold given as a
        // time instead.
        QTest::newRow("keys until read") << QByteArray(" KEYS(\"20:ENTER:READ\")") << fail
                                         << "KEYS: \"20:ENTER:READ\" holds a key until read, which a test does not "
                                            "take (give HOLDMS)";
        QTest::newRow("jump into ROM") << QByteArray(" jp 1234h") << fault
                                       << "the program jumped into the calculator's ROM at 1234h, which the sandbox "
                                          "does not have";
        // The runner's limit of 3000000 T-states is reported as 0.5 s.
        QTest::newRow("never returns") << QByteArray("l: jr l") << fault
                                       << "still running after 0.5 s (3000000 T-states): time limit";
        QTest::newRow("quits") << QByteArray(" call EXIT_2_TIOS") << fault
                               << "the test quit to TI-OS (EXIT_2_TIOS) instead of returning";
    }

    void assertions()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, outcome);
        QFETCH(QString, message);
        // The body becomes the single test test_it. The RET added after it ends the test when the
        // body falls through.
        const auto suite = load("test_it:\n" + body + "\n ret\n");
        QVERIFY2(suite->error.isEmpty(), qPrintable(suite->error));
        // Labels beginning with test_ are the tests, and here there must be exactly one.
        QCOMPARE(suite->program.tests().size(), size_t(1));
        // Messages that name the table's or the picture's address hold %1. The address is found
        // among the symbols and written as four hex digits and h, matching the runner's own form.
        if (message.contains(QLatin1String("%1"))) {
            for (const z80asm::SymbolDefinition &s : suite->assembly.symbols)
                if (s.name == "table" || s.name == "picture")
                    message = message.arg(QString::asprintf("%04Xh", unsigned(s.value)));
        }
        // The limit of 3000000 T-states is the one the never-returns row reports as 0.5 s.
        ti82test::TestRunner runner(suite->program, 3000000);
        const TestResult r = runner.run(suite->program.tests().front());
        // The message is compared first, so a wrong outcome shows what the runner said.
        QCOMPARE(QString::fromStdString(r.message), message);
        QCOMPARE(int(r.outcome), outcome);
        if (outcome != int(TestResult::Outcome::Passed)) {
            // The line that failed: the assertion (or the fault) is the last
            // statement of the body, two lines after the include and label.
            QCOMPARE(r.location.file, std::string("t.asm"));
            QVERIFY2(r.location.line > 2, qPrintable(text(r)));
        }
    }

    // Where a failure is reported, and that the test stops there.
    void failureStopsAtItsLine()
    {
        const auto suite = load("test_it:\n"      // line 2
                                " ld a,1\n"       // 3
                                " EXPECT_A(2)\n"  // 4
                                " FAIL(\"on\")\n" // 5
                                " ret\n");
        QVERIFY2(suite->error.isEmpty(), qPrintable(suite->error));
        ti82test::TestRunner runner(suite->program);
        const TestResult r = runner.run(suite->program.tests().front());
        QCOMPARE(r.location.line, 4);
        QCOMPARE(r.message, std::string("A expected 02h (2), got 01h (1)"));
        // resultLine puts the outcome, the test's name, the file and the line before the message.
        QCOMPARE(ti82test::resultLine(r), std::string("FAIL test_it t.asm line 4: A expected 02h (2), got 01h (1)"));
    }

    // Setup runs before each test, and each test starts from a fresh
    // machine: what one test writes, the next does not see.
    void setupBeforeEachTestInAFreshMachine()
    {
        // setup writes 7 to 8100h. test_first checks it, then writes 9 to 8100h and 8101h, and
        // test_second must still see 7 and 0.
        const auto suite = load("setup:\n ld a,7\n ld (8100h),a\n ret\n"
                                "test_first:\n EXPECT_BYTE(8100h, 7)\n ld a,9\n ld (8100h),a\n ld (8101h),a\n ret\n"
                                "test_second:\n EXPECT_BYTE(8100h, 7)\n EXPECT_BYTE(8101h, 0)\n ret\n");
        QVERIFY2(suite->error.isEmpty(), qPrintable(suite->error));
        QCOMPARE(suite->program.tests().size(), size_t(2));
        ti82test::TestRunner runner(suite->program);
        // Both tests run in order on one runner, so any state kept between runs would show up in
        // test_second.
        for (const ti82test::TestCase &test : suite->program.tests()) {
            const TestResult r = runner.run(test);
            QVERIFY2(r.passed(), qPrintable(text(r)));
        }
        // Setup's T-states are not the test's: EXPECT_BYTE costs nothing,
        // LD A 7 + LD (nn),A 13 twice + RET 10.
        const TestResult first = runner.run(suite->program.tests().front());
        QCOMPARE(first.cycles, uint64_t(7 + 13 + 13 + 10));

        // A setup that fails fails the test it ran for, before the test's own code runs.
        const auto failing = load("setup:\n FAIL(\"no setup\")\n ret\ntest_a:\n ret\n");
        QVERIFY2(failing->error.isEmpty(), qPrintable(failing->error));
        ti82test::TestRunner failingRunner(failing->program);
        const TestResult r = failingRunner.run(failing->program.tests().front());
        QCOMPARE(int(r.outcome), int(TestResult::Outcome::Failed));
        // The message is the setup's own, with "setup: " in front.
        QCOMPARE(r.message, std::string("setup: no setup"));
    }

    // Every code line shows in the coverage, run or not; a line's figures
    // add up over the tests.
    void coverageCountsEveryCodeLine()
    {
        // used is called by both tests; unused is called by none.
        const auto suite = load("used: inc a\n ret\n"           // lines 2-3
                                "unused: dec a\n ret\n"         // 4-5
                                "test_one:\n call used\n ret\n" // 6-8
                                "test_two:\n call used\n ret\n");
        QVERIFY2(suite->error.isEmpty(), qPrintable(suite->error));
        // One runner serves both tests. Its counts add up across the runs, and Coverage reads them
        // once at the end.
        ti82test::TestRunner runner(suite->program);
        for (const ti82test::TestCase &test : suite->program.tests())
            QVERIFY(runner.run(test).passed());
        ti82test::Coverage coverage;
        coverage.add(suite->program, runner.executions(), runner.tstates());
        // Finds the entry for a line of t.asm, or a default Line with zero counts when there is
        // none.
        auto line = [&](int number) {
            for (const ti82test::Coverage::Line &l : coverage.lines())
                if (l.line == number)
                    return l;
            return ti82test::Coverage::Line{};
        };
        // INC A runs once in each test: 2 executions at 4 T-states each, 8 in all.
        QCOMPARE(line(2).executions, uint64_t(2));
        QCOMPARE(line(2).tstates, uint64_t(2 * 4));
        QCOMPARE(line(4).file, std::string("t.asm"));
        QCOMPARE(line(4).executions, uint64_t(0));
        // A line that never ran still has a CSV row, with zero executions and zero T-states.
        QVERIFY(coverage.csv().find("t.asm,4,0,0\n") != std::string::npos);
        // rfind from position 0 can match only at the start, so the CSV must begin with its
        // header.
        QVERIFY(coverage.csv().rfind("file,line,executions,tstates\n", 0) == 0);
    }

    void filter_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        // A pattern without * matches any part of the name.
        QTest::newRow("part of the name") << "add"
                                          << "test_adds" << true;
        QTest::newRow("not in the name") << "sub"
                                         << "test_adds" << false;
        // A pattern with * must match the whole name, so "add*" fails on test_adds, which does not
        // begin with add.
        QTest::newRow("pattern, whole name") << "test_a*"
                                             << "test_adds" << true;
        QTest::newRow("pattern, not the whole name") << "add*"
                                                     << "test_adds" << false;
    }

    void filter()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, name);
        QFETCH(bool, matches);
        QCOMPARE(ti82test::matchesFilter(name.toStdString(), pattern.toStdString()), matches);
    }
};

QTEST_GUILESS_MAIN(tst_TestRunner)
#include "tst_testrunner.moc"
