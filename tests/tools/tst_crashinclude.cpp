// The shell's include we ship, crash82.inc, as CrASH programs use it: built
// through the real exec/crasm.bat from a copy of the built exec/ folder.
// Every value is typed here a second time, from the shell's documentation,
// so that a slip in the include shows.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Each test copies the built batch, assembler and include into a fresh exec/ folder, writes
// prog.asm there, runs crasm.bat through build(), and compares the bytes image() cuts from
// prog.82p with the values typed in the test.
class tst_CrashInclude : public QObject {
    Q_OBJECT

private:
    // Created in init() and deleted in cleanup(). Deleting it removes the whole folder, with the
    // copies and every build's output, so no test can read another test's prog.82p.
    QTemporaryDir *m_dir = nullptr;
    // The exec/ folder inside m_dir. Every file the tests write or read is named relative to it
    // through execPath().
    QString m_exec;
    // Holds standard error of the most recent build() only. A timeout puts its own message here
    // instead.
    QString m_err;

    QString execPath(const QString &name) const { return m_exec + QLatin1Char('/') + name; }

    // Returns false when the file cannot be opened, when fewer than data.size() bytes are written,
    // or when the flush fails. QFile closes the file when f leaves scope.
    static bool writeFile(const QString &path, const QByteArray &data)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.flush();
    }

    // Builds prog.asm with crasm.bat; the exit status, standard error in m_err.
    int build(const QByteArray &source)
    {
        // With the old program removed first, a build that writes nothing leaves no prog.82p.
        // image() then reports "(no program file)" instead of comparing an earlier image.
        QFile::remove(execPath("prog.82p"));
        if (!writeFile(execPath("prog.asm"), source))
            return -1;
        QProcess p;
        p.setWorkingDirectory(m_exec);
        // The variables inherited by the test process are copied first, then the two the editor
        // sets are adjusted.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Dropping QUILLON_SOURCE_DIR keeps a source folder that leaks in from the test's
        // environment out of the include search. #include "crash82.inc" is then found only in
        // exec/, where init() put the built one.
        env.remove("QUILLON_SOURCE_DIR");
        // Naming prog.asm makes the batch build exactly that file, instead of choosing a source of
        // base prog on its own.
        env.insert("QUILLON_SOURCE_FILE", "prog.asm");
        p.setProcessEnvironment(env);
        p.start(execPath("crasm.bat"), {"prog"});
        // On a timeout the batch is killed and briefly waited for, so it does not outlive the
        // temporary folder. The -1 it returns fails every QCOMPARE against 0 or 1.
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished(5000);
            m_err = "crasm.bat did not finish within 30 s";
            return -1;
        }
        m_err = QString::fromLocal8Bit(p.readAllStandardError());
        // A crashed process has no meaningful exit code, so it gives -1, as a timeout does.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // The image the shell places at 9104h: the file's data after D5 00 11.
    QByteArray image()
    {
        // Offsets follow the layout traced in tst_Crasm::buildsACrashStyleProgram. 11 signature
        // bytes, a 42-byte comment and three 2-byte lengths put the type byte at 59. An 8-byte
        // name and two more lengths follow, so D5 00 11 sits at 72 and the image starts at 75.
        QFile f(execPath("prog.82p"));
        if (!f.open(QIODevice::ReadOnly))
            return "(no program file)";
        const QByteArray file = f.readAll();
        // z80tasm's --plain output has type 05 at 59 and its image at 72, so such a file is
        // refused here rather than cut at the wrong place.
        if (file.mid(59, 1) != "\x06" || file.mid(72, 3) != QByteArray::fromHex("D50011"))
            return "(not a CrASH program file)";
        // Drops the 75 header bytes and the 2-byte checksum at the end. For example, an 80-byte
        // file holds 3 image bytes.
        return file.mid(75, file.size() - 77);
    }

    // Lays each value out as a little-endian 16-bit word, the way .dw emits it: 0x9104 becomes 04
    // 91. Bits above 16 are dropped.
    static QByteArray words(const QList<int> &values)
    {
        QByteArray bytes;
        for (int v : values)
            bytes += char(v & 0xFF) + QByteArray(1, char(v >> 8 & 0xFF));
        return bytes;
    }

