// CrASH programs of our own, built by exec/crasm.bat with the project's
// crash82.inc and run by ti82run: their exit status, their last line and
// their final screen against a stored PBM. Bad programs each end with their
// own message and status.
//
// QUILLON_UPDATE_FIXTURES=1 writes the screens into the fixture folder
// instead of comparing them (look at them before committing).

#include "toolrun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QVector>

#include <algorithm>

#include <sys/stat.h>

// Every test works in the one temporary folder m_dir, which holds the tools copied in by
// initTestCase and the files each test builds.
class tst_Ti82Run : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Runs program through runTool with m_dir's path, where the tools and the built files are.
    Run run(const QString &program, const QStringList &args) { return runTool(m_dir.path(), program, args); }

    // Returns the whole file, or an empty array when it cannot be opened; a missing fixture
    // therefore reads as empty.
    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // One channel of a 16-bit stereo 44100 Hz WAV as ti82run writes it;
    // empty when the header says otherwise.
    static QVector<qint16> wavChannel(const QString &path, int channel)
    {
        const QByteArray wav = readAll(path);
        // Reads size bytes starting at at, low byte first.
        const auto le = [&wav](int at, int size) {
            quint32 value = 0;
            for (int i = 0; i < size; ++i)
                value |= quint32(uchar(wav[at + i])) << (8 * i);
            return value;
        };
        QVector<qint16> samples;
        // The header must be at least 44 bytes and give format 1 (PCM), 2 channels, 44100 Hz and
        // 16 bits, with a data chunk whose size is the rest of the file.
        if (wav.size() < 44 || !wav.startsWith("RIFF") || wav.mid(8, 8) != "WAVEfmt " || le(20, 2) != 1
            || le(22, 2) != 2 || le(24, 4) != 44100 || le(34, 2) != 16 || wav.mid(36, 4) != "data"
            || le(40, 4) != quint32(wav.size() - 44))
            return samples;
        // Frames are 4 bytes, with channel 0 first, so channel c starts at byte 44 + 2c and steps
        // by 4. The bound keeps both bytes of the last sample inside the file.
        for (int at = 44 + 2 * channel; at + 1 < wav.size(); at += 4)
            samples << qint16(le(at, 2));
        return samples;
    }

    // The screen of a PBM as rows of '.' and '#', for a readable failure.
    static QString picture(const QByteArray &pbm)
    {
        QString text;
        const QList<QByteArray> lines = pbm.split('\n');
        for (int i = 2; i < lines.size(); ++i)
            text += QString::fromLatin1(lines[i]).remove(' ').replace('0', '.').replace('1', '#') + '\n';
        return text;
    }

