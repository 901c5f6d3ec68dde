/*
 * Checks styles(), which takes a pointer and a byte count and returns one style byte per input
 * byte, against hand-written cases and against the assembler itself. The table-driven cases pair a
 * line with a piece and the style every byte of that piece must get. The word-table test makes the
 * assembler and the colouring agree on every listed word, both as the table spells it and
 * lower-cased. The number test expects Number exactly for the tokens the assembler accepts after
 * .dw, and a last test checks that CR, LF and CR LF each end a line and reset its state.
 */
#include "documents/sourcecolouring.h"

#include "asm/assembler.h"
#include "asm/instructionencoder.h"
#include "asm/operand.h"
#include "asm/wordtable.h"

#include <QTest>

using namespace SourceColouring;

// Registers Style with the meta-type system so addColumn and QFETCH can carry it in the data
// table.
Q_DECLARE_METATYPE(SourceColouring::Style)

class tst_SourceColouring : public QObject {
    Q_OBJECT

private slots:
    // A line, the piece of it to look at (its first occurrence, or the one
    // after the given offset) and the style every byte of that piece must have.
    void stylesOfPieces_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("piece");
        // Offset handed to indexOf so a row can skip earlier occurrences of the piece; most rows
        // use 0.
        QTest::addColumn<int>("from");
        QTest::addColumn<SourceColouring::Style>("style");

