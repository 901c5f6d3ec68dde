// The build batch as the editor runs it: exec/crasm.bat BASE in a copy of the
// built exec/ folder, with its exit status, its messages and the CrASH
// program file it writes or must not write.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// exitCode stays -1 when the process timed out or did not exit normally. out and err hold standard
// output and standard error, decoded in the local 8-bit encoding.
struct BatchRun {
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

// Every test runs in a fresh exec/ folder holding copies of crasm.bat and z80tasm. It writes its
// sources there, starts the batch or z80tasm through runProgram(), and checks the status, the
// messages and the files left behind.
class tst_Crasm : public QObject {
    Q_OBJECT

private:
    QTemporaryDir *m_dir = nullptr;
    QString m_exec;

    // Every name the tests pass is relative to exec/, including subpaths such as proj/prog.asm.
    QString execPath(const QString &name) const { return m_exec + QLatin1Char('/') + name; }

    static bool writeFile(const QString &path, const QByteArray &data)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.flush();
    }

    // sourceFile: what the editor names in QUILLON_SOURCE_FILE; empty for a
    // batch started by hand.
    BatchRun runBatch(const QStringList &args, const QString &sourceDir = QString(),
                      const QString &sourceFile = QString())
    {
        // With both defaults empty, neither QUILLON_SOURCE_DIR nor QUILLON_SOURCE_FILE is set: a
        // batch started by hand.
        return runProgram("crasm.bat", args, sourceDir, sourceFile);
    }

