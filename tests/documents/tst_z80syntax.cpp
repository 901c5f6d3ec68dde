/*
 * Checks Z80Syntax::styles, which takes a pointer and a byte count and returns one style byte per
 * input byte. It uses a table of lines, a piece of each and the style every byte of that piece
 * must get, plus a multi-line text whose line ends must reset the state. Many rows repeat those of
 * the SourceColouring test; a bare db, however, is a Directive here.
 */
#include "documents/z80syntax.h"

#include <QTest>

using namespace Z80Syntax;

// Registers Style with the meta-type system so addColumn and QFETCH can carry it in the data
// table.
Q_DECLARE_METATYPE(Z80Syntax::Style)

class tst_Z80Syntax : public QObject {
    Q_OBJECT

private slots:
    // A line, the piece of it to look at (its first occurrence, or the one
    // after the given offset) and the style every byte of that piece must have.
    void stylesOfPieces_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("piece");
        // Offset handed to indexOf so a row can skip earlier occurrences; only the af' and after
        // string rows set it.
        QTest::addColumn<int>("from");
        QTest::addColumn<Z80Syntax::Style>("style");

        QTest::newRow("mnemonic") << QByteArray("\tld a,5") << QByteArray("ld") << 0 << Mnemonic;
        QTest::newRow("mnemonic upper case") << QByteArray("  LDIR") << QByteArray("LDIR") << 0 << Mnemonic;
        QTest::newRow("register") << QByteArray("\tld a,5") << QByteArray("a") << 0 << Register;
        QTest::newRow("register pair") << QByteArray("\tld hl,(ix+5)") << QByteArray("hl") << 0 << Register;
        QTest::newRow("index register") << QByteArray("\tld hl,(ix+5)") << QByteArray("ix") << 0 << Register;
        QTest::newRow("condition") << QByteArray("\tjp nz,loop") << QByteArray("nz") << 0 << Register;
        QTest::newRow("label reference") << QByteArray("\tjp nz,loop") << QByteArray("loop") << 0 << Default;
        // The apostrophe ends the register name af' instead of opening a character constant, so
        // the comment in the next row is not swallowed into a string.
        QTest::newRow("af' is a register") << QByteArray("\tex af,af'") << QByteArray("af'") << 6 << Register;
        QTest::newRow("after af' no string") << QByteArray("\tex af,af' ; swap") << QByteArray("; swap") << 0 << Comment;
        QTest::newRow("label with colon") << QByteArray("start:\tld a,1") << QByteArray("start:") << 0 << Label;
        QTest::newRow("label without colon") << QByteArray("start\tld a,1") << QByteArray("start") << 0 << Label;
        QTest::newRow("label alone") << QByteArray("_loop") << QByteArray("_loop") << 0 << Label;
        QTest::newRow("instruction after label") << QByteArray("start: ld a,1") << QByteArray("ld") << 0 << Mnemonic;
        // In column 1 a word is a label even when it spells a mnemonic; the indented LDIR above is
        // Mnemonic.
        QTest::newRow("ret in column 1 is a label") << QByteArray("ret") << QByteArray("ret") << 0 << Label;
        QTest::newRow("directive with dot") << QByteArray("\t.org 9327h") << QByteArray(".org") << 0 << Directive;
        QTest::newRow("directive with hash") << QByteArray("#include \"crash82.inc\"") << QByteArray("#include") << 0 << Directive;
        // A bare db counts as a directive here, without a dot or hash.
        QTest::newRow("directive without dot") << QByteArray("\tdb 1,2") << QByteArray("db") << 0 << Directive;
        QTest::newRow("equ after label") << QByteArray("SIZE .equ 10") << QByteArray(".equ") << 0 << Directive;
        QTest::newRow("include file name") << QByteArray("#include \"crash82.inc\"") << QByteArray("\"crash82.inc\"") << 0 << String;
        QTest::newRow("string with escaped quote") << QByteArray("\t.db \"a\\\"b\",0") << QByteArray("\"a\\\"b\"") << 0 << String;
        // Searching from 10 finds the 0 at offset 12, after the closing quote at 10; the escaped
        // quote at 8 must not have ended the string.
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
        // A leading letter makes A0h a name, while 0A0h above is a hex Number.
        QTest::newRow("label ending in h") << QByteArray("\tld a,A0h") << QByteArray("A0h") << 0 << Default;
        QTest::newRow("binary percent") << QByteArray("\tld a,%0101") << QByteArray("%0101") << 0 << Number;
        QTest::newRow("binary suffix") << QByteArray("\tld a,0101b") << QByteArray("0101b") << 0 << Number;
        QTest::newRow("octal at") << QByteArray("\tld a,@17") << QByteArray("@17") << 0 << Number;
        QTest::newRow("octal suffix") << QByteArray("\tld a,17o") << QByteArray("17o") << 0 << Number;
        QTest::newRow("decimal") << QByteArray("\tld a,200") << QByteArray("200") << 0 << Number;
        // After a value, % is the modulo operator, not the start of a binary number like %0101.
        QTest::newRow("percent after value is modulo") << QByteArray("\tld a,7%10") << QByteArray("%") << 0 << Default;
        // A backslash starts a new statement, so ret after it is in mnemonic position.
        QTest::newRow("statement after backslash") << QByteArray("\tld a,1 \\ ret") << QByteArray("ret") << 0 << Mnemonic;
        QTest::newRow("set is an instruction") << QByteArray("\tset 3,a") << QByteArray("set") << 0 << Mnemonic;
    }

    // Fails if the piece is absent, requires one style byte per input byte, then compares every
    // byte of the piece, so a style covering only part of a token fails too.
    void stylesOfPieces()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, piece);
        QFETCH(int, from);
        QFETCH(Z80Syntax::Style, style);
        const qsizetype at = line.indexOf(piece, from);
        QVERIFY2(at >= 0, "the piece is not in the line");
        const QByteArray result = styles(line.constData(), line.size());
        QCOMPARE(result.size(), line.size());
        for (qsizetype i = at; i < at + piece.size(); ++i)
            QCOMPARE(int(result[i]), int(style));
    }

    void linesAreIndependent()
    {
        // A string left open on one line does not colour the next; CR, LF and
        // CR LF all end a line, and column 1 starts afresh after each.
        const QByteArray text("\t.db \"open\rlabel1\nlabel2\r\nlabel3");
        const QByteArray result = styles(text.constData(), text.size());
        // Only the first byte of each label is checked: an open quote carried over would make it
        // String, and a missed line end would leave it out of column 1.
        for (const char *label : {"label1", "label2", "label3"})
            QCOMPARE(int(result[text.indexOf(label)]), int(Label));
    }
};

// styles needs no application object, so none is created.
QTEST_APPLESS_MAIN(tst_Z80Syntax)
#include "tst_z80syntax.moc"
