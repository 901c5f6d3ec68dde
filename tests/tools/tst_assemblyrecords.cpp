// What an assembly tells the editor beyond the program bytes: every name
// the program defines with the file and line that define it, and for every
// line its address, bytes and clock cycles, and the listing made of them.

#include "asm/assembler.h"
#include "asm/listing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// On failure, its QVERIFY2 and QCOMPARE return from this helper only, not from the calling test.
void writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(text), text.size());
}

// Matches the name and the module exactly, with an empty module by default; it returns null when
// none matches, which QVERIFY2 in the caller turns into a failure.
const z80asm::SymbolDefinition *find(const z80asm::AssemblyResult &r, const std::string &name,
                                     const std::string &module = {})
{
    for (const z80asm::SymbolDefinition &s : r.symbols) {
        if (s.name == name && s.module == module)
            return &s;
    }
    return nullptr;
}

// Upper-case hex with blanks between the bytes, such as 3E 05 3C, as the tests compare it.
QByteArray hex(const std::vector<uint8_t> &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size())).toHex(' ').toUpper();
}

} // namespace

class tst_AssemblyRecords : public QObject {
    Q_OBJECT

private slots:
    // A small project of two files: the main source and a header it
    // includes, which includes another.
    void symbolsAcrossIncludesModulesAndMacros()
    {
        QTemporaryDir dir;
        writeText(dir.filePath("game.asm"),
                  "#include \"defs.inc\"\n" // 1
                  " .org 9104h\n"           // 2
                  "start:\n"                // 3
                  " ld a,SPEED\n"           // 4
                  " .module one\n"          // 5
                  "_loop djnz _loop\n"      // 6
                  " .module two\n"          // 7
                  "_loop: ret\n"            // 8
                  "MAKE(lives)\n");         // 9
        writeText(dir.filePath("defs.inc"),
                  "#include \"keys.inc\"\n"     // 1
                  "SPEED = 3\n"                 // 2
                  "#define MAKE(n) n .db 1\n"); // 3
        writeText(dir.filePath("keys.inc"), "\n\nK_Y-VARS .equ 56\n");

        z80asm::Assembler assembler({dir.path().toStdString()});
        const std::string main = dir.filePath("game.asm").toStdString();
        const z80asm::AssemblyResult r = assembler.assembleFile(main, "game.asm");
        QVERIFY2(r.ok(), r.errors.empty() ? "" : r.errors.front().message.c_str());

        struct Expected {
            const char *name;
            const char *module;
            z80asm::SymbolDefinition::Kind kind;
            const char *file;
            int line;
            int value;
        };
        const QString inc = dir.filePath("defs.inc");
        // Values follow from sizes. start is at 9104h, and the two bytes of ld a,SPEED put module
        // one's _loop at 9106h. Its two-byte djnz puts module two's _loop at 9108h, and the
        // one-byte ret puts lives at 9109h.
        const Expected expected[] = {
            {"start", "", z80asm::SymbolDefinition::Label, "game.asm", 3, 0x9104},
            {"SPEED", "", z80asm::SymbolDefinition::Equate, "defs.inc", 2, 3},
            {"K_Y-VARS", "", z80asm::SymbolDefinition::Equate, "keys.inc", 3, 56},
            {"_loop", "one", z80asm::SymbolDefinition::Label, "game.asm", 6, 0x9106},
            {"_loop", "two", z80asm::SymbolDefinition::Label, "game.asm", 8, 0x9108},
            {"lives", "", z80asm::SymbolDefinition::Label, "game.asm", 9, 0x9109},
            {"MAKE", "", z80asm::SymbolDefinition::Macro, "defs.inc", 3, 0},
        };
        for (const Expected &e : expected) {
            const z80asm::SymbolDefinition *s = find(r, e.name, e.module);
            QVERIFY2(s, e.name);
            QCOMPARE(int(s->kind), int(e.kind));
            QCOMPARE(QString::fromStdString(s->file), QString::fromLatin1(e.file));
            QCOMPARE(s->line, e.line);
            // A macro has no value to compare, so only its kind, file and line are checked.
            if (e.kind != z80asm::SymbolDefinition::Macro)
                QCOMPARE(s->value, e.value);
        }
        // The path is the file as found, so the editor can open it.
        QCOMPARE(QString::fromStdString(find(r, "SPEED")->path), inc);
        // path is the full name passed to assembleFile, while file holds the bare name checked
        // above.
        QCOMPARE(find(r, "start")->path, main);
    }

