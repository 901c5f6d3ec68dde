// Real builds: the editor's build commands with the real exec/crasm.bat and
// assembler, and the program file they put beside the source.

#include "buildfixture.h"

#include "build/buildcommands.h"
#include "programfilecheck.h"

namespace {

// Classic TASM style: labels in column 1 without colons, tabs, `\` between
// statements, a macro and equates from an include beside the source.
const QByteArray hello = "; HELLO: a tiny program\r\n"
                         "#include \"defs.inc\"\r\n"
                         "\t.org\tORIGIN\r\n"
                         "start:\r\n"
                         "\tld\ta,VERSION\r\n"
                         "\tld\t(counter),a\r\n"
                         "\tld hl,text \\ call show\r\n"
                         "\tret\r\n"
                         "show\tret\r\n"
                         "counter\t.db\t0\r\n"
                         "text\t.db\t\"HI\",0\r\n"
                         "\t.end\r\n";
// Written as defs.inc beside the source, where its #include finds it; VERSION is a #define of an
// expression, not a plain number.
const QByteArray defs = "ORIGIN\t.equ\t9104h\n#define VERSION 1+2\n";

} // namespace

// Each test builds through the real batch and assembler that installRealBatch puts in place, and
// reads the outcome from the messages the fixture's dialogs record.
class tst_RealBuild : public QObject {
    Q_OBJECT

private slots:
#ifdef QUILLON_HAVE_TIFILES
    // The library's init and exit bracket all the tests, only in builds that define
    // QUILLON_HAVE_TIFILES.
    void initTestCase()
    {
        tifiles_library_init();
    }
    void cleanupTestCase()
    {
        tifiles_library_exit();
    }
#endif

    void buildsAProgramBesideTheSource_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("variable");
        QTest::newRow("asm") << "hello.asm" << QByteArray("Hello");
        // The second row checks that an upper-case extension, spaces and a semicolon in the name
        // still give a program beside the source, under the variable name this row expects.
        QTest::newRow("z80, spaces and ;") << "my prog; x.Z80" << QByteArray("Myprogx");
    }

    void buildsAProgramBesideTheSource()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, variable);
        BuildFixture f;
        f.installRealBatch();
        writeFile(f.workPath("defs.inc"), defs);
        frmNotePad *document = f.open(name, hello);
        QVERIFY(document);

        compileSave(*document);

        QVERIFY2(f.t.dialogs().messages().isEmpty(), qPrintable(f.t.dialogs().messages().value(0).text));
        // Only the last extension is dropped: "my prog; x.Z80" becomes "my prog; x.82p".
        const QString target = f.workPath(name.section('.', 0, -2) + ".82p");
        QVERIFY(QFile::exists(target));
        // The program beside the source must equal the file of the same name that the build left
        // in the exec folder.
        QCOMPARE(readFile(target), readFile(f.execPath(QFileInfo(target).fileName())));

        // Passes only when crashProgramProblem reports no problem for the expected variable name
        // and code bytes.
        QCOMPARE(
            crashProgramProblem(target, variable, QByteArray::fromHex("3E03 321191 211291 CD1091 C9 C9 00 484900")),
            QString());
    }

    void errorsAreReportedWithTheirFileAndLine_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("include");
        QTest::addColumn<QString>("problem");
        QTest::newRow("in the source") << hello + "\tlb a,1\r\n"
                                       << defs << "hello.asm line 0013: unknown instruction: LB";
        QTest::newRow("in an include beside the source") << hello << defs + "\n\tjp nowhere\n"
                                                         << "defs.inc line 0004: undefined label: nowhere";
    }

    void errorsAreReportedWithTheirFileAndLine()
    {
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, include);
        QFETCH(QString, problem);
        BuildFixture f;
        f.installRealBatch();
        writeFile(f.workPath("defs.inc"), include);
        // A program left by an earlier build must survive a failed build untouched.
        writeFile(f.workPath("hello.82p"), "earlier");
        frmNotePad *document = f.open("hello.asm", source);
        QVERIFY(document);

        compileSave(*document);

        QCOMPARE(f.t.dialogs().messages().size(), 1);
        const QString text = f.t.dialogs().messages().constFirst().text;
        QVERIFY2(text.startsWith("The build of hello.asm failed (exit status 1)."), qPrintable(text));
        // The problem must stand on a line of its own inside the message.
        QVERIFY2(text.contains("\n" + problem + "\n"), qPrintable(text));
        QCOMPARE(readFile(f.workPath("hello.82p")), QByteArray("earlier"));
    }

    // A missing include makes every label it defined undefined: the message
    // box starts at the cause and says how many errors there are in all.
    void theFirstErrorShownIsTheCause()
    {
        BuildFixture f;
        f.installRealBatch();
        QByteArray source = " .org 9104h\n#include \"missing.inc\"\n";
        for (int i = 1; i <= 20; ++i)
            source += " ld a,VALUE" + QByteArray::number(i) + "\n";
        frmNotePad *document = f.open("hello.asm", source);
        QVERIFY(document);

        compileSave(*document);

        QCOMPARE(f.t.dialogs().messages().size(), 1);
        const QString text = f.t.dialogs().messages().constFirst().text;
        // Blank lines split the message into three blocks: the heading, the listed errors, and the
        // total.
        const QStringList parts = text.split("\n\n");
        QCOMPARE(parts.size(), 3);
        QVERIFY2(parts.at(1).startsWith("hello.asm line 0002: cannot open include file \"missing.inc\""),
                 qPrintable(text));
        // The error block holds 14 line breaks, fewer than the 21 errors, so only the first ones
        // are listed and the total accounts for the rest.
        QCOMPARE(parts.at(1).count('\n'), 14);
        QVERIFY2(parts.at(2).startsWith("21 errors in all"), qPrintable(text));
        // A failed build leaves no program where none existed before.
        QVERIFY(!QFile::exists(f.workPath("hello.82p")));
    }
};

QTEST_MAIN(tst_RealBuild)
#include "tst_realbuild.moc"