    // Also used for z80tasm directly. program names a file inside exec/, and exec/ is the working
    // folder, so relative arguments resolve there.
    BatchRun runProgram(const QString &program, const QStringList &args, const QString &sourceDir = QString(),
                        const QString &sourceFile = QString())
    {
        QProcess p;
        p.setWorkingDirectory(m_exec);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both variables are removed before either is set. A value inherited from the environment
        // running the tests therefore cannot change which source is built or where includes are
        // searched.
        env.remove("QUILLON_SOURCE_DIR");
        env.remove("QUILLON_SOURCE_FILE");
        if (!sourceDir.isEmpty())
            env.insert("QUILLON_SOURCE_DIR", sourceDir);
        if (!sourceFile.isEmpty())
            env.insert("QUILLON_SOURCE_FILE", sourceFile);
        p.setProcessEnvironment(env);
        p.start(execPath(program), args);
        BatchRun run;
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished(5000);
            run.err = "crasm.bat did not finish within 30 s";
            return run;
        }
        // stdout and stderr are kept apart because the tests check which one a message goes to. On
        // TASM's command line z80tasm reports on standard output; otherwise problems go to
        // standard error.
        run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        run.err = QString::fromLocal8Bit(p.readAllStandardError());
        return run;
    }

    QByteArray programFileText(const QString &relative)
    {
        // "(no file)" makes a missing file show in the comparison message rather than as an empty
        // byte array.
        QFile f(execPath(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(no file)");
    }

    QByteArray programFile(const QString &base)
    {
        QFile f(execPath(base + ".82p"));
        if (!f.open(QIODevice::ReadOnly))
            return "(no program file)";
        return f.readAll();
    }

    // The assembled bytes of a CrASH program file, after its data header.
    QByteArray programBytes(const QString &base)
    {
        // Same layout as tst_CrashInclude::image(). Type 06 sits at 59 and D5 00 11 at 72; the
        // image runs from 75 up to the 2-byte checksum, hence size - 77.
        const QByteArray file = programFile(base);
        if (file.mid(59, 1) != "\x06" || file.mid(72, 3) != QByteArray::fromHex("D50011"))
            return "(not a CrASH program file)";
        return file.mid(75, file.size() - 77);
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
        // No crash82.inc is copied here. Tests that include one write their own into exec/.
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
        // At 9327h, ret is C9 and .dw start gives 27 93, so the image is 3 bytes.
        QVERIFY(writeFile(execPath("demo.z80"), " .org 9327h\nstart: ret\n .dw start\n"));
        // A stale program file in the way must be replaced by the new build.
        QVERIFY(writeFile(execPath("demo.82p"), "an old build"));
        const BatchRun run = runBatch({"demo"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        // The program name Demo is the base demo with its first letter in upper case.
        QVERIFY2(run.out.contains("wrote demo.82p: CrASH program Demo, 3 bytes"), qPrintable(run.out));
        QCOMPARE(programBytes("demo").toHex(' '), QByteArray("c9 27 93"));
        // Exactly these four files may remain: the build leaves no listing, object or temporary
        // file in exec/.
        QCOMPARE(QDir(m_exec).entryList(QDir::Files), QStringList({"crasm.bat", "demo.82p", "demo.z80", "z80tasm"}));
    }

    void problemsFailTheBuild_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("include"); // written to exec/defs.inc when not empty
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("firstProblem");

        QTest::newRow("unknown instruction")
            << QByteArray(" nop\n\n foo 1\n") << QByteArray() << 1 << "prog.asm line 0003: unknown instruction: FOO";
        QTest::newRow("undefined label") << QByteArray(" jp nowhere\n") << QByteArray() << 1
                                         << "prog.asm line 0001: undefined label: nowhere";
        // The second definition of a is the one reported.
        QTest::newRow("duplicate label") << QByteArray("a nop\nb nop\na nop\n") << QByteArray() << 1
                                         << "prog.asm line 0003: duplicate label: a";
        QTest::newRow("displacement out of range") << QByteArray(" nop\n ld (ix+200),a\n") << QByteArray() << 1
                                                   << "prog.asm line 0002: index displacement out of range "
                                                      "(-128..127): 200";
        QTest::newRow("problem inside an include")
            << QByteArray(" nop\n#include \"defs.inc\"\n nop\n jr $+300\n")
            << QByteArray("x .equ 1\n\n ld a,(iy-129)\n") << 1
            << "defs.inc line 0003: index displacement out of range (-128..127): -129";
        // A missing include ends the build with status 3, not 1, with the system's reason in the
        // message.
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
        // Empty lines are dropped. The first line must be the expected problem and the last the
        // error count.
        const QStringList problems = run.err.split('\n', Qt::SkipEmptyParts);
        QVERIFY2(!problems.isEmpty(), "no message");
        QCOMPARE(problems.first(), firstProblem);
        QVERIFY2(problems.last().startsWith("Number of errors = "), qPrintable(run.err));
        // Covers every row, status 1 or 3 alike.
        QVERIFY(!QFile::exists(execPath("prog.82p")));
    }

    // Every build leaves a copy of its source in exec/: an old copy there
    // must not hide the file beside the user's source.
    void includesFromSourceFolderThenExec()
    {
        // Stands for the folder of the user's source, handed to the batch as QUILLON_SOURCE_DIR.
        QTemporaryDir sourceDir;
        QVERIFY(sourceDir.isValid());
        QVERIFY(writeFile(sourceDir.filePath("both.inc"), " .db 2\n"));
        QVERIFY(writeFile(sourceDir.filePath("Only.INC"), " .db 3\n"));
        QVERIFY(writeFile(execPath("both.inc"), " .db 1\n"));
        // A DOS-era source names its include in another case, with a backslash-free path.
        QVERIFY(writeFile(execPath("inc.z80"), "#include \"both.inc\"\n#include \"only.inc\"\n"));
        // both.inc comes from the source folder (.db 2) ahead of exec/'s (.db 1). only.inc matches
        // Only.INC despite the case, giving 02 03.
        const BatchRun run = runBatch({"inc"}, sourceDir.path());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(programBytes("inc").toHex(' '), QByteArray("02 03"));

        const BatchRun without = runBatch({"inc"});
        QCOMPARE(without.exitCode, 3);
        QVERIFY2(without.err.startsWith("inc.z80 line 0002: cannot open include file \"only.inc\""),
                 qPrintable(without.err));

        // Without a source folder, exec/ still serves (the shell's own headers live there).
        QVERIFY(writeFile(execPath("only.inc"), " .db 4\n"));
        // Now both come from exec/: 01 and 04.
        const BatchRun shellHeaders = runBatch({"inc"});
        QVERIFY2(shellHeaders.exitCode == 0, qPrintable(shellHeaders.err));
        QCOMPARE(programBytes("inc").toHex(' '), QByteArray("01 04"));
    }

    // Two projects built one after the other in one build folder: the second
    // lacks util.asm, and the first's copy left in the build folder must not
    // stand in for it. What the folder ships (the shell's include) still serves.
    void anotherProjectsLeftoverIsNeverRead()
    {
        QTemporaryDir first, second;
        QVERIFY(first.isValid() && second.isValid());
        QVERIFY(writeFile(first.filePath("util.asm"), "util: .db 1\n"));
        QVERIFY(writeFile(first.filePath("game.asm"), "#include \"util.asm\"\n .db 2\n"));
        QVERIFY(writeFile(execPath("crash82.inc"), "SHIPPED = 7\n"));
        // Each source is copied into exec/ as the editor does, then built by name. util.asm from
        // the first project therefore stays in exec/ afterwards. completeBaseName turns util.asm
        // into util and game.asm into game.
        for (const QString name : {"util.asm", "game.asm"}) {
            QFile::remove(execPath(name));
            QVERIFY(QFile::copy(first.filePath(name), execPath(name)));
            const QString base = QFileInfo(name).completeBaseName();
            const BatchRun run = runBatch({base}, first.path(), name);
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        }
        // 01 from the first project's util.asm, then game.asm's own 02.
        QCOMPARE(programBytes("game").toHex(' '), QByteArray("01 02"));

        QVERIFY(
            writeFile(second.filePath("game.asm"), "#include \"CRASH82.INC\"\n#include \"util.asm\"\n .db SHIPPED\n"));
        QFile::remove(execPath("game.asm"));
        QVERIFY(QFile::copy(second.filePath("game.asm"), execPath("game.asm")));
        const BatchRun run = runBatch({"game"}, second.path(), "game.asm");
        // exec/util.asm from the first project exists, yet the include must fail with status 3 and
        // leave no program file.
        QCOMPARE(run.exitCode, 3);
        QVERIFY2(run.err.startsWith("game.asm line 0002: cannot open include file \"util.asm\""), qPrintable(run.err));
        QVERIFY(!QFile::exists(execPath("game.82p")));

        // With util.asm beside it, the second project builds, the shipped include with it.
        QVERIFY(writeFile(second.filePath("util.asm"), " .db 3\n"));
        const BatchRun mended = runBatch({"game"}, second.path(), "game.asm");
        QVERIFY2(mended.exitCode == 0, qPrintable(mended.err));
        // 03 from the second project's util.asm, then 07 from SHIPPED in exec/crash82.inc.
        QCOMPARE(programBytes("game").toHex(' '), QByteArray("03 07"));
    }

    // Started by hand, the batch takes the newest source of that base; what
    // the build writes beside it (a listing, a log, a binary) never counts.
    void newestSourceWins()
    {
        // An extension in upper case still counts as a source.
        QVERIFY(writeFile(execPath("p.Z80"), " .db 1\n"));
        QVERIFY(writeFile(execPath("p.asm"), " .db 2\n"));
        for (const QString output : {"p.lst", "p.log", "p.bin", "p.txt"})
            QVERIFY(writeFile(execPath(output), " .db 9\n"));
        const QDateTime now = QDateTime::currentDateTime();
        // setFileTime needs an open file, hence ReadWrite. The lambda returns false if either step
        // fails.
        auto touch = [this](const QString &name, const QDateTime &when) {
            QFile f(execPath(name));
            return f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime);
        };
        // p.asm is made 60 s old and p.Z80 30 s old. The output-like files are newest of all, yet
        // p.Z80 must win: image 01.
        QVERIFY(touch("p.asm", now.addSecs(-60)));
        QVERIFY(touch("p.Z80", now.addSecs(-30)));
        for (const QString output : {"p.lst", "p.log", "p.bin", "p.txt"})
            QVERIFY(touch(output, now));
        BatchRun run = runBatch({"p"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(programBytes("p").toHex(), QByteArray("01"));

        // p.asm is moved 10 s into the future and becomes the newest source: image 02.
        QVERIFY(touch("p.asm", now.addSecs(10)));
        run = runBatch({"p"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(programBytes("p").toHex(), QByteArray("02"));
    }

    // The editor names the copy it made: that file is built, however new the
    // others of the same base are, whatever its extension.
    void buildsTheFileTheEditorNames()
    {
        QVERIFY(writeFile(execPath("p.txt"), " .db 1\n"));
        QVERIFY(writeFile(execPath("p.asm"), " .db 2\n"));
        QVERIFY(writeFile(execPath("p"), " .db 3\n"));
        QFile old(execPath("p.txt"));
        QVERIFY(old.open(QIODevice::ReadWrite));
        // p.txt is made 600 s older than the others, so only being named can get it built. It is
        // also one of the extensions ignored in a build started by hand.
        QVERIFY(old.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime));
        old.close();
        BatchRun run = runBatch({"p"}, QString(), "p.txt");
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains("assembling p.txt"), qPrintable(run.out));
        QCOMPARE(programBytes("p").toHex(), QByteArray("01"));
        // A name without an extension is accepted too, and only that file is built: 03.
        run = runBatch({"p"}, QString(), "p");
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(programBytes("p").toHex(), QByteArray("03"));
    }

    void refusesANamedFileOutsideItsBase_data()
    {
        QTest::addColumn<QString>("sourceFile");
        // A path is refused even when it leads back to a file of the right base in exec/.
        QTest::newRow("a path") << "../exec/p.asm";
        QTest::newRow("another base") << "q.asm";
        QTest::newRow("a longer base") << "pp.asm";
        QTest::newRow("the program file") << "p.82p";
        QTest::newRow("the program file in another case") << "p.82P";
        QTest::newRow("not there") << "p.z80";
    }

    void refusesANamedFileOutsideItsBase()
    {
        QFETCH(QString, sourceFile);
        QVERIFY(writeFile(execPath("p.asm"), " .db 2\n"));
        QVERIFY(writeFile(execPath("q.asm"), " .db 2\n"));
        QVERIFY(writeFile(execPath("pp.asm"), " .db 2\n"));
        QVERIFY(writeFile(execPath("p.82p"), "an old build"));
        const BatchRun run = runBatch({"p"}, QString(), sourceFile);
        // Every row ends with status 4 and a message prefixed crasm:.
        QCOMPARE(run.exitCode, 4);
        QVERIFY2(run.err.startsWith("crasm: "), qPrintable(run.err));
        // Named as the source, the program file is left alone; otherwise it
        // must not pass for this build's.
        QCOMPARE(QFile::exists(execPath("p.82p")), sourceFile.startsWith("p.82"));
    }

    // What TASM accepts although it is likely a slip builds, and the Build
    // pane shows why in TASM's form.
    void warningsLeaveTheBuildGood()
    {
        // nop gives 00 and the empty item 00. 300 is cut to 300 - 256 = 44, that is 2c.
        QVERIFY(writeFile(execPath("w.asm"), " nop\n .db 1,,300\n"));
        const BatchRun run = runBatch({"w"}, QString(), "w.asm");
        QCOMPARE(run.exitCode, 0);
        // Standard error is compared whole: exactly these two warnings, each ending in a newline,
        // and status 0.
        QCOMPARE(run.err, QStringLiteral("w.asm line 0002: warning: empty byte item taken as 0\n"
                                         "w.asm line 0002: warning: byte value out of range (-128..255): 300 is "
                                         "cut to 44\n"));
        QCOMPARE(programBytes("w").toHex(' '), QByteArray("00 01 00 2c"));
    }

    // CrASH's packer: image + name length (DC and "Demo": 5) + 10 <= 27705.
    void sizeLimit_data()
    {
        // 27690 + 5 + 10 = 27705, exactly the limit. 27691 goes one byte over.
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("written");
        QTest::newRow("at the limit") << 27690 << true;
        QTest::newRow("one byte over") << 27691 << false;
    }

    void sizeLimit()
    {
        QFETCH(int, size);
        QFETCH(bool, written);
        // size - 1 zero bytes and one 1 make an image of exactly size bytes.
        QVERIFY(writeFile(execPath("demo.asm"), " .fill " + QByteArray::number(size - 1) + ",0\n .db 1\n"));
        QVERIFY(writeFile(execPath("demo.82p"), "an old build"));
        const BatchRun run = runBatch({"demo"}, QString(), "demo.asm");
        if (written) {
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
            QCOMPARE(programBytes("demo").size(), size);
            return;
        }
        // Status 1 with the size stated, and the old demo.82p is removed rather than left as if it
        // were this build's.
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err.split('\n').first(),
                 QStringLiteral("crasm: Program File Too Large to fit into TI-82 memory."));
        QVERIFY2(run.err.contains("27691 bytes") && run.err.contains("at most 27690"), qPrintable(run.err));
        QVERIFY(!QFile::exists(execPath("demo.82p")));
    }

    // A program written as for CrASH's own toolchain: the shell's include
    // (here one of our own in its style) sets the origin and the ROM calls,
    // the source has neither .org nor .end. Every byte of the file is
    // worked out by hand.
    void buildsACrashStyleProgram()
    {
        // ROM_CALL expands to a call to 8D74h followed by the index word. rand and RAND differ
        // only in case but hold different values. The closing .org 9104h sets the origin, so the
        // program has no .org.
        QVERIFY(writeFile(execPath("crash82.inc"),
                          "; crash82.inc: names and values of our own, laid out as a shell's include is\n"
                          "#define ROM_CALL(index) call 8D74h \\ .dw index\n"
                          "PUTS\t\t= 3B62h\n"
                          "CURSOR_ROW\t= 800Ch\n"
                          "K_Y-VARS\t= 31h\t; keys: one name holds a '-'\n"
                          "K_N\t\t= 2Ah\t; and two differ only in case\n"
                          "K_n\t\t= 5Bh\n"
                          "rand = 6Eh\n"
                          "RAND = 7Fh\n"
                          "\t.org 9104h\n"));
        QVERIFY(writeFile(execPath("tunnelgame.asm"), "#include \"crash82.inc\"\n"
                                                      "\t.db \"Tunnel Game for the Quillon 82 test\",0\n"
                                                      "\tROM_CALL(PUTS)\n"
                                                      "\tld hl,CURSOR_ROW\n"
                                                      "\tld (hl),0\n"
                                                      "\tld a,K_N\n"
                                                      "\tcp K_n\n"
                                                      "\tjr z,done\n"
                                                      "\tld b,rand\n"
                                                      "\tld c,RAND\n"
                                                      "done:\n"
                                                      "\tret\n"));
        const BatchRun run = runBatch({"tunnelgame"}, QString(), "tunnelgame.asm");
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));

        // 10 signature bytes and a zero byte, then the 42-byte comment padded with zeros.
        QByteArray expected = QByteArray("**TI82**\x1A\x0A", 10) + QByteArray(1, '\0');
        expected += QByteArray("Quillon 82").leftJustified(42, '\0');
        // The image is the 36 string bytes, 21 code bytes and D5 00 11, 60 (3C) in all. The
        // variable length 62 (3E) adds the 2-byte program length. The data section is 2 + 11 + 2 +
        // 62 = 77 (4D), and the name is DC plus the base cut to seven characters.
        expected += QByteArray::fromHex("4D00"             // data section: 17 + 60
                                        "0B00 3E00 06"     // header length, variable length, type
                                        "DC54756E6E656C67" // DC "Tunnelg"
                                        "3E00 3C00"        // variable length, program length
                                        "D50011");         // CrASH's data header
        expected += QByteArray("Tunnel Game for the Quillon 82 test") + QByteArray(1, '\0');
        // jr z,done skips the two 2-byte loads, so its offset is 4. 6E and 7F show that rand and
        // RAND stay apart.
        expected += QByteArray::fromHex("CD748D 623B" // ROM_CALL(PUTS)
                                        "210C80 3600" // ld hl,CURSOR_ROW / ld (hl),0
                                        "3E2A FE5B"   // ld a,K_N / cp K_n
                                        "2804"        // jr z,done
                                        "066E 0E7F"   // ld b,rand / ld c,RAND
                                        "C9"          // done: ret
                                        "B318");      // checksum
        // The whole file is compared, checksum included, so a slip in any header field or length
        // shows.
        QCOMPARE(programFile("tunnelgame").toHex(' '), expected.toHex(' '));
    }

    // z80tasm on its own writes a CrASH program, or with --plain a TI-OS one;
    // -i lets labels ignore case as TASM's -i does.
    void z80tasmFormatsAndCase()
    {
        // The label is defined as Start but used as START.
        QVERIFY(writeFile(execPath("one.asm"), "Start: ret\n .dw START\n"));
        BatchRun run = runProgram("z80tasm", {"-o", "one.82p", "one.asm"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.startsWith("one.asm line 0002: undefined label: START"), qPrintable(run.err));

        // -n sets the name after the DC byte. With no .org, Start is at 0, so .dw START gives 00
        // 00 after the ret.
        run = runProgram("z80tasm", {"-i", "-o", "one.82p", "-n", "myprog", "one.asm"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QByteArray file = programFile("one");
        QCOMPARE(file.mid(59, 9).toHex(' '), QByteArray("06 dc 4d 79 70 72 6f 67 00"));
        QCOMPARE(file.mid(72, 6).toHex(' '), QByteArray("d5 00 11 c9 00 00"));

        // --plain gives type 05 at 59 and a name without the DC byte. The image starts right at
        // 72, with no D5 00 11.
        run = runProgram("z80tasm", {"-i", "--plain", "-o", "one.82p", "one.asm"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        file = programFile("one");
        QCOMPARE(file.mid(59, 9).toHex(' '), QByteArray("05 4f 4e 45 00 00 00 00 00"));
        QCOMPARE(file.mid(72, 3).toHex(' '), QByteArray("c9 00 00"));
    }

    void badCalls_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no BASE") << QStringList();
        QTest::newRow("two BASEs") << QStringList({"a", "b"});
        QTest::newRow("empty BASE") << QStringList({""});
        QTest::newRow("BASE with a slash") << QStringList({"../exec/a"});
        QTest::newRow("no source") << QStringList({"absent"});
        QTest::newRow("nothing for a DOS name") << QStringList({"?*"});
    }

    void badCalls()
    {
        QFETCH(QStringList, args);
        // a.z80 and ?*.z80 exist, so the calls naming them must be refused for their form, not for
        // a missing source.
        QVERIFY(writeFile(execPath("a.z80"), " nop\n"));
        QVERIFY(writeFile(execPath("?*.z80"), " nop\n"));
        QVERIFY(writeFile(execPath("absent.82p"), "an old build"));
        const BatchRun run = runBatch(args);
        // Every row gives status 4 with a message. absent.82p disappears only in the row whose
        // base is absent.
        QCOMPARE(run.exitCode, 4);
        QVERIFY2(!run.err.isEmpty(), "no message");
        const QStringList left = QDir(m_exec).entryList({"*.82p"}, QDir::Files);
        // Even without a source, a program file of that name must not pass for a new build.
        QCOMPARE(left, args == QStringList{"absent"} ? QStringList() : QStringList{"absent.82p"});
    }

    void anyBaseIsSafe_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("programName"); // after the DC byte; empty: refused
        // Per the rows, the program name drops spaces, ';' and double quotes, puts the first
        // letter in upper case and keeps seven characters: "x; touch pwned" gives Xtouchp.
        QTest::newRow("spaces") << "my prog"
                                << "Myprog";
        QTest::newRow("quotes") << "it's \"q\""
                                << "It'sq";
        QTest::newRow("semicolon and command") << "x; touch pwned"
                                               << "Xtouchp";
        QTest::newRow("command substitution") << "$(touch pwned)`touch pwned`"
                                              << "$(touch";
        QTest::newRow("leading dash") << "-n"
                                      << "-n";
        QTest::newRow("glob characters") << "*?[a]"
                                         << "A";
        QTest::newRow("nothing left for a name") << " .?*" << QString();
    }

    void anyBaseIsSafe()
    {
        QFETCH(QString, base);
        QFETCH(QString, programName);
        // a.z80 is there so that a base read as a pattern would find it; no a.82p may appear.
        QVERIFY(writeFile(execPath(base + ".z80"), " .db 7\n"));
        QVERIFY(writeFile(execPath("a.z80"), " .db 1\n"));
        // Each base is built twice: once chosen by the batch, once named as by the editor.
        for (const QString &sourceFile : {QString(), QString(base + ".z80")}) {
            const BatchRun run = runBatch({base}, QString(), sourceFile);
            if (programName.isEmpty()) {
                // A name CrASH's packer could not make is refused, with why.
                QCOMPARE(run.exitCode, 4);
                QVERIFY2(run.err.contains("no character for a DOS file name"), qPrintable(run.err));
                QVERIFY(!QFile::exists(execPath(base + ".82p")));
                continue;
            }
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
            QCOMPARE(programBytes(base).toHex(), QByteArray("07"));
            // The name field is 8 bytes at 60: DC, up to seven characters, then zero padding.
            QCOMPARE(programFile(base).mid(60, 8), ("\xDC" + programName.toLatin1()).leftJustified(8, '\0'));
        }
        // No command inside a base may have run, in exec/ or in the temporary folder above it.
        QVERIFY(!QFile::exists(execPath("pwned")));
        QVERIFY(!QFile::exists(m_dir->filePath("pwned")));
        QVERIFY(!QFile::exists(execPath("a.82p")));
    }

    // TASM's own command line, as build scripts of calculator projects call
    // it: the object file is the image, named as given or after the source.
    void tasmCommandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("object");
        QTest::addColumn<QByteArray>("contents");
        // jp START+3 with START at 9300h is C3 03 93, then ret is C9.
        const QByteArray binary = QByteArray::fromHex("C30393C9");
        QTest::newRow("-80 -i -b SRC OBJ")
            << QStringList{"-80", "-i", "-b", "prog.z80", "prog.bin"} << "prog.bin" << binary;
        // With no object named, it is named after the source with .obj.
        QTest::newRow("-t80 -b: OBJ after the source") << QStringList{"-t80", "-b", "prog.z80"} << "prog.obj" << binary;
        QTest::newRow("flags it does not need")
            << QStringList{"-80", "-c", "-q", "-r16", "-x", "-e", "-f00", "-g3", "prog.z80", "out.bin"} << "out.bin"
            << binary;
        // Without -b the object is Intel hex with CRLF line ends: one data record for the four
        // bytes at 9300h, then the end record.
        QTest::newRow("Intel hex without -b")
            << QStringList{"-80", "prog.z80"} << "prog.obj" << QByteArray(":04930000C30393C947\r\n:00000001FF\r\n");
        // Empty contents mean the listing is checked only for the source line.
        QTest::newRow("-l: the listing after the source")
            << QStringList{"-80", "-b", "-l", "prog.z80", "prog.bin"} << "prog.lst" << QByteArray();
        // START padded to 15 characters, then its address 9300.
        QTest::newRow("-s: the symbol table after the source")
            << QStringList{"-80", "-b", "-s", "prog.z80", "prog.bin"} << "prog.sym"
            << QByteArray("START" + QByteArray(10, ' ') + " 9300\n");
    }

    void tasmCommandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, object);
        QFETCH(QByteArray, contents);
        QVERIFY(writeFile(execPath("prog.z80"), " .org 9300h\nSTART: jp START+3\n ret\n"));
        const BatchRun run = runProgram("z80tasm", args);
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        // On TASM's command line the error count goes to standard output with a tasm: prefix.
        QVERIFY2(run.out.contains("tasm: Number of errors = 0"), qPrintable(run.out));
        QFile f(execPath(object));
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(object));
        const QByteArray written = f.readAll();
        if (contents.isEmpty())
            QVERIFY(written.contains("START: jp START+3"));
        else
            QCOMPARE(written, contents);
    }

    void tasmCommandLineErrors()
    {
        QVERIFY(writeFile(execPath("bad.z80"), " nop\n lda 1\n"));
        const BatchRun run = runProgram("z80tasm", {"-80", "-b", "bad.z80", "bad.bin"});
        // The unknown instruction gives status 1, reported on standard output, and no bad.bin is
        // written.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.contains("bad.z80 line 0002: unknown instruction: LDA"), qPrintable(run.out));
        QVERIFY2(run.out.contains("tasm: Number of errors = 1"), qPrintable(run.out));
        QVERIFY(!QFile::exists(execPath("bad.bin")));
    }

    // A source names its symbol files beside itself or below, never above
    // nor through a link that leads out; they land in the source's folder,
    // wherever the assembler was started.
    void symbolFilesStayBelowTheSource_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");    // in the messages
        QTest::addColumn<QString>("written"); // relative to the test's exec folder; empty: none
        QTest::newRow("beside it") << QByteArray("prog.sym") << 0 << ""
                                   << "proj/prog.sym";
        QTest::newRow("a folder below") << QByteArray("out/prog.sym") << 0 << ""
                                        << "proj/out/prog.sym";
        QTest::newRow("DOS separators") << QByteArray("out\\prog.sym") << 0 << ""
                                        << "proj/out/prog.sym";
        QTest::newRow("above") << QByteArray("../keep.txt") << 1
                               << "proj/prog.asm line 0002: .sym may write only in the source's folder or below "
                                  "(a relative path without ..): ../keep.txt"
                               << "";
        QTest::newRow("above, through a folder below")
            << QByteArray("out\\..\\..\\keep.txt") << 1 << ": out\\..\\..\\keep.txt"
            << "";
        QTest::newRow("anywhere") << QByteArray("%1/keep.txt") << 1 << "or below"
                                  << "";
        QTest::newRow("through a link out")
            << QByteArray("away/keep.txt") << 3 << "z80tasm: away/keep.txt: leads out of the source's folder"
            << "";
        QTest::newRow("a link that leads nowhere")
            << QByteArray("nowhere.sym") << 3 << "z80tasm: nowhere.sym: leads out of the source's folder"
            << "";
        QTest::newRow("a missing folder below")
            << QByteArray("none/prog.sym") << 3 << "z80tasm: proj/none/prog.sym: No such file or directory"
            << "";
    }

    void symbolFilesStayBelowTheSource()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        QFETCH(QString, written);
        // proj/out is the folder below. proj/away is a link to exec/, which leads out of proj/.
        // proj/nowhere.sym links to made.txt, which does not exist.
        QVERIFY(QDir(m_exec).mkpath("proj/out"));
        QVERIFY(QFile::link(m_exec, execPath("proj/away")));
        QVERIFY(QFile::link(execPath("made.txt"), execPath("proj/nowhere.sym")));
        QVERIFY(writeFile(execPath("keep.txt"), "keep"));
        // The "%1" row becomes an absolute path to exec/keep.txt.
        name.replace("%1", m_exec.toUtf8());
        QVERIFY(writeFile(execPath("proj/prog.asm"), " .org 9300h\n .sym \"" + name + "\"\nstart: ret\n"));
        // z80tasm runs in exec/ with the source in proj/. A .sym resolved against the working
        // folder would land in exec/, which the checks after the run would catch.
        const BatchRun run = runProgram("z80tasm", {"-b", "proj/prog.bin", "proj/prog.asm"});
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.out + run.err));
        QVERIFY2(run.err.contains(said), qPrintable(run.err));
        // keep.txt must stay unchanged in every row, refused or not.
        QCOMPARE(programFileText("keep.txt"), QByteArray("keep"));
        if (!written.isEmpty())
            QVERIFY2(programFileText(written).contains("START") || programFileText(written).contains("start"),
                     programFileText(written).constData());
        QVERIFY(!QFile::exists(execPath("prog.sym")) && !QFile::exists(execPath("out")));
        // The dangling link must not have been followed to create its target.
        QVERIFY(!QFile::exists(execPath("made.txt")));
    }

    // A crasm.bat build writes its program file only, and says so.
    void batchSaysWhatItIgnores()
    {
        QVERIFY(writeFile(execPath("s.z80"),
                          " .org 9327h\n .sym \"s.sym\"\n .avsym \"s.avs\"\n .export start\nstart: ret\n"));
        // Started by hand, with .sym, .avsym and .export in the source.
        const BatchRun run = runBatch({"s"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.err.contains("crasm: warning: .sym s.sym is ignored: a crasm.bat build writes only s.82p"),
                 qPrintable(run.err));
        QVERIFY2(run.err.contains("crasm: warning: .avsym s.avs is ignored"), qPrintable(run.err));
        QVERIFY2(run.err.contains("crasm: warning: .export is ignored"), qPrintable(run.err));
        // Only s.82p is added; s.sym and s.avs are not written.
        QCOMPARE(QDir(m_exec).entryList(QDir::Files), QStringList({"crasm.bat", "s.82p", "s.z80", "z80tasm"}));
    }

    // -I adds a folder after the source's own, as TASM and C compilers do.
    void includeFoldersComeAfterTheSourcesOwn()
    {
        QVERIFY(QDir(m_exec).mkpath("proj"));
        QVERIFY(QDir(m_exec).mkpath("lib"));
        QVERIFY(writeFile(execPath("proj/prog.asm"), " .org 9300h\n#include \"defs.inc\"\n#include \"lib.inc\"\n"));
        QVERIFY(writeFile(execPath("proj/defs.inc"), " .db 1\n"));
        QVERIFY(writeFile(execPath("lib/defs.inc"), " .db 2\n"));
        QVERIFY(writeFile(execPath("lib/lib.inc"), " .db 3\n"));
        // -I lib is resolved against exec/. defs.inc beside the source (01) wins over lib/defs.inc
        // (02); lib.inc is found only in lib/ (03).
        const BatchRun run = runProgram("z80tasm", {"-I", "lib", "-b", "prog.bin", "proj/prog.asm"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(programFileText("prog.bin").toHex(' '), QByteArray("01 03"));
    }

    // Every file a call names is checked before the source is assembled: a
    // bad one leaves every other file unwritten and what stood there as it was.
    void outputsAreCheckedBeforeAssembling_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("said");
        QTest::newRow("-b names a folder")
            << QStringList{"-l", "p.lst", "-b", "outdir", "p.z80"} << "z80tasm: outdir: is a folder\n";
        QTest::newRow("-o names a pipe") << QStringList{"-l", "p.lst", "-o", "pipe", "p.z80"}
                                         << "z80tasm: pipe: is not a plain file (a device, a pipe or a socket)\n";
        QTest::newRow("-l in a missing folder") << QStringList{"-b", "p.bin", "-l", "missing/p.lst", "p.z80"}
                                                << "z80tasm: missing/p.lst: No such file or directory\n";
        QTest::newRow("TASM's object names a folder")
            << QStringList{"-80", "-b", "-l", "p.z80", "outdir"} << "tasm: outdir: is a folder\n";
    }

    void outputsAreCheckedBeforeAssembling()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, said);
        // .echo would print "assembled" if assembly had started, so its absence shows the checks
        // came first.
        QVERIFY(writeFile(execPath("p.z80"), " .org 9327h\n .echo \"assembled\"\n ret\n"));
        QVERIFY(QDir(m_exec).mkdir("outdir"));
        // A named pipe, made with POSIX mkfifo and readable and writable by the owner only.
        QVERIFY(::mkfifo(QFile::encodeName(execPath("pipe")).constData(), 0600) == 0);
        const BatchRun run = runProgram("z80tasm", args);
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(run.err, said);
        QVERIFY2(!run.out.contains("assembled"), qPrintable(run.out));
        // QDir::System lists the pipe too. Only the entries there before the run may remain: no
        // p.lst, p.bin or object.
        QCOMPARE(QDir(m_exec).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 QStringList({"crasm.bat", "outdir", "p.z80", "pipe", "z80tasm"}));
        QVERIFY(QFileInfo(execPath("outdir")).isDir());
    }

    // A source that cannot be read ends with status 3 and its cause, the
    // path named once.
    void unreadableSourceEndsWithStatus3_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("said");
        QTest::newRow("a folder") << QStringList{"-b", "p.bin", "outdir"}
                                  << "outdir line 0000: cannot read the source: is a folder\nNumber of errors = 1\n";
        QTest::newRow("missing") << QStringList{"-b", "p.bin", "none.asm"}
                                 << "none.asm line 0000: cannot read the source: No such file or directory\n"
                                    "Number of errors = 1\n";
        QTest::newRow("TASM's command line") << QStringList{"-80", "-b", "none.asm"}
                                             << "none.asm line 0000: cannot read the source: No such file or "
                                                "directory\n";
    }

    void unreadableSourceEndsWithStatus3()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, said);
        QVERIFY(QDir(m_exec).mkdir("outdir"));
        const BatchRun run = runProgram("z80tasm", args);
        QCOMPARE(run.exitCode, 3);
        // On TASM's command line the message goes to standard output and is only checked to start
        // with the expected text.
        if (args.first() == "-80")
            QVERIFY2(run.out.startsWith(said), qPrintable(run.out));
        else
            QCOMPARE(run.err, said);
        // Neither the named binary nor an object named after the source may be written.
        QVERIFY(!QFile::exists(execPath("p.bin")) && !QFile::exists(execPath("none.obj")));
    }

    void unwritableProgramFile()
    {
        QVERIFY(writeFile(execPath("w.z80"), " nop\n"));
        // A folder in the way cannot be removed or replaced, even by root.
        QVERIFY(QDir(m_exec).mkdir("w.82p"));
        // The batch cannot write w.82p: status 3, with the path in the message.
        const BatchRun run = runBatch({"w"});
        QCOMPARE(run.exitCode, 3);
        QVERIFY2(run.err.contains("w.82p"), qPrintable(run.err));
    }
};

// Runs every private slot as a test under a QCoreApplication. The .moc include after it is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(tst_Crasm)
#include "tst_crasm.moc"