    // One LineRecord for each source line, a comment-only line included. A line with two
    // statements joined by a backslash carries the bytes and cycles of both.
    void linesCarryAddressBytesAndCycles()
    {
        z80asm::Assembler assembler;
        const z80asm::AssemblyResult r = assembler.assembleText(" .org 100h\n"
                                                                "top: ld a,5 \\ inc a ; two statements\n"
                                                                " djnz top\n"
                                                                " ; nothing\n"
                                                                " .db 1,2,3,4,5,6\n");
        QVERIFY(r.ok());
        QCOMPARE(r.lines.size(), size_t(5));
        const z80asm::LineRecord &both = r.lines[1];
        QCOMPARE(both.address, 0x100);
        QCOMPARE(hex(both.bytes), QByteArray("3E 05 3C"));
        // ld a,n is 7 T-states and inc a is 4, so 11; with no branch, taken and not taken agree.
        QCOMPARE(both.cycles.taken, 11);
        QCOMPARE(both.cycles.notTaken, 11);
        // DJNZ costs 13 when it jumps and 8 when it falls through.
        QCOMPARE(r.lines[2].cycles.taken, 13);
        QCOMPARE(r.lines[2].cycles.notTaken, 8);
        QVERIFY(r.lines[3].bytes.empty());
        // .db is data, so its cycles are unknown rather than zero.
        QVERIFY(!r.lines[4].cycles.known());
        // A line of text given to assembleText counts as the main source.
        QVERIFY(r.lines[0].inMain);
    }

    // Columns are a four-digit line number, the address, the bytes, the cycles (taken/not taken
    // when they differ) and the source text as written, tab included. ld (ix+1),12 takes four
    // bytes, so ret sits at 910Ah.
    void listing()
    {
        z80asm::Assembler assembler;
        const z80asm::AssemblyResult r = assembler.assembleText(" .org 9104h\n"
                                                                "loop: djnz loop\n"
                                                                " ld (ix+1),12\n"
                                                                "\tret\n");
        QVERIFY(r.ok());
        QCOMPARE(QString::fromStdString(z80asm::formatListing(r)),
                 QStringLiteral("0001   9104                         .org 9104h\n"
                                "0002   9104  10 FE        13/8     loop: djnz loop\n"
                                "0003   9106  DD 36 01 0C  19        ld (ix+1),12\n"
                                "0004   910A  C9           10       \tret\n"));
    }

    // Each included file is wrapped in ;;; begin and ;;; end markers, and its line numbers restart
    // inside it. The includer's numbering goes on after the end marker.
    void listingNamesTheIncludes()
    {
        // main.asm includes a.inc, which includes b.inc; main goes on after.
        QTemporaryDir dir;
        writeText(dir.filePath("main.asm"), " .org 9104h\n#include \"a.inc\"\n ret\n");
        writeText(dir.filePath("a.inc"), " nop\n#include \"b.inc\"\n inc a\n");
        writeText(dir.filePath("b.inc"), " dec a\n");
        z80asm::Assembler assembler({dir.path().toStdString()});
        const z80asm::AssemblyResult r = assembler.assembleFile(dir.filePath("main.asm").toStdString(), "main.asm");
        QVERIFY(r.ok());
        // Each row as its line number and text, the markers as they are.
        QStringList rows;
        // Source text starts at column 35 of a listing row, and markers are kept whole.
        // SkipEmptyParts drops the empty piece after the last newline.
        for (const QString &row : QString::fromStdString(z80asm::formatListing(r)).split('\n', Qt::SkipEmptyParts))
            rows << (row.startsWith(";;;") ? row : row.left(4) + ' ' + row.mid(35).trimmed());
        QCOMPARE(rows, QStringList({"0001 .org 9104h", "0002 #include \"a.inc\"", ";;; begin a.inc", "0001 nop",
                                    "0002 #include \"b.inc\"", ";;; begin b.inc", "0001 dec a", ";;; end b.inc",
                                    "0003 inc a", ";;; end a.inc", "0003 ret"}));
    }
};

QTEST_APPLESS_MAIN(tst_AssemblyRecords)
#include "tst_assemblyrecords.moc"
