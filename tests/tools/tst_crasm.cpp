// The build batch as the editor runs it: exec/crasm.bat BASE in a copy of the
// built exec/ folder, with its exit status, its messages and the program file
// it writes or must not write.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct BatchRun {
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

class tst_Crasm : public QObject {
    Q_OBJECT

private:
    QTemporaryDir *m_dir = nullptr;
    QString m_exec;

    QString execPath(const QString &name) const { return m_exec + QLatin1Char('/') + name; }

    static bool writeFile(const QString &path, const QByteArray &data)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.flush();
    }

    BatchRun runBatch(const QStringList &args, const QString &sourceDir = QString())
    {
        QProcess p;
        p.setWorkingDirectory(m_exec);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QUILLON_SOURCE_DIR");
        if (!sourceDir.isEmpty())
            env.insert("QUILLON_SOURCE_DIR", sourceDir);
        p.setProcessEnvironment(env);
        p.start(execPath("crasm.bat"), args);
        BatchRun run;
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished(5000);
            run.err = "crasm.bat did not finish within 30 s";
            return run;
        }
        run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        run.err = QString::fromLocal8Bit(p.readAllStandardError());
        return run;
    }

    QByteArray programBytes(const QString &base)
    {
        QFile f(execPath(base + ".82p"));
        if (!f.open(QIODevice::ReadOnly))
            return "(no program file)";
        const QByteArray file = f.readAll();
        return file.mid(72, file.size() - 74);
    }

