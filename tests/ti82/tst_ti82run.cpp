// CrASH programs of our own, built by exec/crasm.bat with the project's
// crash82.inc and run by ti82run: their exit status, their last line and
// their final screen against a stored PBM. Bad programs each end with their
// own message and status.
//
// QUILLON_UPDATE_FIXTURES=1 writes the screens into the fixture folder
// instead of comparing them (look at them before committing).

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

class tst_Ti82Run : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    Run run(const QString &program, const QStringList &args)
    {
        QProcess p;
        p.setWorkingDirectory(m_dir.path());
        p.start(m_dir.filePath(program), args);
        Run result;
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished(5000);
            result.err = program + " did not finish within 60 s";
            return result;
        }
        result.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        result.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        result.err = QString::fromLocal8Bit(p.readAllStandardError());
        return result;
    }

    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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
        QVERIFY(m_dir.isValid());
        const QString exec = qEnvironmentVariable("QUILLON_EXEC_DIR");
        for (const QString &name : QStringList{"crasm.bat", "z80tasm", "crash82.inc", "ti82run"}) {
            QVERIFY2(QFile::copy(exec + '/' + name, m_dir.filePath(name)), qPrintable(exec + '/' + name));
            QFile(m_dir.filePath(name))
                .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser);
        }
    }

    void program_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("screen");

        QTest::newRow("text through ROM_CALLs") << "text" << QStringList() << 0 << "returned after " << true;
        QTest::newRow("a picture through GRAPH_MEM and CR_GRBCopy")
            << "picture" << QStringList() << 0 << "returned after " << true;
        QTest::newRow("scripted keys")
            << "keys"
            << QStringList{"--keys",
                           "100:ENTER,300:2,500:UP,700:F1,900:CLEAR,1100:2ND,1200:1,1300:ALPHA,1400:MATH,1500:CLEAR"}
            << 0 << "returned after " << true;
        QTest::newRow("interrupt-driven") << "interrupt" << QStringList() << 0 << "returned after " << true;

        QTest::newRow("never ends") << "forever" << QStringList{"--seconds", "0.5"} << 2
                                    << "still running after 0.5 seconds (" << false;
        QTest::newRow("keys that never come")
            << "keys" << QStringList{"--seconds", "1", "--keys", "100:ENTER"} << 2 << "time limit" << false;
        QTest::newRow("jumps into the ROM")
            << "rom" << QStringList() << 1
            << "the program jumped into the calculator's ROM at 1234h, which the sandbox does not have" << false;
        QTest::newRow("HALT after DI") << "halt" << QStringList() << 1 << "HALT with interrupts disabled" << false;
        QTest::newRow("overwrites itself")
            << "overwrite" << QStringList() << 1 << "wrote over its own code at 910Eh" << false;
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

        const QString source = m_dir.filePath(base + ".asm");
        QFile::remove(source);
        QVERIFY(QFile::copy(QUILLON_TI82_FIXTURES "/" + base + ".asm", source));
        const Run built = run("crasm.bat", {base});
        QVERIFY2(built.exitCode == 0, qPrintable(built.out + built.err));

        const QString pbm = m_dir.filePath(base + ".pbm");
        QFile::remove(pbm);
        const Run ran = run("ti82run", options + QStringList{"--lcd", pbm, base + ".82p"});
        const QString output = exitCode == 1 ? ran.err : ran.out;
        QVERIFY2(ran.exitCode == exitCode,
                 qPrintable(QString("exit %1: %2%3").arg(ran.exitCode).arg(ran.out, ran.err)));
        QVERIFY2(output.contains(said), qPrintable(output));
        QCOMPARE(output.count('\n'), 1);
        QVERIFY2(QFile::exists(pbm), "no screen written");
        if (!screen)
            return;
        const QString fixture = QUILLON_TI82_FIXTURES "/" + base + ".pbm";
        if (qEnvironmentVariableIntValue("QUILLON_UPDATE_FIXTURES")) {
            QFile::remove(fixture);
            QVERIFY(QFile::copy(pbm, fixture));
            return;
        }
        const QByteArray got = readAll(pbm);
        const QByteArray expected = readAll(fixture);
        QVERIFY2(!expected.isEmpty(), qPrintable("no fixture " + fixture));
        QVERIFY2(got == expected, qPrintable("the screen differs; it shows:\n" + picture(got)));
    }

    void sourceLineOfAStop()
    {
        // A listing beside the program names the line of the jump.
        QFile::remove(m_dir.filePath("rom.asm"));
        QVERIFY(QFile::copy(QUILLON_TI82_FIXTURES "/rom.asm", m_dir.filePath("rom.asm")));
        QCOMPARE(run("crasm.bat", {"rom"}).exitCode, 0);
        const Run listed = run("z80tasm", {"-l", "rom.lst", "-o", "rom-copy.82p", "rom.asm"});
        QVERIFY2(listed.exitCode == 0, qPrintable(listed.err));
        const Run ran = run("ti82run", {"rom.82p"});
        QCOMPARE(ran.exitCode, 1);
        QVERIFY2(ran.err.contains("at 9113h, source line 4"), qPrintable(ran.err));
    }

    void traceShowsEachInstruction()
    {
        QFile::remove(m_dir.filePath("forever.asm"));
        QVERIFY(QFile::copy(QUILLON_TI82_FIXTURES "/forever.asm", m_dir.filePath("forever.asm")));
        QCOMPARE(run("crasm.bat", {"forever"}).exitCode, 0);
        const Run ran = run("ti82run", {"--trace", "--seconds", "0.0001", "forever.82p"});
        QCOMPARE(ran.exitCode, 2);
        const QStringList lines = ran.err.split('\n', Qt::SkipEmptyParts);
        // 600 T-states of a 12-T-state JR.
        QCOMPARE(lines.size(), 50);
        QVERIFY2(lines[0].startsWith("910C  JR #910C") && lines[0].contains("IY=8528 SP=FFFE"), qPrintable(lines[0]));
        QVERIFY2(lines[1].contains("T=12"), qPrintable(lines[1]));
    }

    void breakStopsBeforeTheInstruction()
    {
        // The program's first instruction: a start is no resume.
        QFile::remove(m_dir.filePath("forever.asm"));
        QVERIFY(QFile::copy(QUILLON_TI82_FIXTURES "/forever.asm", m_dir.filePath("forever.asm")));
        QCOMPARE(run("crasm.bat", {"forever"}).exitCode, 0);
        const Run ran = run("ti82run", {"--break", "910Ch", "forever.82p"});
        QCOMPARE(ran.exitCode, 3);
        QVERIFY2(ran.out.startsWith("breakpoint at 910Ch after 0 T-states"), qPrintable(ran.out));
    }

    void badCalls_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("said");
        QTest::newRow("no program") << QStringList() << "no program named";
        QTest::newRow("unknown option") << QStringList{"--fast", "x.82p"} << "unknown option --fast";
        QTest::newRow("a key list without times") << QStringList{"--keys", "ENTER", "x.82p"} << "is not MS:KEY";
        QTest::newRow("an unknown key") << QStringList{"--keys", "10:F9", "x.82p"} << "unknown key \"F9\"";
        QTest::newRow("no seconds") << QStringList{"--seconds", "soon", "x.82p"} << "--seconds needs";
        QTest::newRow("a break at no address") << QStringList{"--break", "start", "x.82p"} << "--break needs";
        QTest::newRow("two programs") << QStringList{"a.82p", "b.82p"} << "one program at a time";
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
        QTest::addColumn<QString>("said");
        QTest::newRow("no such file") << QByteArray() << "No such file";
        QTest::newRow("not a program file") << QByteArray("hello") << "**TI82** signature";
    }

    void notACrashProgram()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, said);
        const QString path = m_dir.filePath("bad.82p");
        QFile::remove(path);
        if (!content.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
        }
        const Run ran = run("ti82run", {path});
        QCOMPARE(ran.exitCode, 1);
        QVERIFY2(ran.err.contains(said), qPrintable(ran.err));
    }
};

QTEST_APPLESS_MAIN(tst_Ti82Run)
#include "tst_ti82run.moc"