        QTest::newRow("mnemonic") << QByteArray("\tld a,5") << QByteArray("ld") << 0 << Mnemonic;
        QTest::newRow("mnemonic upper case") << QByteArray("  LDIR") << QByteArray("LDIR") << 0 << Mnemonic;
        QTest::newRow("register") << QByteArray("\tld a,5") << QByteArray("a") << 0 << Register;
        QTest::newRow("register pair") << QByteArray("\tld hl,(ix+5)") << QByteArray("hl") << 0 << Register;
        QTest::newRow("index register") << QByteArray("\tld hl,(ix+5)") << QByteArray("ix") << 0 << Register;
        QTest::newRow("condition") << QByteArray("\tjp nz,loop") << QByteArray("nz") << 0 << Register;
        QTest::newRow("label reference") << QByteArray("\tjp nz,loop") << QByteArray("loop") << 0 << Default;
        // The apostrophe closes the register name af' instead of opening a character constant; the
        // next row checks that the following ; still starts a Comment rather than sitting inside a
        // string.
        QTest::newRow("af' is a register") << QByteArray("\tex af,af'") << QByteArray("af'") << 6 << Register;
        QTest::newRow("after af' no string")
            << QByteArray("\tex af,af' ; swap") << QByteArray("; swap") << 0 << Comment;
        QTest::newRow("label with colon") << QByteArray("start:\tld a,1") << QByteArray("start:") << 0 << Label;
        QTest::newRow("label without colon") << QByteArray("start\tld a,1") << QByteArray("start") << 0 << Label;
        QTest::newRow("label alone") << QByteArray("_loop") << QByteArray("_loop") << 0 << Label;
        QTest::newRow("instruction after label") << QByteArray("start: ld a,1") << QByteArray("ld") << 0 << Mnemonic;
        // In column 1 a word is taken as a label even when it spells a mnemonic, while the
        // indented LDIR above is Mnemonic.
        QTest::newRow("ret in column 1 is a label") << QByteArray("ret") << QByteArray("ret") << 0 << Label;
        QTest::newRow("directive with dot") << QByteArray("\t.org 9327h") << QByteArray(".org") << 0 << Directive;
        QTest::newRow("directive with hash")
            << QByteArray("#include \"crash82.inc\"") << QByteArray("#include") << 0 << Directive;
        QTest::newRow("equ without dot") << QByteArray("SIZE equ 10") << QByteArray("equ") << 0 << Directive;
        // The assembler takes no other directive without its `.` or `#`.
        QTest::newRow("db without dot is no directive") << QByteArray("\tdb 1,2") << QByteArray("db") << 0 << Default;
        // A dotted word outside the directive set stays Default, so the dot alone does not make a
        // directive.
        QTest::newRow("an unknown .word is no directive")
            << QByteArray("\t.frob 1") << QByteArray(".frob") << 0 << Default;
        QTest::newRow("sli is an instruction") << QByteArray("\tsli b") << QByteArray("sli") << 0 << Mnemonic;
        QTest::newRow("sl1 is one too, as in TASM's table")
            << QByteArray("\tsl1 b") << QByteArray("sl1") << 0 << Mnemonic;
        QTest::newRow("xh is a label") << QByteArray("\tld a,xh") << QByteArray("xh") << 0 << Default;
        // Suffix and digits must agree: 12b has a 2, which is no binary digit, and 1Bd has a B,
        // which is no decimal digit, so both stay Default, while 1Bh, all hex digits with an h, is
        // a Number; %012 fails the same way.
        QTest::newRow("12b is no number") << QByteArray("\tld a,12b") << QByteArray("12b") << 0 << Default;
        QTest::newRow("1Bd is no number") << QByteArray("\tld a,1Bd") << QByteArray("1Bd") << 0 << Default;
        QTest::newRow("1Bh is one") << QByteArray("\tld a,1Bh") << QByteArray("1Bh") << 0 << Number;
        QTest::newRow("%012 is no number") << QByteArray("\tld a,%012") << QByteArray("%012") << 0 << Default;
        QTest::newRow("foo.bar is one name") << QByteArray("\tld a,foo.bar") << QByteArray("foo.bar") << 0 << Default;
        // A column-1 label takes every byte up to the blank, so the - in K_Y-VARS belongs to the
        // label rather than being an operator.
        QTest::newRow("a label runs to a blank") << QByteArray("K_Y-VARS = 56") << QByteArray("K_Y-VARS") << 0 << Label;
        // With no blank, the label stops at =, so 168 after it is read as a Number and not as part
        // of the label.
        QTest::newRow("a label ends at =") << QByteArray("K_N=168") << QByteArray("168") << 0 << Number;
        QTest::newRow("equ after label") << QByteArray("SIZE .equ 10") << QByteArray(".equ") << 0 << Directive;
        QTest::newRow("include file name")
            << QByteArray("#include \"crash82.inc\"") << QByteArray("\"crash82.inc\"") << 0 << String;
        QTest::newRow("string with escaped quote")
            << QByteArray("\t.db \"a\\\"b\",0") << QByteArray("\"a\\\"b\"") << 0 << String;
        // Searching from 10 lands on the 0 at offset 12, after the closing quote at 10, which
        // shows that the escaped quote at 8 did not end the string early.
        QTest::newRow("after string") << QByteArray("\t.db \"a\\\"b\",0") << QByteArray("0") << 10 << Number;
        QTest::newRow("semicolon in string") << QByteArray("\t.db \";\",1") << QByteArray("\";\"") << 0 << String;
        QTest::newRow("character constant") << QByteArray("\tld a,'A'") << QByteArray("'A'") << 0 << String;
        QTest::newRow("semicolon as character") << QByteArray("\tcp ';' ; end") << QByteArray("';'") << 0 << String;
        QTest::newRow("comment after character") << QByteArray("\tcp ';' ; end") << QByteArray("; end") << 0 << Comment;
        QTest::newRow("comment") << QByteArray("; whole line") << QByteArray("; whole line") << 0 << Comment;
        QTest::newRow("hex dollar") << QByteArray("\tld a,$1F") << QByteArray("$1F") << 0 << Number;
        QTest::newRow("dollar alone") << QByteArray("\tjr $") << QByteArray("$") << 0 << Default;
        QTest::newRow("hex suffix") << QByteArray("\tld a,1Fh") << QByteArray("1Fh") << 0 << Number;
        QTest::newRow("hex suffix leading zero") << QByteArray("\tld a,0A0h") << QByteArray("0A0h") << 0 << Number;
        // A leading letter makes A0h a name; the 0A0h row above shows how a leading zero turns the
        // same digits into a hex Number.
        QTest::newRow("label ending in h") << QByteArray("\tld a,A0h") << QByteArray("A0h") << 0 << Default;
        QTest::newRow("binary percent") << QByteArray("\tld a,%0101") << QByteArray("%0101") << 0 << Number;
        QTest::newRow("binary suffix") << QByteArray("\tld a,0101b") << QByteArray("0101b") << 0 << Number;
        QTest::newRow("octal at") << QByteArray("\tld a,@17") << QByteArray("@17") << 0 << Number;
        QTest::newRow("octal suffix") << QByteArray("\tld a,17o") << QByteArray("17o") << 0 << Number;
        QTest::newRow("decimal") << QByteArray("\tld a,200") << QByteArray("200") << 0 << Number;
        // After a value, % is the modulo operator, so it stays Default instead of starting a
        // binary number as in %0101.
        QTest::newRow("percent after value is modulo") << QByteArray("\tld a,7%10") << QByteArray("%") << 0 << Default;
        // A backslash separates statements on one line, so the word after it is in mnemonic
        // position again.
        QTest::newRow("statement after backslash")
            << QByteArray("\tld a,1 \\ ret") << QByteArray("ret") << 0 << Mnemonic;
        QTest::newRow("set is an instruction") << QByteArray("\tset 3,a") << QByteArray("set") << 0 << Mnemonic;
    }

    // Fails if the piece is absent from the row's offset on, requires exactly one style byte per
    // input byte, then compares every byte of the piece, so a style covering only part of a token
    // fails too.
    void stylesOfPieces()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, piece);
        QFETCH(int, from);
        QFETCH(SourceColouring::Style, style);
        const qsizetype at = line.indexOf(piece, from);
        QVERIFY2(at >= 0, "the piece is not in the line");
        const QByteArray result = styles(line.constData(), line.size());
        QCOMPARE(result.size(), line.size());
        for (qsizetype i = at; i < at + piece.size(); ++i)
            QCOMPARE(int(result[i]), int(style));
    }

    // Every word of the word table reaches the assembler as what the table
    // says it is, and is coloured as that, in either case.
    void everyWordAsTheAssemblerReadsIt()
    {
        // Guards against an empty or truncated table, which would let the loop below pass without
        // checking anything.
        QVERIFY(z80asm::wordtable::Words.count > 100);
        // Assembles the source with a fresh assembler and returns the first error that mentions
        // unknown, or an empty string; any other error is ignored, so only whether the word itself
        // is recognised matters.
        auto unknownIn = [](const QByteArray &source) {
            z80asm::Assembler assembler;
            const z80asm::AssemblyResult r = assembler.assembleText(source.toStdString());
            for (const z80asm::Diagnostic &d : r.errors)
                if (d.message.find("unknown") != std::string::npos)
                    return QString::fromStdString(d.message);
            return QString();
        };
        for (const z80asm::wordtable::Word &word : z80asm::wordtable::Words) {
            const QByteArray name(word.name);
            const unsigned kinds = word.kinds;
            // Each word is tried as the table spells it and lower-cased; when the name is already
            // lower case, both passes are the same.
            for (const QByteArray &spelled : {name, name.toLower()}) {
                auto styleOf = [&spelled](const QByteArray &line) {
                    const QByteArray result = styles(line.constData(), line.size());
                    // lastIndexOf picks the word after the prefix rather than a match inside it:
                    // for register d in tab ld d it gives offset 4, not the d of ld at 2. Only
                    // that first byte's style is returned.
                    return int(result[line.lastIndexOf(spelled)]);
                };
                if (kinds & z80asm::wordtable::Mnemonic) {
                    // isMnemonic gets the table's own spelling, while the assembler and the
                    // colouring below get both spellings.
                    QVERIFY2(z80asm::InstructionEncoder::isMnemonic(name.toStdString()), name);
                    QCOMPARE(unknownIn("\t" + spelled), QString());
                    QCOMPARE(styleOf("\t" + spelled), int(Mnemonic));
                }
                if (kinds & z80asm::wordtable::Register) {
                    // The operand parser must read the word as something other than an immediate.
                    QVERIFY2(z80asm::Operand::parse(spelled.toStdString()).kind != z80asm::Operand::Imm, name);
                    QCOMPARE(styleOf("\tld " + spelled), int(Register));
                }
                if (kinds & z80asm::wordtable::Condition) {
                    // The parsed condition code must equal the one the table stores for the word;
                    // the jp line puts the word where a condition stands, before a comma.
                    QCOMPARE(z80asm::Operand::parse(spelled.toStdString()).condition(), int(word.condition));
                    QCOMPARE(styleOf("\tjp " + spelled + ",0"), int(Register));
                }
                if (kinds & z80asm::wordtable::Directive) {
                    // A label x in column 1 puts the directive in statement position with operand
                    // 1; both prefixes are checked with the assembler, then with the colouring.
                    QCOMPARE(unknownIn("x\t." + spelled + " 1"), QString());
                    QCOMPARE(unknownIn("x\t#" + spelled + " 1"), QString());
                    QCOMPARE(styleOf("\t." + spelled), int(Directive));
                    QCOMPARE(styleOf("\t#" + spelled), int(Directive));
                }
                // Preprocessor words are tried only with # in column 1, where the colouring still
                // reports Directive.
                if (kinds & z80asm::wordtable::Preprocessor) {
                    QCOMPARE(unknownIn("#" + spelled + " 1"), QString());
                    QCOMPARE(styleOf("#" + spelled), int(Directive));
                }
            }
        }
    }

    // Numbers are coloured where the assembler reads one, and only then.
    void numbersAsTheAssemblerReadsThem_data()
    {
        QTest::addColumn<QByteArray>("token");
        for (const char *token :
             {"0",  "255", "0FFh", "1fH",   "0101b", "12b", "17o", "18o",  "17q",         "12d", "1Bd",
              "1B", "$1F", "$1G",  "%0101", "%012",  "@17", "@18", "0x12", "99999999999", "1_0"})
            QTest::newRow(token) << QByteArray(token);
    }

    // The expected style comes from the assembler: if .dw with the token assembles without errors,
    // every byte from the token to the line end must be Number, otherwise all of them Default, so
    // the two cannot drift apart on what a number is.
    void numbersAsTheAssemblerReadsThem()
    {
        QFETCH(QByteArray, token);
        z80asm::Assembler assembler;
        const bool assembles = assembler.assembleText((" .dw " + token).toStdString()).ok();
        const QByteArray line = "\tld hl," + token;
        const QByteArray result = styles(line.constData(), line.size());
        // The token is last on the line, so running to the end covers exactly its bytes; indexOf
        // finds it after the ld hl, prefix, in which none of the tokens occurs.
        for (qsizetype i = line.indexOf(token); i < line.size(); ++i)
            QCOMPARE(int(result[i]), int(assembles ? Number : Default));
    }

    void linesAreIndependent()
    {
        // A string left open on one line does not colour the next; CR, LF and
        // CR LF all end a line, and column 1 starts afresh after each.
        const QByteArray text("\t.db \"open\rlabel1\nlabel2\r\nlabel3");
        const QByteArray result = styles(text.constData(), text.size());
        // Only the first byte of each label is checked: it would be String if the open quote
        // carried over, or not Label if a line end were missed and column 1 did not restart.
        for (const char *label : {"label1", "label2", "label3"})
            QCOMPARE(int(result[text.indexOf(label)]), int(Label));
    }
};

// styles is a plain function, so the test runs without an application object.
QTEST_APPLESS_MAIN(tst_SourceColouring)
#include "tst_sourcecolouring.moc"