private slots:
    void init()
    {
        const QString built = qEnvironmentVariable("QUILLON_EXEC_DIR");
        QVERIFY2(!built.isEmpty(), "QUILLON_EXEC_DIR is not set (run through CTest)");
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        m_exec = m_dir->filePath("exec");
        QVERIFY(QDir().mkpath(m_exec));
        for (const QString name : {"crasm.bat", "z80tasm"}) {
            QVERIFY2(QFile::copy(built + "/" + name, execPath(name)), qPrintable(built + "/" + name));
            QVERIFY(QFile::setPermissions(execPath(name), QFile::permissions(built + "/" + name)));
        }
    }

    void cleanup()
    {
        delete m_dir;
        m_dir = nullptr;
    }

    void buildsTheProgramFile()
    {
        QVERIFY(writeFile(execPath("demo.z80"), " .org 9327h\nstart: ret\n .dw start\n"));
        QVERIFY(writeFile(execPath("demo.82p"), "an old build"));
        const BatchRun run = runBatch({"demo"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QVERIFY2(run.out.contains("demo.82p"), qPrintable(run.out));
        QCOMPARE(programBytes("demo").toHex(' '), QByteArray("c9 27 93"));
        QCOMPARE(QDir(m_exec).entryList(QDir::Files),
                 QStringList({"crasm.bat", "demo.82p", "demo.z80", "z80tasm"}));
    }

    void problemsFailTheBuild_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("include");  // written to exec/defs.inc when not empty
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("firstProblem");

        QTest::newRow("unknown instruction") << QByteArray(" nop\n\n foo 1\n") << QByteArray() << 1
                                             << "prog.asm line 0003: unknown instruction: FOO";
        QTest::newRow("undefined label") << QByteArray(" jp nowhere\n") << QByteArray() << 1
                                         << "prog.asm line 0001: undefined label: nowhere";
        QTest::newRow("duplicate label") << QByteArray("a nop\nb nop\na nop\n") << QByteArray() << 1
                                         << "prog.asm line 0003: duplicate label: a";
        QTest::newRow("displacement out of range") << QByteArray(" nop\n ld (ix+200),a\n") << QByteArray() << 1
                                                   << "prog.asm line 0002: index displacement out of range "
                                                      "(-128..127): 200";
        QTest::newRow("problem inside an include")
            << QByteArray(" nop\n#include \"defs.inc\"\n nop\n jr $+300\n") << QByteArray("x .equ 1\n\n ld a,(iy-129)\n")
            << 1 << "defs.inc line 0003: index displacement out of range (-128..127): -129";
        QTest::newRow("missing include") << QByteArray(" nop\n#include \"nothere.inc\"\n") << QByteArray() << 3
                                         << "prog.asm line 0002: cannot open include file \"nothere.inc\": "
                                            "No such file or directory";
    }

    void problemsFailTheBuild()
    {
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, include);
        QFETCH(int, exitCode);
        QFETCH(QString, firstProblem);
        QVERIFY(writeFile(execPath("prog.asm"), source));
        if (!include.isEmpty())
            QVERIFY(writeFile(execPath("defs.inc"), include));
        // A program file from an earlier build must not survive a failed one.
        QVERIFY(writeFile(execPath("prog.82p"), "an old build"));
        const BatchRun run = runBatch({"prog"});
        QCOMPARE(run.exitCode, exitCode);
        const QStringList problems = run.err.split('\n', Qt::SkipEmptyParts);
        QVERIFY2(!problems.isEmpty(), "no message");
        QCOMPARE(problems.first(), firstProblem);
        QVERIFY2(problems.last().startsWith("Number of errors = "), qPrintable(run.err));
        QVERIFY(!QFile::exists(execPath("prog.82p")));
    }

    // Every build leaves a copy of its source in exec/: an old copy there
    // must not hide the file beside the user's source.
    void includesFromSourceFolderThenExec()
    {
        QTemporaryDir sourceDir;
        QVERIFY(sourceDir.isValid());
        QVERIFY(writeFile(sourceDir.filePath("both.inc"), " .db 2\n"));
        QVERIFY(writeFile(sourceDir.filePath("Only.INC"), " .db 3\n"));
        QVERIFY(writeFile(execPath("both.inc"), " .db 1\n"));
        // A DOS-era source names its include in another case, with a backslash-free path.
        QVERIFY(writeFile(execPath("inc.z80"), "#include \"both.inc\"\n#include \"only.inc\"\n"));
        const BatchRun run = runBatch({"inc"}, sourceDir.path());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(programBytes("inc").toHex(' '), QByteArray("02 03"));

        const BatchRun without = runBatch({"inc"});
        QCOMPARE(without.exitCode, 3);
        QVERIFY2(without.err.startsWith("inc.z80 line 0002: cannot open include file \"only.inc\""),
                 qPrintable(without.err));

        // Without a source folder, exec/ still serves (the shell's own headers live there).
        QVERIFY(writeFile(execPath("only.inc"), " .db 4\n"));
        const BatchRun shellHeaders = runBatch({"inc"});
        QVERIFY2(shellHeaders.exitCode == 0, qPrintable(shellHeaders.err));
        QCOMPARE(programBytes("inc").toHex(' '), QByteArray("01 04"));
    }

    void newestSourceWins()
    {
        QVERIFY(writeFile(execPath("p.Z80"), " .db 1\n"));
        QVERIFY(writeFile(execPath("p.asm"), " .db 2\n"));
        QVERIFY(writeFile(execPath("p.lst"), "not a source\n"));
        const QDateTime now = QDateTime::currentDateTime();
        auto touch = [this](const QString &name, const QDateTime &when) {
            QFile f(execPath(name));
            return f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime);
        };
        QVERIFY(touch("p.asm", now.addSecs(-60)));
        QVERIFY(touch("p.Z80", now.addSecs(-30)));
        QVERIFY(touch("p.lst", now));
        BatchRun run = runBatch({"p"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(programBytes("p").toHex(), QByteArray("01"));

        QVERIFY(touch("p.asm", now.addSecs(10)));
        run = runBatch({"p"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(programBytes("p").toHex(), QByteArray("02"));
    }

    void badCalls_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no BASE") << QStringList();
        QTest::newRow("two BASEs") << QStringList({"a", "b"});
        QTest::newRow("empty BASE") << QStringList({""});
        QTest::newRow("BASE with a slash") << QStringList({"../exec/a"});
        QTest::newRow("no source") << QStringList({"absent"});
        QTest::newRow("no letter or digit for the name") << QStringList({"__"});
    }

    void badCalls()
    {
        QFETCH(QStringList, args);
        QVERIFY(writeFile(execPath("a.z80"), " nop\n"));
        QVERIFY(writeFile(execPath("__.z80"), " nop\n"));
        QVERIFY(writeFile(execPath("absent.82p"), "an old build"));
        const BatchRun run = runBatch(args);
        QCOMPARE(run.exitCode, 4);
        QVERIFY2(!run.err.isEmpty(), "no message");
        const QStringList left = QDir(m_exec).entryList({"*.82p"}, QDir::Files);
        // Even without a source, a program file of that name must not pass for a new build.
        QCOMPARE(left, args == QStringList{"absent"} ? QStringList() : QStringList{"absent.82p"});
    }

    void anyBaseIsSafe_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("programName");
        QTest::newRow("spaces") << "my prog" << "MYPROG";
        QTest::newRow("quotes") << "it's \"q\"" << "ITSQ";
        QTest::newRow("semicolon and command") << "x; touch pwned" << "XTOUCHPW";
        QTest::newRow("command substitution") << "$(touch pwned)`touch pwned`" << "TOUCHPWN";
        QTest::newRow("leading dash") << "-n" << "N";
        QTest::newRow("glob characters") << "*?[a]" << "A";
    }

    void anyBaseIsSafe()
    {
        QFETCH(QString, base);
        QFETCH(QString, programName);
        QVERIFY(writeFile(execPath(base + ".z80"), " .db 7\n"));
        QVERIFY(writeFile(execPath("a.z80"), " .db 1\n"));
        const BatchRun run = runBatch({base});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(programBytes(base).toHex(), QByteArray("07"));
        QFile file(execPath(base + ".82p"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().mid(60, 8), programName.toLatin1().leftJustified(8, '\0'));
        QVERIFY(!QFile::exists(execPath("pwned")));
        QVERIFY(!QFile::exists(m_dir->filePath("pwned")));
        QVERIFY(!QFile::exists(execPath("a.82p")));
    }

    void unwritableProgramFile()
    {
        QVERIFY(writeFile(execPath("w.z80"), " nop\n"));
        // A folder in the way cannot be removed or replaced, even by root.
        QVERIFY(QDir(m_exec).mkdir("w.82p"));
        const BatchRun run = runBatch({"w"});
        QCOMPARE(run.exitCode, 3);
        QVERIFY2(run.err.contains("w.82p"), qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(tst_Crasm)
#include "tst_crasm.moc"