private slots:
    // Runs before each test, and before each data row of a data-driven test, so every build starts
    // from untouched copies.
    void init()
    {
        const QString built = qEnvironmentVariable("QUILLON_EXEC_DIR");
        QVERIFY2(!built.isEmpty(), "QUILLON_EXEC_DIR is not set (run through CTest)");
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        m_exec = m_dir->filePath("exec");
        QVERIFY(QDir().mkpath(m_exec));
        // Permissions are set from the built files so that crasm.bat and z80tasm stay runnable in
        // the copy. The failure message names the built file that could not be copied.
        for (const QString name : {"crasm.bat", "z80tasm", "crash82.inc"}) {
            QVERIFY2(QFile::copy(built + "/" + name, execPath(name)), qPrintable(built + "/" + name));
            QVERIFY(QFile::setPermissions(execPath(name), QFile::permissions(built + "/" + name)));
        }
    }

    // Deleting the QTemporaryDir removes exec/ and all it holds.
    void cleanup()
    {
        delete m_dir;
        m_dir = nullptr;
    }

    // As the shell's kit builds them: the include sets the origin, whether
    // or not the program repeats it, and a program may end with .end or not.
    void programStartsAtTheShellsAddress_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("include only") << QByteArray("#include \"crash82.inc\"\n") << QByteArray();
        QTest::newRow("origin repeated, .end")
            << QByteArray("#include \"crash82.inc\"\n\t.org START_ADDR\n") << QByteArray("\t.end\n");
        // The directive and the file name differ in case from the other rows. The include must
        // still be found, and it must still set the origin.
        QTest::newRow("include named in upper case") << QByteArray(".include \"CRASH82.INC\"\n") << QByteArray();
    }

    void programStartsAtTheShellsAddress()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        const QByteArray source = before
                                  + "\t.db \"Include test\",0\n"
                                    "Start:\n"
                                    "\tROM_CALL(CLEARLCD)\n"
                                    "\tTEXT_START\n"
                                    "\tld a,K_N\n"
                                    "\tcp K_n\n"
                                    "\tld hl,Start\n"
                                    "\tTEXT_END\n"
                                    "\tret\n"
                                  + after;
        // Status 0 with nothing on standard error: a warning from the include would fail the test
        // too.
        QCOMPARE(build(source), 0);
        QVERIFY2(m_err.isEmpty(), qPrintable(m_err));
        QByteArray expected = QByteArray("Include test") + '\0';
        // The K_N and K_n bytes, A8 and FB, are 168 and 251, the values valuesOfTheNames expects.
        // So two names that differ only in case keep their own values.
        expected += QByteArray::fromHex("CD748D 9A38"   // ROM_CALL(CLEARLCD)
                                        "FDCB0D8E"      // TEXT_START: res 1,(iy+0Dh)
                                        "FDCB0D96"      //   res 2,(iy+0Dh)
                                        "CD748D CA38"   //   ROM_CALL(CLEAR_DISP)
                                        "210000 220C80" //   ld hl,0 / ld (CURSOR_POS),hl
                                        "3EA8 FEFB"     // ld a,K_N / cp K_n
                                        "21 1191"       // ld hl,Start: 9104h + 13
                                        "FDCB0DD6"      // TEXT_END: set 2,(iy+0Dh)
                                        "FDCB0DCE"      //   set 1,(iy+0Dh)
                                        "C9");
        // Hex with spaces makes a mismatch readable byte by byte in the failure message.
        QCOMPARE(image().toHex(' '), expected.toHex(' '));
    }

    // Some names share a value on purpose: G_RIGTH and G_RIGHT are both 03, and K_RIGTH and
    // K_RIGHT are both 1. _GRBUFCPY_V and _GETKEY repeat DISP_GRAPH's 38AC and KEY_HAND's 3924,
    // and each FREE_ area starts where a system area does, for example FREE_A1 at GRAPH_MEM's
    // 88B8.
    void valuesOfTheNames_data()
    {
        QTest::addColumn<QByteArray>("names");
        QTest::addColumn<QList<int>>("values");
        QTest::newRow("system memory") << QByteArray(
            "KEY_0,KEY_1,KEY_2,KEY_STAT,LAST_KEY,CONTRAST,CURSOR_POS,CURSOR_ROW,CURSOR_COL,"
            "BUSY_COUNTER,BUSY_BITMAP,OP1,OP2,OP3,OP4,OP5,OP6,TEXT_MEM,GRAF_CURS,CURSOR_X,"
            "CURSOR_Y,APD_BUF,_IY_TABLE,GRAPH_MEM,TEXT_MEM2,WIN_START,WIN_END,CRASH_VER,"
            "VAT_START,APD_FREE,INT_STATE,START_ADDR")
                                       << QList<int>{0x8000, 0x8001, 0x8002, 0x8004, 0x8006, 0x8008, 0x800C, 0x800C,
                                                     0x800D, 0x8026, 0x8027, 0x8028, 0x8033, 0x803E, 0x8049, 0x8054,
                                                     0x805F, 0x808F, 0x8215, 0x8215, 0x8216, 0x8228, 0x8528, 0x88B8,
                                                     0x8BDF, 0x8C8F, 0x8C90, 0x8D73, 0xFE6E, 0x8D70, 0x8D72, 0x9104};
        QTest::newRow("free memory") << QByteArray("FREE_A1,FREE_A2,FREE_A3,FREE_B,FREE_C")
                                     << QList<int>{0x88B8, 0x808F, 0x8028, 0x8BDF, 0x8228};
        QTest::newRow("shell calls") << QByteArray("EXIT_2_TIOS,RAND,CP_HL_BC,CR_KHAND,CR_GRBCopy")
                                     << QList<int>{0x8D88, 0x8D8B, 0x8D8E, 0x8D91, 0x8D94};
        QTest::newRow("ROM at fixed addresses")
            << QByteArray("LD_HL_MHL,CP_HL_DE,UNPACK_HL,DIV_HL_A,KEY_READ,STORE_KEY,GET_KEY,DISP_DELAY,FIND_PIXEL")
            << QList<int>{0x0033, 0x0095, 0x00A1, 0x00A3, 0x01B8, 0x01C7, 0x01D4, 0x07F3, 0x4166};
        QTest::newRow("ROM_CALL operands")
            << QByteArray("TR_CHARPUT,TX_CHARPUT,D_ZT_STR,D_LT_STR,D_HL_DECI,LAST_LINE,NEXT_LINE,SCROLL_UP,"
                          "UP_TEXT,M_CHARPUT,D_ZM_STR,D_LM_STR,CLEARLCD,CLEARTEXT_W,CLEARTEXT_F,CLEAR_DISP,"
                          "BACKUP_DISP,RESTOR_DISP,DISP_GRAPH,KEY_HAND,_GRBUFCPY_V,_GETKEY")
            << QList<int>{0x3738, 0x39D2, 0x38FA, 0x373E, 0x387C, 0x3774, 0x377A, 0x3786, 0x37F2, 0x37CE, 0x37D4,
                          0x37DA, 0x389A, 0x37B0, 0x37A4, 0x38CA, 0x39C6, 0x38DC, 0x38AC, 0x3924, 0x38AC, 0x3924};
        QTest::newRow("ports") << QByteArray("P_LINK,P_KEYBOARD,P_ROM,P_STATUS,P_INT,P_LCD_CON,P_LCD_DATA")
                               << QList<int>{0x00, 0x01, 0x02, 0x03, 0x04, 0x10, 0x11};
        QTest::newRow("scan codes") << QByteArray(
            "G_NONE,G_DOWN,G_LEFT,G_RIGHT,G_RIGTH,G_UP,G_ENTER,G_PLUS,G_MINUS,G_TIMES,G_DIV,"
            "G_CARROT,G_CLEAR,G_NEG,G_3,G_6,G_9,G_PARENR,G_TAN,G_VARS,G_PERIOD,G_2,G_5,G_8,"
            "G_PARENL,G_COS,G_PRGM,G_STAT,G_0,G_1,G_4,G_7,G_COMMA,G_SIN,G_MATRIX,G_XTO,G_ON,"
            "G_STO,G_LN,G_LOG,G_SQR,G_INVE,G_MATH,G_ALPHA,G_GRAPH,G_TRACE,G_ZOOM,G_WINDOW,"
            "G_YEDIT,G_2ND,G_MODE,G_DEL")
                                    << QList<int>{0x00, 0x01, 0x02, 0x03, 0x03, 0x04, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,
                                                  0x0E, 0x0F, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x19, 0x1A,
                                                  0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                                                  0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x30,
                                                  0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38};
        QTest::newRow("key codes, editing and menus")
            << QByteArray("K_RIGTH,K_RIGHT,K_LEFT,K_UP,K_DOWN,K_ENTER,K_CLEAR,K_DEL,K_INS,K_RCL,K_ENTRY,K_BOL,"
                          "K_EOL,K_PRGM,K_ZOOM,K_DRAW,K_PLOT,K_MATH,K_TEST,K_VARS,K_MEM,K_MATRIX,K_STAT,"
                          "K_ANGLE,K_LIST,K_CALC,K_QUIT,K_LINK,K_GRAPH,K_MODE,K_WINDOW,K_YEDIT,K_TABLE,"
                          "K_TBLSET,K_TRACE")
            << QList<int>{1,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 45, 46, 47, 48, 49,
                          50, 52, 53, 54, 55, 57, 58, 59, 64, 65, 69, 70, 73, 74, 75, 76, 93};
        QTest::newRow("key codes, operators and digits")
            << QByteArray("K_PLUS,K_MINUS,K_TIMES,K_DIV,K_POWER,K_LPAREN,K_RPAREN,K_LBRACK,K_RBRACK,K_STO,"
                          "K_COMMA,K_NEG,K_PERIOD,K_0,K_1,K_2,K_3,K_4,K_5,K_6,K_7,K_8,K_9,K_EE,K_SEMI")
            << QList<int>{129, 130, 131, 132, 133, 134, 135, 136, 137, 139, 140, 141, 142,
                          143, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154};
        QTest::newRow("key codes, letters")
            << QByteArray("K_A,K_B,K_C,K_D,K_E,K_F,K_G,K_H,K_I,K_J,K_K,K_L,K_M,K_N,K_O,K_P,K_Q,K_R,K_S,K_T,"
                          "K_U,K_V,K_W,K_X,K_Y,K_Z")
            << QList<int>{155, 156, 157, 158, 159, 160, 161, 162, 163, 164, 165, 166, 167,
                          168, 169, 170, 171, 172, 173, 174, 175, 176, 177, 178, 179, 180};
        QTest::newRow("key codes, functions")
            << QByteArray("K_XTO,K_PI,K_INVERSE,K_SIN,K_ASIN,K_COS,K_ACOS,K_TAN,K_ATAN,K_SQR,K_SQRT,K_LN,"
                          "K_EX,K_LOG,K_TENP,K_ANS,K_COLON,K_QUEST,K_QUOTE,K_THETA,K_LBRACE,K_RBRACE,K_ABS,"
                          "K_L1,K_L2,K_L3,K_L4,K_L5,K_L6,K_n,K_Vn1,K_Un1")
            << QList<int>{181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 198,
                          199, 203, 204, 205, 237, 238, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253};
    }

    void valuesOfTheNames()
    {
        QFETCH(QByteArray, names);
        QFETCH(QList<int>, values);
        // Counts the row first. A name or value left out would otherwise shift every later word
        // and show only as a long hex mismatch.
        QCOMPARE(names.count(',') + 1, values.size());
        // All names of a row go on one .dw line after the include. The include's origin puts them
        // at 9104h, so the image holds nothing but these words. A name the include lacks fails the
        // build as an undefined label.
        QCOMPARE(build("#include \"crash82.inc\"\n\t.dw " + names + "\n"), 0);
        QVERIFY2(m_err.isEmpty(), qPrintable(m_err));
        QCOMPARE(image().toHex(' '), words(values).toHex(' '));
    }

    // No expression can name K_Y-VARS (it reads as K_Y minus VARS), but the
    // include must define it: a second definition is refused.
    void hyphenatedNameIsDefined()
    {
        QCOMPARE(build("#include \"crash82.inc\"\nK_Y-VARS = 56\n"), 1);
        QVERIFY2(m_err.startsWith("prog.asm line 0002: duplicate label: K_Y-VARS"), qPrintable(m_err));
    }
};

// Runs every private slot as a test under a QCoreApplication. The .moc include after it is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(tst_CrashInclude)
#include "tst_crashinclude.moc"