private slots:
    void initTestCase()
    {
        // m_dir is created once and kept for the whole test case.
        QVERIFY(m_dir.isValid());
        const QString exec = qEnvironmentVariable("QUILLON_EXEC_DIR");
        // Copies the assembler script, the assembler, the CrASH include and ti82run from
        // QUILLON_EXEC_DIR, then makes each one readable, writable and executable for its owner.
        for (const QString &name : QStringList{"crasm.bat", "z80tasm", "crash82.inc", "ti82run"}) {
            QVERIFY2(QFile::copy(exec + '/' + name, m_dir.filePath(name)), qPrintable(exec + '/' + name));
            QFile(m_dir.filePath(name))
                .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser);
        }
    }

    void program_data()
    {
        // Each row gives the fixture's base name, the extra options, the exit status expected,
        // text the single line of output must hold, and whether the screen is compared with a
        // stored PBM.
        QTest::addColumn<QString>("base");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("screen");

        // A program that returns gives status 0 and "returned after".
        QTest::newRow("text through ROM_CALLs") << "text" << QStringList() << 0 << "returned after " << true;
        QTest::newRow("a picture through GRAPH_MEM and CR_GRBCopy")
            << "picture" << QStringList() << 0 << "returned after " << true;
        QTest::newRow("scripted keys")
            << "keys"
            << QStringList{"--keys",
                           "100:ENTER,300:2,500:UP,700:F1,900:CLEAR,1100:2ND,1200:1,1300:ALPHA,1400:MATH,1500:CLEAR"}
            << 0 << "returned after " << true;
        QTest::newRow("interrupt-driven") << "interrupt" << QStringList() << 0 << "returned after " << true;

        // Status 2 is the time limit.
        QTest::newRow("never ends") << "forever" << QStringList{"--seconds", "0.5"} << 2
                                    << "still running after 0.5 seconds (" << false;
        // The keys program, given ENTER only, waits for keys that never come until its second runs
        // out.
        QTest::newRow("keys that never come")
            << "keys" << QStringList{"--seconds", "1", "--keys", "100:ENTER"} << 2 << "time limit" << false;
        // Status 1 means the program faulted.
        QTest::newRow("jumps into the ROM")
            << "rom" << QStringList() << 1
            << "the program jumped into the calculator's ROM at 1234h, which the sandbox does not have" << false;
        QTest::newRow("HALT after DI") << "halt" << QStringList() << 1 << "HALT with interrupts disabled" << false;
        // Writing over its own code stops the run only with --stop-on-code-write; without it, the
        // smc program still returns with status 0.
        QTest::newRow("overwrites itself, stopped when asked")
            << "overwrite" << QStringList{"--stop-on-code-write"} << 1 << "wrote over its own code at 910Eh" << false;
        QTest::newRow("patches itself") << "smc" << QStringList() << 0 << "returned after " << false;
        QTest::newRow("patches itself, stopped when asked")
            << "smc" << QStringList{"--stop-on-code-write"} << 1 << "wrote over its own code at" << false;
        QTest::newRow("runs the stack into system memory")
            << "stack" << QStringList() << 1 << "the stack grew down into the program and system memory" << false;
        QTest::newRow("an unknown ROM_CALL")
            << "unknown" << QStringList() << 1 << "unimplemented ROM_CALL 1234h" << false;
    }

    void program()
    {
        QFETCH(QString, base);
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        QFETCH(bool, screen);

        // The old copy is removed first, because QFile::copy does not overwrite, so the fixture is
        // always what gets built.
        const QString source = m_dir.filePath(base + ".asm");
        QFile::remove(source);
        QVERIFY(QFile::copy(QUILLON_TI82_FIXTURES "/" + base + ".asm", source));
        const Run built = run("crasm.bat", {base});
        QVERIFY2(built.exitCode == 0, qPrintable(built.out + built.err));

        // The old screen is removed too, so the existence check below proves that this run wrote
        // one.
        const QString pbm = m_dir.filePath(base + ".pbm");
        QFile::remove(pbm);
        const Run ran = run("ti82run", options + QStringList{"--lcd", pbm, base + ".82p"});
        // A fault (status 1) is reported on standard error; a return or a time limit is reported
        // on standard output.
        const QString output = exitCode == 1 ? ran.err : ran.out;
        QVERIFY2(ran.exitCode == exitCode,
                 qPrintable(QString("exit %1: %2%3").arg(ran.exitCode).arg(ran.out, ran.err)));
        QVERIFY2(output.contains(said), qPrintable(output));
        // That stream must hold exactly one line.
        QCOMPARE(output.count('\n'), 1);
        // A screen is written even when the program faults or runs out of time.
        QVERIFY2(QFile::exists(pbm), "no screen written");
        if (!screen)
            return;
        const QString fixture = QUILLON_TI82_FIXTURES "/" + base + ".pbm";
        // With QUILLON_UPDATE_FIXTURES set, the fresh screen replaces the fixture and nothing is
        // compared.
        if (qEnvironmentVariableIntValue("QUILLON_UPDATE_FIXTURES")) {
            QFile::remove(fixture);
            QVERIFY(QFile::copy(pbm, fixture));
            return;
        }
        const QByteArray got = readAll(pbm);
        const QByteArray expected = readAll(fixture);
        QVERIFY2(!expected.isEmpty(), qPrintable("no fixture " + fixture));
        // On a mismatch, the screen is drawn as text in the failure message.
        QVERIFY2(got == expected, qPrintable("the screen differs; it shows:\n" + picture(got)));
    }

    void sourceLineOfAStop()
    {
        // A listing beside the program names the line of the jump.
        QFile::remove(m_dir.filePath("rom.asm"));
        QVERIFY(QFile::copy(QUILLON_TI82_FIXTURES "/rom.asm", m_dir.filePath("rom.asm")));
        QCOMPARE(run("crasm.bat", {"rom"}).exitCode, 0);
        // This second assembly exists only to produce rom.lst. It writes rom-copy.82p, so the
        // rom.82p that runs is the one crasm.bat built, with the listing beside it under the same
        // base name.
        const Run listed = run("z80tasm", {"-l", "rom.lst", "-o", "rom-copy.82p", "rom.asm"});
        QVERIFY2(listed.exitCode == 0, qPrintable(listed.err));
        const Run ran = run("ti82run", {"rom.82p"});
        QCOMPARE(ran.exitCode, 1);
        QVERIFY2(ran.err.contains("at 9113h, source line 4"), qPrintable(ran.err));
    }

    void keysHeldAsAHand_data()
    {
        // Each row gives the scan period in ms, the --keys entry and the status expected: 0 when
        // the key is seen, 1 when every scan misses it. A key with no hold time is held 100 ms, as
        // the first rows' names say; those rows start at 500 to 584 ms in steps of 7.
        QTest::addColumn<int>("scanMs");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("exitCode");
        // The program reads ENTER every scanMs; a key held longer than that is
        // seen whatever the phase between the two.
        for (int start = 500; start < 590; start += 7)
            QTest::addRow("held 100 ms from %d ms, scanned every 90 ms", start)
                << 90 << QString("%1:ENTER").arg(start) << 0;
        // These rows start at 500 to 619 ms in steps of 17, with a 150 ms hold against a 120 ms
        // scan.
        for (int start = 500; start < 620; start += 17)
            QTest::addRow("held 150 ms from %d ms, scanned every 120 ms", start)
                << 120 << QString("%1:ENTER:150").arg(start) << 0;
        // A 20 ms hold from 505 ms falls between two scans, so the program runs out of scans and
        // faults.
        QTest::newRow("held 20 ms between two scans is missed") << 120 << QString("505:ENTER:20") << 1;
        // Held until read: a scan every 120 ms never misses it.
        for (int start = 500; start < 620; start += 17)
            QTest::addRow("held until read from %d ms, scanned every 120 ms", start)
                << 120 << QString("%1:ENTER:READ").arg(start) << 0;
    }

    void keysHeldAsAHand()
    {
        QFETCH(int, scanMs);
        QFETCH(QString, key);
        QFETCH(int, exitCode);
        const QString base = QString("scan%1").arg(scanMs);
        // Each scan writes 0FDh to port 1, reads port 1 back, and returns once bit 0 reads 0.
        // Otherwise it HALTs scanMs / 10 times (9 for 90 ms) and scans again. After 40 scans the
        // jump to 1234h faults with status 1.
        const QByteArray source = "#include \"crash82.inc\"\n .db \"scan\",0\n ei\n ld c,40\n"
                                  "scan: ld a,0FDh\n out (1),a\n in a,(1)\n bit 0,a\n ret z\n"
                                  " ld b,"
                                  + QByteArray::number(scanMs / 10)
                                  + "\nwait: halt\n djnz wait\n"
                                    " dec c\n jr nz,scan\n jp 1234h\n";
        QFile f(m_dir.filePath(base + ".asm"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(source) == source.size());
        f.close();
        const Run built = run("crasm.bat", {base});
        QVERIFY2(built.exitCode == 0, qPrintable(built.out + built.err));
        const Run ran = run("ti82run", {"--keys", key, base + ".82p"});
        QVERIFY2(ran.exitCode == exitCode,
                 qPrintable(QString("exit %1: %2%3").arg(ran.exitCode).arg(ran.out, ran.err)));
    }

    void aNameWithoutCrashsMarkRuns()
    {
        // Other toolchains' packers name the program without the DCh mark.
        QFile::remove(m_dir.filePath("text.asm"));
        QVERIFY(QFile::copy(QUILLON_TI82_FIXTURES "/text.asm", m_dir.filePath("text.asm")));
        QCOMPARE(run("crasm.bat", {"text"}).exitCode, 0);
        QByteArray file = readAll(m_dir.filePath("text.82p"));
        // In the file crasm.bat builds, byte 3Ch must be the DCh mark.
        QVERIFY(file.size() > 0x4B && uchar(file.at(0x3C)) == 0xDC);
        // The mark is replaced by a plain letter.
        file[0x3C] = 'H';
        // The 16-bit sum of every byte from 37h up to the last two is recomputed and stored low
        // byte first in those two bytes, so the file differs from the built one only in the name.
        quint16 sum = 0;
        for (qsizetype i = 0x37; i < file.size() - 2; ++i)
            sum = quint16(sum + uchar(file.at(i)));
        file[file.size() - 2] = char(sum & 0xFF);
        file[file.size() - 1] = char(sum >> 8);
        QFile out(m_dir.filePath("plain.82p"));
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(file) == file.size());
        out.close();
        const Run ran = run("ti82run", {"plain.82p"});
        QVERIFY2(ran.exitCode == 0, qPrintable(ran.out + ran.err));
        QVERIFY2(ran.out.startsWith("returned after "), qPrintable(ran.out));
        // The program still returns, with exactly one warning line on standard error naming the
        // missing mark and what CrASH's menu would make of it.
        QCOMPARE(ran.err.count('\n'), 1);
        QVERIFY2(ran.err.contains("does not start with CrASH's mark (DCh)")
                     && ran.err.contains("CrASH's menu would not list it under that name"),
                 qPrintable(ran.err));
    }

    void sourceLineOfAStopInAnInclude()
    {
        // The fault is line 3 of sub.inc, which the listing frames by name.
        const QByteArray main = "#include \"crash82.inc\"\n .db \"inc\",0\n call sub\n ret\n#include \"sub.inc\"\n";
        const QByteArray sub = "; a routine of its own file\nsub: nop\n ROM_CALL(1234h)\n ret\n";
        for (const auto &[name, text] : {std::pair{QString("inc.asm"), main}, std::pair{QString("sub.inc"), sub}}) {
            QFile f(m_dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size());
        }
        // Assembled directly by z80tasm with a listing, inc.lst, which lets ti82run map the stop
        // back to sub.inc.
        const Run listed = run("z80tasm", {"-l", "inc.lst", "-o", "inc.82p", "inc.asm"});
        QVERIFY2(listed.exitCode == 0, qPrintable(listed.err));
        const Run ran = run("ti82run", {"inc.82p"});
        QCOMPARE(ran.exitCode, 1);
        // The stop names the included file and the line within it, not a line of inc.asm.
        QVERIFY2(ran.err.contains("unimplemented ROM_CALL 1234h") && ran.err.contains(", sub.inc line 3,"),
                 qPrintable(ran.err));
    }

    void traceShowsEachInstruction()
    {
        QFile::remove(m_dir.filePath("forever.asm"));
        QVERIFY(QFile::copy(QUILLON_TI82_FIXTURES "/forever.asm", m_dir.filePath("forever.asm")));
        QCOMPARE(run("crasm.bat", {"forever"}).exitCode, 0);
        const Run ran = run("ti82run", {"--trace", "--seconds", "0.0001", "forever.82p"});
        // The program runs until its tiny time limit, so the status is 2.
        QCOMPARE(ran.exitCode, 2);
        const QStringList lines = ran.err.split('\n', Qt::SkipEmptyParts);
        // 600 T-states of a 12-T-state JR.
        QCOMPARE(lines.size(), 50);
        // A trace line holds the address, the instruction and the registers. The second line's
        // T=12 is the count after the first JR.
        QVERIFY2(lines[0].startsWith("910C  JR #910C") && lines[0].contains("IY=8528 SP=FFFE"), qPrintable(lines[0]));
        QVERIFY2(lines[1].contains("T=12"), qPrintable(lines[1]));
    }

    void breakStopsBeforeTheInstruction()
    {
        // The program's first instruction: a start is no resume.
        QFile::remove(m_dir.filePath("forever.asm"));
        QVERIFY(QFile::copy(QUILLON_TI82_FIXTURES "/forever.asm", m_dir.filePath("forever.asm")));
        QCOMPARE(run("crasm.bat", {"forever"}).exitCode, 0);
        // A breakpoint on the first instruction stops there, with status 5 and no T-states run.
        const Run ran = run("ti82run", {"--break", "910Ch", "forever.82p"});
        QCOMPARE(ran.exitCode, 5);
        QVERIFY2(ran.out.startsWith("breakpoint at 910Ch after 0 T-states"), qPrintable(ran.out));
    }

    void breakWithACondition_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<int>("cycles");
        // DI 4, LD B 7, LD HL 10, then 30 T-states a round, B from 100 down.
        QTest::newRow("a register") << "B=3" << 21 + 97 * 30;
        // HL reaches 9000h+5 after 5 rounds: 21 + 150 = 171 T-states.
        QTest::newRow("a sum, in lower case") << "hl = 9000h+5" << 21 + 5 * 30;
        // B first drops below 50, at 49, after 51 rounds, with carry clear: 21 + 1530 = 1551
        // T-states.
        QTest::newRow("two comparisons") << "B < 50 && CF = 0" << 21 + 51 * 30;
    }

    void breakWithACondition()
    {
        QFETCH(QString, condition);
        QFETCH(int, cycles);
        QFile::remove(m_dir.filePath("loop.asm"));
        QVERIFY(QFile::copy(QUILLON_TI82_FIXTURES "/loop.asm", m_dir.filePath("loop.asm")));
        QCOMPARE(run("crasm.bat", {"loop"}).exitCode, 0);
        // The condition follows the address, after a colon.
        const Run ran = run("ti82run", {"--break", "910Fh:" + condition, "loop.82p"});
        QCOMPARE(ran.exitCode, 5);
        QVERIFY2(ran.out.startsWith(QStringLiteral("breakpoint at 910Fh")), qPrintable(ran.out));
        QVERIFY2(ran.out.contains(QStringLiteral("after %1 T-states").arg(cycles)), qPrintable(ran.out));
    }

    // --break names a label, and its condition the program's equates, from
    // the listing; the stop names the line.
    void breakAtANameOfTheListing()
    {
        const QByteArray source = "#include \"crash82.inc\"\n"
                                  "\t.db \"Names\",0\n"
                                  "COUNTER = GRAPH_MEM+2\n"
                                  "\tdi\n"
                                  "\txor a\n"
                                  "\tld (COUNTER),a\n"
                                  "loop:\tld hl,COUNTER\n"
                                  "\tinc (hl)\n"
                                  "\tld a,(hl)\n"
                                  "\tcp 5\n"
                                  "\tjr nz,loop\n"
                                  "\tei\n"
                                  "\tret\n";
        QFile file(m_dir.filePath("names.asm"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(source) == source.size());
        file.close();
        // Built with "." on the include path, so crash82.inc is found in m_dir. The listing
        // names.lst is what --lst passes in.
        const Run built = run("z80tasm", {"-I", ".", "-o", "names.82p", "-l", "names.lst", "names.asm"});
        QVERIFY2(built.exitCode == 0, qPrintable(built.err));
        // Takes the count from "after N T-states", or 0 when that text is missing.
        const auto tstates = [](const QString &out) {
            static const QRegularExpression after(QStringLiteral("after (\\d+) T-states"));
            return after.match(out).captured(1).toInt();
        };
        const Run first = run("ti82run", {"--lst", "names.lst", "--break", "loop", "names.82p"});
        QCOMPARE(first.exitCode, 5);
        QVERIFY2(first.out.contains(QStringLiteral("line 7 after")), qPrintable(first.out));
        // COUNTER is 0 at the first arrival and one more at each later one, so (COUNTER)=3 stops
        // at the fourth arrival, later than the bare label did.
        const Run third = run("ti82run", {"--lst", "names.lst", "--break", "loop:(COUNTER)=3", "names.82p"});
        QCOMPARE(third.exitCode, 5);
        QVERIFY2(third.out.contains(QStringLiteral("line 7 after")), qPrintable(third.out));
        QVERIFY2(tstates(third.out) > tstates(first.out), qPrintable(first.out + third.out));
        // A name the program does not define is refused, as an address that is none is.
        const Run unknown = run("ti82run", {"--lst", "names.lst", "--break", "loop:(COUNTR)=3", "names.82p"});
        // Status 4 is the status for a call ti82run refuses, as in badCalls.
        QCOMPARE(unknown.exitCode, 4);
        QVERIFY2(unknown.err.contains(QStringLiteral("COUNTR")), qPrintable(unknown.err));
    }

    void badCalls_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("said");
        // Each row fails on its arguments alone. x.82p never exists, yet the status is 4 rather
        // than the 3 of a missing file.
        QTest::newRow("no program") << QStringList() << "no program named";
        QTest::newRow("unknown option") << QStringList{"--fast", "x.82p"} << "unknown option --fast";
        QTest::newRow("a key list without times") << QStringList{"--keys", "ENTER", "x.82p"} << "is not MS:KEY";
        QTest::newRow("an unknown key") << QStringList{"--keys", "10:F9", "x.82p"} << "unknown key \"F9\"";
        QTest::newRow("an unknown key with a hold")
            << QStringList{"--keys", "10:F9:30", "x.82p"} << "unknown key \"F9\"";
        QTest::newRow("a hold of no time")
            << QStringList{"--keys", "10:ENTER:0", "x.82p"} << "holds the key for no time";
        QTest::newRow("a hold that is no number")
            << QStringList{"--keys", "10:ENTER:long", "x.82p"} << "holds the key for no time";
        QTest::newRow("no seconds") << QStringList{"--seconds", "soon", "x.82p"} << "--seconds needs";
        QTest::newRow("a break at no address") << QStringList{"--break", "start", "x.82p"} << "--break needs";
        // The comparison has nothing on its right-hand side.
        QTest::newRow("a break on a condition that is none")
            << QStringList{"--break", "9D95:A <", "x.82p"} << "--break 9D95:A <: a value is missing";
        QTest::newRow("two programs") << QStringList{"a.82p", "b.82p"} << "one program at a time";
        // 3601 seconds is one second over the hour --wav allows.
        QTest::newRow("sound longer than an hour")
            << QStringList{"--wav", "x.wav", "--seconds", "3601", "x.82p"} << "--wav records at most an hour";
    }

    void badCalls()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, said);
        const Run ran = run("ti82run", args);
        QCOMPARE(ran.exitCode, 4);
        QVERIFY2(ran.err.contains(said), qPrintable(ran.err));
    }

    void notACrashProgram_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        // Empty content means no file is written, so the program is missing: status 3.
        QTest::newRow("no such file") << QByteArray() << 3 << "No such file";
        // A file that exists but lacks the **TI82** signature is a fault, status 1.
        QTest::newRow("not a program file") << QByteArray("hello") << 1 << "**TI82** signature";
    }

    void notACrashProgram()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        const QString path = m_dir.filePath("bad.82p");
        // The file is removed first, so a file left by the previous row does not take part.
        QFile::remove(path);
        if (!content.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
        }
        const Run ran = run("ti82run", {path});
        QCOMPARE(ran.exitCode, exitCode);
        QVERIFY2(ran.err.contains(said), qPrintable(ran.err));
    }

    void filesThatCannotBeReadAreNamedOnceWithTheirCause_data()
    {
        QTest::addColumn<QStringList>("args"); // %1: the test's folder
        QTest::addColumn<QString>("said");
        // %1 is replaced by the test's folder. The whole of standard error must be this one line.
        QTest::newRow("a folder as the program") << QStringList{"%1"} << "ti82run: %1: is a folder\n";
        QTest::newRow("a folder as the listing")
            << QStringList{"--lst", "%1", "text.82p"} << "ti82run: %1: is a folder\n";
        QTest::newRow("a missing listing")
            << QStringList{"--lst", "%1/none.lst", "text.82p"} << "ti82run: %1/none.lst: No such file or directory\n";
    }

    void filesThatCannotBeReadAreNamedOnceWithTheirCause()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, said);
        // The copy fails when an earlier test already left the file there, and that case serves
        // just as well.
        QVERIFY(QFile::copy(QUILLON_TI82_FIXTURES "/text.asm", m_dir.filePath("text.asm"))
                || QFile::exists(m_dir.filePath("text.asm")));
        QCOMPARE(run("crasm.bat", {"text"}).exitCode, 0);
        args.replaceInStrings("%1", m_dir.path());
        const Run ran = run("ti82run", args);
        QCOMPARE(ran.exitCode, 3);
        QCOMPARE(ran.out, QString());
        // Exactly one line names the file and its cause, and standard output stays empty.
        QCOMPARE(ran.err, said.arg(m_dir.path()));
    }

    // The screen file is refused before the program runs (nothing on standard
    // output, where the end of a run is told), and what stood there stays.
    void outputsThatMayNotBeWritten_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said"); // after "ti82run: PATH: "
        QTest::newRow("a folder") << "folder"
                                  << "is a folder";
        QTest::newRow("a pipe") << "pipe"
                                << "is not a plain file (a device, a pipe or a socket)";
        QTest::newRow("a missing folder") << "missing"
                                          << "No such file or directory";
    }

    void outputsThatMayNotBeWritten()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        // A folder of its own, so the only entry in it is what this row made.
        QTemporaryDir folder;
        const QString path = folder.filePath(kind == "missing" ? "missing/screen.pbm" : "screen.pbm");
        if (kind == "folder")
            QVERIFY(QDir(folder.path()).mkdir("screen.pbm"));
        if (kind == "pipe")
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        QVERIFY(QFile::copy(QUILLON_TI82_FIXTURES "/forever.asm", m_dir.filePath("forever.asm"))
                || QFile::exists(m_dir.filePath("forever.asm")));
        QCOMPARE(run("crasm.bat", {"forever"}).exitCode, 0);

        // The 2 s limit would end forever with status 2, so status 3 here means the screen file
        // was refused instead.
        const Run ran = run("ti82run", {"--seconds", "2", "--lcd", path, "forever.82p"});
        QCOMPARE(ran.exitCode, 3);
        QCOMPARE(ran.out, QString());
        QCOMPARE(ran.err, "ti82run: " + path + ": " + said + "\n");
        // QDir::System is needed for the listing to show a pipe.
        const QStringList left = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        // Nothing is left beside what stood there before, and a missing folder is not created.
        QCOMPARE(left, kind == "missing" ? QStringList() : QStringList{"screen.pbm"});
        if (kind == "pipe") {
            struct stat status {};
            // lstat does not follow links, so the pipe itself must still stand there and not have
            // been replaced by a file.
            QVERIFY(::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode));
        }
    }

    // A link planted where a fixed temporary name would be is not followed.
    void aPlantedLinkIsNotFollowed()
    {
        QTemporaryDir folder;
        const QString victim = folder.filePath("victim");
        QFile f(victim);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("keep") == 4);
        f.close();
        const QString screen = folder.filePath("x.pbm");
        // Links at the screen's name plus .tmp, .new and ~ all point to victim.
        for (const QString &planted : {screen + ".tmp", screen + ".new", screen + "~"})
            QVERIFY(QFile::link(victim, planted));
        QVERIFY(QFile::copy(QUILLON_TI82_FIXTURES "/text.asm", m_dir.filePath("text.asm"))
                || QFile::exists(m_dir.filePath("text.asm")));
        QCOMPARE(run("crasm.bat", {"text"}).exitCode, 0);

        const Run ran = run("ti82run", {"--lcd", screen, "text.82p"});
        QVERIFY2(ran.exitCode == 0, qPrintable(ran.err));
        // victim still holds "keep", so nothing was written through any of the links.
        QCOMPARE(readAll(victim), QByteArray("keep"));
        // The screen itself is a plain PBM, 96 by 64.
        QVERIFY(readAll(screen).startsWith("P1\n96 64\n"));
        // The folder holds victim, the three links and x.pbm, with no other file left behind.
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size(), 5);
    }

    // A link line toggled at a known rate for one emulated second: the WAV
    // has that frequency (from its zero crossings) on the line's channel and
    // silence on the other. The delay loop is timed to the T-state.
    void soundOfTheLinkLines_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("hertz");
        QTest::addColumn<int>("channel");
        // mask is XORed into the value sent to port 0; the row names give each mask's line and
        // channel.
        QTest::newRow("red line, left") << 0x14 << 1000 << 0;
        QTest::newRow("white line, right") << 0x28 << 1500 << 1;
        QTest::newRow("red line, high") << 0x14 << 3000 << 0;
    }

    void soundOfTheLinkLines()
    {
        QFETCH(int, mask);
        QFETCH(int, hertz);
        QFETCH(int, channel);
        // Loop: 52 T-states, 13 a DJNZ round, and a pad of NOP (4), INC HL
        // (6) and LD L,0 (7) make up half a period.
        const int half = 6000000 / hertz / 2;
        // Half a period is 6000000 / hertz / 2 T-states, 3000 for 1000 Hz. Taking 10 more off
        // before dividing leaves a pad of 10 to 22 T-states; at 1000 Hz that is 226 rounds and a
        // pad of 10.
        const int rounds = (half - 52 - 10) / 13;
        const int pad = half - 52 - 13 * rounds;
        QString padding;
        // Every pad from 10 to 22 is a sum of at most three 7s, at most three 6s and some 4s. The
        // first mix found is used; 10, for example, becomes one INC HL and one NOP.
        for (int sevens = 0; sevens <= 3 && padding.isEmpty(); ++sevens) {
            for (int sixes = 0; sixes <= 3 && padding.isEmpty(); ++sixes) {
                const int rest = pad - 7 * sevens - 6 * sixes;
                if (rest >= 0 && rest % 4 == 0)
                    padding = QString("        ld l,0\n").repeated(sevens) + QString("        inc hl\n").repeated(sixes)
                              + QString("        nop\n").repeated(rest / 4);
            }
        }
        QVERIFY(!padding.isEmpty());
        // DE counts 2 x hertz half periods, one emulated second. C holds A while A is used to test
        // DE for zero.
        const QString source = QString("#include \"crash82.inc\"\n"
                                       "        .db \"Tone\",0\n"
                                       "        di\n"
                                       "        ld a,0C0h\n"
                                       "        ld de,%1\n"
                                       "loop:   xor %2\n"
                                       "        out (0),a\n"
                                       "        ld b,%3\n"
                                       "wait:   djnz wait\n"
                                       "%4"
                                       "        ld c,a\n"
                                       "        dec de\n"
                                       "        ld a,d\n"
                                       "        or e\n"
                                       "        ld a,c\n"
                                       "        jp nz,loop\n"
                                       "        ret\n")
                                   .arg(2 * hertz)
                                   .arg(mask)
                                   .arg(rounds)
                                   .arg(padding);
        QFile file(m_dir.filePath("tone.asm"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(source.toLatin1()) > 0);
        file.close();
        const Run built = run("crasm.bat", {"tone"});
        QVERIFY2(built.exitCode == 0, qPrintable(built.out + built.err));
        const Run ran = run("ti82run", {"--wav", "tone.wav", "tone.82p"});
        QVERIFY2(ran.exitCode == 0, qPrintable(ran.out + ran.err));

        const QVector<qint16> other = wavChannel(m_dir.filePath("tone.wav"), 1 - channel);
        const QVector<qint16> tone = wavChannel(m_dir.filePath("tone.wav"), channel);
        // One emulated second is 44100 samples, and up to 10% more is allowed.
        QVERIFY(tone.size() >= 44100 && tone.size() < 44100 * 11 / 10);
        // The other line is never toggled, so its channel must be silent throughout.
        QVERIFY(std::all_of(other.begin(), other.end(), [](qint16 s) { return s == 0; }));
        // Crossings with a little hysteresis, so the band limit's ripple
        // near zero is not counted.
        QList<int> crossings;
        int sign = 0;
        for (int i = 0; i < tone.size(); ++i) {
            // A sample counts as positive above 1000 and negative below -1000; between those, the
            // last sign stands.
            const int now = tone[i] > 1000 ? 1 : tone[i] < -1000 ? -1 : sign;
            // Setting the first sign does not count as a crossing.
            if (now != sign && sign != 0)
                crossings << i;
            sign = now;
        }
        QVERIFY2(crossings.size() > 100, qPrintable(QString::number(crossings.size())));
        // There are two crossings per period, so (n - 1) / 2 periods are divided by the span in
        // seconds. At 1000 Hz, about 2000 crossings over nearly one second give about 1000.
        const double measured = (crossings.size() - 1) / 2.0 / ((crossings.last() - crossings.first()) / 44100.0);
        // The measured tone must lie within 1% of the one asked for.
        QVERIFY2(qAbs(measured - hertz) < hertz * 0.01, qPrintable(QString::number(measured)));
    }

    void silenceWithoutTheLinkPort()
    {
        QFile::remove(m_dir.filePath("text.asm"));
        QVERIFY(QFile::copy(QUILLON_TI82_FIXTURES "/text.asm", m_dir.filePath("text.asm")));
        QCOMPARE(run("crasm.bat", {"text"}).exitCode, 0);
        // text never touches the link port, so both channels must stay at zero.
        QCOMPARE(run("ti82run", {"--wav", "text.wav", "--seconds", "0.5", "text.82p"}).exitCode, 0);
        for (int channel : {0, 1}) {
            const QVector<qint16> samples = wavChannel(m_dir.filePath("text.wav"), channel);
            // The WAV is still written, with samples for the 0.5 s.
            QVERIFY(!samples.isEmpty());
            QVERIFY(std::all_of(samples.begin(), samples.end(), [](qint16 s) { return s == 0; }));
        }
        // A sound file that cannot be written is an error, with the system's words.
        const Run failed = run("ti82run", {"--wav", "no-folder/text.wav", "--seconds", "0.5", "text.82p"});
        // Status 3, with the system's message for the missing folder.
        QCOMPARE(failed.exitCode, 3);
        QVERIFY2(failed.err.contains("no-folder/text.wav: No such file or directory"), qPrintable(failed.err));
    }

    // Two frames in three of one picture and one in three of another give
    // three greys in the PGM; the PBM takes half grey as its threshold.
    void greyLevels()
    {
        QFile::remove(m_dir.filePath("grey.asm"));
        QVERIFY(QFile::copy(QUILLON_TI82_FIXTURES "/grey.asm", m_dir.filePath("grey.asm")));
        QCOMPARE(run("crasm.bat", {"grey"}).exitCode, 0);
        // grey keeps running, so each run ends at its time limit with status 2. The extension
        // chooses between PGM and PBM.
        QCOMPARE(run("ti82run", {"--lcd", "grey.pgm", "--seconds", "1", "grey.82p"}).exitCode, 2);
        QCOMPARE(run("ti82run", {"--lcd", "grey.pbm", "--seconds", "1", "grey.82p"}).exitCode, 2);
        const QByteArray pgm = readAll(m_dir.filePath("grey.pgm"));
        // A binary PGM, 96 by 64, with 255 as white.
        QVERIFY(pgm.startsWith("P5\n96 64\n255\n"));
        // The pixels follow the "255" line, one byte each.
        const QByteArray pixels = pgm.mid(pgm.indexOf("255\n") + 4);
        QCOMPARE(pixels.size(), 96 * 64);
        // One row shows them all; every row is the same.
        const auto light = [&pixels](int x) { return int(uchar(pixels[20 * 96 + x])); };
        // On row 20, x 10, 30, 60 and 80 fall in the four bands: dark grey, black, light grey and
        // white.
        QVERIFY2(light(10) > 40 && light(10) < 128, qPrintable(QString::number(light(10))));
        QCOMPARE(light(30), 0);
        QVERIFY2(light(60) > 128 && light(60) < 215, qPrintable(QString::number(light(60))));
        QCOMPARE(light(80), 255);
        QCOMPARE(pixels.mid(20 * 96, 96), pixels.mid(50 * 96, 96));
        const QString row = QString::fromLatin1(readAll(m_dir.filePath("grey.pbm")).split('\n').value(22)).remove(' ');
        // The first 48 pixels, dark grey and black, are set; the light grey and white bands are
        // not.
        QCOMPARE(row, QString(QString(24, '1') + QString(24, '1') + QString(48, '0')));
    }

    // The grey does not depend on the moment the run ends: taken 2 and
    // 10 ms apart, within a tick of the pictures' cycle.
    void greyIsSteadyAtAnyEnd()
    {
        QFile::remove(m_dir.filePath("grey.asm"));
        QVERIFY(QFile::copy(QUILLON_TI82_FIXTURES "/grey.asm", m_dir.filePath("grey.asm")));
        QCOMPARE(run("crasm.bat", {"grey"}).exitCode, 0);
        // The lowest and highest levels seen at x 10 and at x 60 across the four end times.
        int low[2] = {255, 255}, high[2] = {0, 0};
        // Run ends that are 2 and 10 ms apart.
        for (const char *seconds : {"1.000", "1.002", "1.010", "1.012"}) {
            // Each run overwrites steady.pgm.
            QCOMPARE(run("ti82run", {"--lcd", "steady.pgm", "--seconds", seconds, "grey.82p"}).exitCode, 2);
            const QByteArray pgm = readAll(m_dir.filePath("steady.pgm"));
            const QByteArray pixels = pgm.mid(pgm.indexOf("255\n") + 4);
            QCOMPARE(pixels.size(), 96 * 64);
            for (int i = 0; i < 2; ++i) {
                const int level = uchar(pixels[20 * 96 + (i ? 60 : 10)]);
                low[i] = qMin(low[i], level);
                high[i] = qMax(high[i], level);
            }
        }
        // Across all the end times, each grey may move by at most 4 of 255.
        for (int i = 0; i < 2; ++i)
            QVERIFY2(high[i] - low[i] <= 4, qPrintable(QString("%1 to %2").arg(low[i]).arg(high[i])));
    }
};

QTEST_APPLESS_MAIN(tst_Ti82Run)
#include "tst_ti82run.moc"
