// The TASM dialect as calculator programs use it: expressions, numbers,
// operands, labels, directives and the preprocessor, each checked on the bytes
// the assembler writes, and the problems it must report rather than assemble.

#include "asm/assembler.h"

#include <QTest>

namespace {

QByteArray imageOf(const z80asm::AssemblyResult &r)
{
    return QByteArray(reinterpret_cast<const char *>(r.image.data()), int(r.image.size()));
}

QString errorsOf(const z80asm::AssemblyResult &r)
{
    QStringList lines;
    for (const z80asm::Diagnostic &d : r.errors)
        lines << QStringLiteral("%1 line %2: %3")
                     .arg(QString::fromStdString(d.file))
                     .arg(d.line)
                     .arg(QString::fromStdString(d.message));
    return lines.join('\n');
}

} // namespace

class tst_TasmDialect : public QObject {
    Q_OBJECT

private slots:
    void assembles_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("bytes"); // hex

        // Expressions: strictly left to right.
        QTest::newRow("no precedence") << QByteArray(" .db 1+2*3+4") << QByteArray("0D");
        QTest::newRow("parentheses group") << QByteArray(" .db 1+(2*3)+4") << QByteArray("0B");
        QTest::newRow("macro arithmetic stays left to right")
            << QByteArray("#define SQ(x) x*x\n#define TWICE(y) SQ(y)+SQ(y)\n .db TWICE(2)") << QByteArray("0C");
        QTest::newRow("unary minus takes one operand")
            << QByteArray(" .db -1+3, 2*-3+10, -(1+2)&255") << QByteArray("02 04 FD");
        QTest::newRow("every operator") << QByteArray(" .db 7%3, 1<<3, 16>>2, 12&10, 12|3, 12^10, ~0&255, !0, !5")
                                        << QByteArray("01 08 04 08 0F 06 FF 01 00");
        QTest::newRow("comparisons give 1 or 0")
            << QByteArray(" .db 3==3, 3=4, 3!=4, 2<3, 3>2, 3<=3, 4>=5, -1<0") << QByteArray("01 00 01 01 01 01 00 01");
        QTest::newRow("32-bit arithmetic")
            << QByteArray(" .dw 65536*65536+1, 40000*3/2&0FFFFh") << QByteArray("01 00 60 EA");
        QTest::newRow("modulo after a value") << QByteArray(" .db 10%4, 10 % 3") << QByteArray("02 01");

        // The location counter.
        QTest::newRow("* as location counter or multiply")
            << QByteArray(" .org 100\n .db *, *+1, 2*3, **2") << QByteArray("64 65 06 C8");
        QTest::newRow("$ stays put inside .db") << QByteArray(" .org 10\n .db $,$,$+1") << QByteArray("0A 0A 0B");
        QTest::newRow("$ stays put inside .dw")
            << QByteArray(" .org 1234h\n .dw $,$,*") << QByteArray("34 12 34 12 34 12");
        QTest::newRow("$ in an instruction is its start")
            << QByteArray(" .org 5\n jp $\n jr $") << QByteArray("C3 05 00 18 FE");

        // Numbers.
        QTest::newRow("number forms") << QByteArray(
            " .db $1F, $1f, 1Fh, 1fH, %0101, 0101b, 0101B, @17, 17o, 17O, 17q, 17Q, 12d, 12D, 12, 0A0h")
                                      << QByteArray("1F 1F 1F 1F 05 05 05 0F 0F 0F 0F 0F 0C 0C 0C A0");
        QTest::newRow("A0h is a label") << QByteArray("A0h .equ 7\n .db A0h") << QByteArray("07");
        QTest::newRow("character constants")
            << QByteArray(" .db 'A', ';', ',', ' ', '''\n ld a,';'") << QByteArray("41 3B 2C 20 27 3E 3B");

        // Operands: parentheses around the whole operand mean memory.
        QTest::newRow("(expr) is memory")
            << QByteArray(" ld a,(3*5)\n ld hl,(5)\n ld (2+2),a") << QByteArray("3A 0F 00 2A 05 00 32 04 00");
        QTest::newRow("(expr)+1 is immediate")
            << QByteArray(" ld a,(3*5)+1\n ld hl,(2)+(3)") << QByteArray("3E 10 21 05 00");
        QTest::newRow("index displacement expressions")
            << QByteArray(" ld a,(ix+2*3)\n ld a,(iy-1+2)\n ld (ix),a\n ld b,( ix + 4 )")
            << QByteArray("DD 7E 06 FD 7E 01 DD 77 00 DD 46 04");
        QTest::newRow("a label that starts like IX")
            << QByteArray("IXTAB .equ 300h\n ld hl,(IXTAB)") << QByteArray("2A 00 03");

        // Labels.
        QTest::newRow("column 1 is a label, even ret") << QByteArray("ret\n jp ret") << QByteArray("C3 00 00");
        QTest::newRow("colon optional") << QByteArray(" nop\nStart: nop\nnext nop\n jp Start\n jp next")
                                        << QByteArray("00 00 00 C3 01 00 C3 02 00");
        QTest::newRow("label and instruction on one line")
            << QByteArray("loop: djnz loop\nLOOP2 djnz LOOP2") << QByteArray("10 FE 10 FE");
        QTest::newRow("forward reference")
            << QByteArray(" jp later\n nop\nlater: halt") << QByteArray("C3 04 00 00 76");
        QTest::newRow(".module scopes _labels")
            << QByteArray(" .module one\n_x .equ 1\n .module two\n_x .equ 2\n .db _x\n .module one\n .db _x")
            << QByteArray("02 01");
        QTest::newRow("_labels before any .module") << QByteArray("_a nop\n jp _a") << QByteArray("00 C3 00 00");
        QTest::newRow(".equ, = and .set")
            << QByteArray("five .equ 5\nsix = 6\nseven=7\nx .set 1\n .db five, six, seven, x\nx .set 2\n .db x")
            << QByteArray("05 06 07 01 02");

        // Directives.
        QTest::newRow("directive prefixes and case")
            << QByteArray(" #DB 1\n .BYTE 2\n .Word 3\n #text \"A\"") << QByteArray("01 02 03 00 41");
        QTest::newRow(".dw low byte first") << QByteArray(" .dw 1234h, -1, 'A'") << QByteArray("34 12 FF FF 41 00");
        QTest::newRow(".fill defaults to 255")
            << QByteArray(" .fill 3\n .fill 2,7\n .fill 0") << QByteArray("FF FF FF 07 07");
        QTest::newRow(".block and .ds skip")
            << QByteArray(" .db 1\n .block 2\n .ds 1\n .db 2") << QByteArray("01 00 00 00 02");
        QTest::newRow("a trailing .block writes nothing") << QByteArray(" .db 1\n .block 5") << QByteArray("01");
        QTest::newRow(".chk sums the bytes since addr")
            << QByteArray(" .org 8000h\nstart: .db 1,2,3\n .chk start\n .db 255,2\n .chk 8004h")
            << QByteArray("01 02 03 06 FF 02 01");
        QTest::newRow(".end and lines after it") << QByteArray(" nop\n .end\n halt") << QByteArray("00 76");
        QTest::newRow("image runs from the lowest address")
            << QByteArray(" .org 10\n .db 1\n .org 5\n .db 2") << QByteArray("02 00 00 00 00 01");
        QTest::newRow("listing directives do nothing") << QByteArray(" .nolist\n .list\n nop") << QByteArray("00");
        QTest::newRow("strings with escapes")
            << QByteArray(" .db \"\\n\\r\\t\\\\\\\"\", \"ab\", 0") << QByteArray("0A 0D 09 5C 22 61 62 00");

        // Preprocessor.
        QTest::newRow("#define with arguments")
            << QByteArray("#define ADD3(a,b,c) a+b+c\n .db ADD3(1, 2, 3)") << QByteArray("06");
        QTest::newRow("#define expands repeatedly")
            << QByteArray("#define A B\n#define B C\n#define C 7\n .db A") << QByteArray("07");
        QTest::newRow("#define: whole identifiers outside strings")
            << QByteArray("#define X 5\nXX .equ 3\n .db X, XX, \"X\", 'X'") << QByteArray("05 03 58 58");
        QTest::newRow("#define names keep their case")
            << QByteArray("#define val 1\nVAL .equ 2\n .db val, VAL") << QByteArray("01 02");
        QTest::newRow("#define an instruction")
            << QByteArray("#define bcall(x) rst 28h \\ .dw x\n bcall(4700h)") << QByteArray("EF 00 47");
        QTest::newRow("#defcont") << QByteArray("#define PAIR .db 1\n#defcont \\ .db 2\n PAIR") << QByteArray("01 02");
        QTest::newRow("#undef") << QByteArray("#define X\n#undef X\n#ifdef X\n .db 1\n#else\n .db 2\n#endif")
                                << QByteArray("02");
        QTest::newRow("#ifdef nesting") << QByteArray(
            "#define A\n#ifdef A\n#ifdef B\n .db 1\n#else\n .db 2\n#ifndef B\n .db 3\n#endif\n#endif\n"
            "#else\n#ifdef A\n .db 4\n#else\n .db 5\n#endif\n#endif\n .db 6")
                                        << QByteArray("02 03 06");
        QTest::newRow("#if with macros and labels") << QByteArray(
            "#define N 3\nSIZE .equ 4\n#if N*2 == 6\n .db 1\n#endif\n#if SIZE > 4\n .db 2\n#else\n .db 3\n#endif")
                                                    << QByteArray("01 03");
        QTest::newRow("# and . are one prefix for the preprocessor too")
            << QByteArray(".define X 9\n .ifdef X\n .db X\n .endif") << QByteArray("09");

        // Statements and comments.
        QTest::newRow("\\ separates statements") << QByteArray(" nop \\ halt\\ .db 5") << QByteArray("00 76 05");
        QTest::newRow("after \\ is column 1")
            << QByteArray(" nop\\lbl: jp lbl\\ jp lbl") << QByteArray("00 C3 01 00 C3 01 00");
        QTest::newRow("\\ inside strings") << QByteArray(" .db \"\\\\\" \\ nop") << QByteArray("5C 00");
        QTest::newRow("; inside strings and character constants")
            << QByteArray(" .db \";\", ';' ; a comment with \"quotes\" and ';'\n nop ;x") << QByteArray("3B 3B 00");
        QTest::newRow("af' is no character constant")
            << QByteArray(" ex af,af' ; it's here\n ex af,af'") << QByteArray("08 08");
        QTest::newRow("CR, LF and CR LF end lines")
            << QByteArray(" nop\r halt\r\n .db 1\n .db 2") << QByteArray("00 76 01 02");
        QTest::newRow("tabs and blank lines") << QByteArray("\n\tld\ta,\t1\n\n\t\t\nx:\tnop") << QByteArray("3E 01 00");
    }

    void assembles()
    {
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, bytes);
        z80asm::Assembler assembler;
        const z80asm::AssemblyResult r = assembler.assembleText(source.toStdString());
        QVERIFY2(r.ok(), qPrintable(errorsOf(r)));
        QCOMPARE(imageOf(r).toHex(' ').toUpper(), bytes);
    }

    // What TASM 3.1 (-80 -b) makes of each source, with the warnings for what
    // it accepts silently although it is likely a slip ("LINE: start of message").
    void likeTasm_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<QByteArray>("bytes"); // hex
        QTest::addColumn<QStringList>("warnings");

        const QStringList none;
        QTest::newRow("labels are case-sensitive")
            << QByteArray("K_N = 168\nK_n = 251\n .db K_N, K_n") << false << QByteArray("A8 FB") << none;
        QTest::newRow("a label ends only at a blank or :")
            << QByteArray("K_Y-VARS = 56\n .db 1") << false << QByteArray("01") << none;
        QTest::newRow("blanks inside an expression")
            << QByteArray(" .db 1000 0001b\n .dw 12 34h") << false << QByteArray("81 34 12") << none;
        QTest::newRow("#define names a .word")
            << QByteArray("#define .db .byte\n .db 1") << false << QByteArray("01") << none;
        QTest::newRow("a register name as a label (-i)")
            << QByteArray(" ld hl,a\na: .db 1") << true << QByteArray("21 03 00 01") << none;
        QTest::newRow("a register name as a label")
            << QByteArray(" ld hl,a\na: .db 1") << false << QByteArray("21 03 00 01") << none;
        QTest::newRow("a macro call without its )")
            << QByteArray("#define bcall(label) rst 28h \\ .dw label\n bcall(1234h") << false << QByteArray("EF 34 12")
            << QStringList{"2: missing ')' after the arguments of bcall"};
        QTest::newRow("a label may hold . ? @ # $")
            << QByteArray("a.b = 3\n .db a.b\nq?@#$ = 1\n .db 2") << false << QByteArray("03 02") << none;
        QTest::newRow("blanks inside a name")
            << QByteArray("label = 7\n .db lab el") << false << QByteArray("07") << none;
        QTest::newRow("a register name as a jump target")
            << QByteArray(" .org 9104h\n jp c\nc: nop") << false << QByteArray("C3 07 91 00") << none;
        QTest::newRow("extra macro arguments are ignored")
            << QByteArray("#define twice(x) x+x\n .db twice(3,4)") << false << QByteArray("06")
            << QStringList{"2: macro twice takes 1 argument(s), given 2"};
        QTest::newRow("octal escapes") << QByteArray(" .db \"\\101\\060\"") << false << QByteArray("41 30") << none;
        QTest::newRow("other escapes are the letter")
            << QByteArray(" .db \"\\q\\x41\\\\\\\"\\b\\f\"") << false << QByteArray("71 78 34 31 5C 22 08 0C") << none;
        QTest::newRow(".db and .dw keep the low byte or word")
            << QByteArray(" .db 300\n .dw 70000") << false << QByteArray("2C 70 11")
            << QStringList{"1: byte value out of range", "2: word value out of range"};
        QTest::newRow("an empty .db item is 0") << QByteArray(" .db 1,,2") << false << QByteArray("01 00 02")
                                                << QStringList{"1: empty byte item taken as 0"};

        // Cases of the same kind.
        QTest::newRow("-i: a reference in another case")
            << QByteArray("Start: nop\n jp START") << true << QByteArray("00 C3 00 00") << none;
        QTest::newRow("-i: names differing only in case, exact first")
            << QByteArray("K_N = 168\nK_n = 251\n .db K_N, K_n, k_n") << true << QByteArray("A8 FB A8") << none;
        QTest::newRow("-i: .module locals")
            << QByteArray(" .module One\n_x .equ 1\n .module ONE\n .db _X") << true << QByteArray("01") << none;
        QTest::newRow("mnemonics, registers and directives ignore case")
            << QByteArray(" LD A,B\n Ld a,b\n .DB 1\n #Dw 2") << false << QByteArray("78 78 01 02 00") << none;
        QTest::newRow("a label ends at a tab")
            << QByteArray("K_Y-VARS\t.equ 56\n .db 1") << false << QByteArray("01") << none;
        QTest::newRow("blanks inside operands")
            << QByteArray(" ld a,( ix + 1 0 )\n ld b, 1 6") << false << QByteArray("DD 7E 0A 06 10") << none;
        QTest::newRow("blanks inside #if")
            << QByteArray("#if 1 0 == 10\n .db 1\n#endif") << false << QByteArray("01") << none;
        QTest::newRow(".fill keeps the low byte")
            << QByteArray(" .fill 2,300") << false << QByteArray("2C 2C") << QStringList{"1: byte value out of range"};
        QTest::newRow("a trailing comma is an empty item")
            << QByteArray(" .dw 1,") << false << QByteArray("01 00 00 00")
            << QStringList{"1: empty word item taken as 0"};
        QTest::newRow("a .word in a macro body is one word")
            << QByteArray("#define dw(x) .dw x\n dw(5)") << false << QByteArray("05 00") << none;
    }

    void likeTasm()
    {
        QFETCH(QByteArray, source);
        QFETCH(bool, ignoreCase);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, warnings);
        z80asm::Assembler assembler({}, ignoreCase ? z80asm::Assembler::LabelCase::IgnoreCase
                                                   : z80asm::Assembler::LabelCase::Sensitive);
        const z80asm::AssemblyResult r = assembler.assembleText(source.toStdString());
        QVERIFY2(r.ok(), qPrintable(errorsOf(r)));
        QCOMPARE(imageOf(r).toHex(' ').toUpper(), bytes);
        QStringList given;
        for (const z80asm::Diagnostic &d : r.diagnostics) {
            QVERIFY(d.warning);
            given << QStringLiteral("%1: %2").arg(d.line).arg(QString::fromStdString(d.message));
        }
        QCOMPARE(given.size(), warnings.size());
        for (int i = 0; i < warnings.size(); ++i)
            QVERIFY2(given[i].startsWith(warnings[i]), qPrintable(given.join('\n')));
    }

    void reportsProblems_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("message");

        QTest::newRow("unknown instruction") << QByteArray(" nop\n lda 5") << 2 << "unknown instruction: LDA";
        QTest::newRow("instruction with operand in column 1")
            << QByteArray("call foo") << 1 << "CALL in column 1 is a label";
        QTest::newRow("instruction in column 1 is a bad label")
            << QByteArray("ld a,1") << 1 << "LD in column 1 is a label";
        QTest::newRow("undefined label") << QByteArray(" jp nowhere") << 1 << "undefined label: nowhere";
        QTest::newRow("A0h is not a number") << QByteArray(" .db A0h") << 1 << "undefined label: A0h";
        QTest::newRow("0x is not TASM") << QByteArray(" .db 0x12") << 1 << "invalid number: 0x12";
        QTest::newRow("bad digits") << QByteArray(" .db 19b") << 1 << "invalid number: 19b";
        QTest::newRow("duplicate label") << QByteArray("x nop\nx nop") << 2 << "duplicate label: x";
        QTest::newRow("labels keep their case") << QByteArray("start nop\n jp START") << 2 << "undefined label: START";
        QTest::newRow("a register name that is no label") << QByteArray(" ld hl,a") << 1 << "invalid operands for LD";
        QTest::newRow("duplicate local in one module")
            << QByteArray(" .module m\n_a nop\n_a nop") << 3 << "duplicate label: _a";
        QTest::newRow("displacement above 127") << QByteArray(" ld a,(ix+128)") << 1 << "displacement out of range";
        QTest::newRow("displacement below -128") << QByteArray(" set 1,(iy-129)") << 1 << "displacement out of range";
        QTest::newRow("jr too far ahead") << QByteArray(" jr $+130") << 1 << "relative jump out of range";
        QTest::newRow("djnz too far back") << QByteArray(" nop\n djnz $-127") << 2 << "relative jump out of range";
        QTest::newRow("byte immediate too large") << QByteArray(" ld a,256") << 1 << "byte value out of range";
        QTest::newRow("port too large") << QByteArray(" out (256),a") << 1 << "port number out of range";
        QTest::newRow("bit above 7") << QByteArray(" bit 8,a") << 1 << "bit number";
        QTest::newRow("rst target") << QByteArray(" rst 9") << 1 << "RST needs";
        QTest::newRow("im mode") << QByteArray(" im 3") << 1 << "interrupt mode";
        QTest::newRow("invalid operands") << QByteArray(" ld (hl),(hl)") << 1 << "invalid operands for LD";
        QTest::newRow("index halves do not mix") << QByteArray(" ld ixh,iyl") << 1 << "invalid operands for LD";
        QTest::newRow("jr has no parity conditions") << QByteArray(" jr po,$") << 1 << "invalid operands for JR";
        QTest::newRow("unknown directive") << QByteArray(" .frob 1") << 1 << "unknown directive: .FROB";
        QTest::newRow("unterminated string") << QByteArray(" .db \"abc") << 1 << "bad string";
        QTest::newRow("division by zero") << QByteArray(" .db 1/0") << 1 << "division by zero";
        QTest::newRow("missing parenthesis") << QByteArray(" .db (1+2") << 1 << "missing ')'";
        QTest::newRow(".org from below") << QByteArray(" .org later\nlater .equ 5") << 1 << "defined further down";
        QTest::newRow("#if without #endif") << QByteArray(" nop\n#ifdef X\n nop") << 2 << "#if without #endif";
        QTest::newRow("#endif without #if") << QByteArray("#endif") << 1 << "#endif without #if";
        QTest::newRow("#else twice") << QByteArray("#if 1\n#else\n#else\n#endif") << 3 << "second #else";
        QTest::newRow("#if on a label from below")
            << QByteArray("#if LATER\n#endif\nLATER .equ 1") << 1 << "undefined label: LATER";
        QTest::newRow("too few macro arguments")
            << QByteArray("#define F(a,b) a+b\n .db F(1)") << 2 << "takes 2 argument";
        QTest::newRow("self-referential macro") << QByteArray("#define X X+1\n .db X") << 2 << "does not end";
        // Found by fuzzing: the line doubled on each rescan until memory ran out.
        QTest::newRow("macro that doubles the line") << QByteArray("#define X X X\n .db X") << 2 << "grows past";
        // Found by fuzzing: each level of nesting was a call deeper, so a long
        // enough line overflowed the stack.
        QTest::newRow("parentheses 100000 deep")
            << QByteArray(" .db " + QByteArray("(").repeated(100000) + "1" + QByteArray(")").repeated(100000)) << 1
            << "nested more than 256 deep";
        QTest::newRow("unary operators 100000 deep")
            << QByteArray(" .db " + QByteArray("-~").repeated(50000) + "1") << 1 << "nested more than 256 deep";
        QTest::newRow("conditionals nested past 32")
            << QByteArray(QByteArray("#if 1\n").repeated(33) + QByteArray("#endif\n").repeated(33)) << 33
            << "nested deeper than 32";
        QTest::newRow("past $FFFF") << QByteArray(" .org 0FFFFh\n .db 1,2") << 2 << "past address $FFFF";
    }

    void reportsProblems()
    {
        QFETCH(QByteArray, source);
        QFETCH(int, line);
        QFETCH(QString, message);
        z80asm::Assembler assembler;
        const z80asm::AssemblyResult r = assembler.assembleText(source.toStdString(), "prog.z80");
        QVERIFY2(!r.ok(), "assembled without a problem");
        const z80asm::Diagnostic &first = r.errors.front();
        QCOMPARE(QString::fromStdString(first.file), QStringLiteral("prog.z80"));
        QCOMPARE(first.line, line);
        QVERIFY2(QString::fromStdString(first.message).contains(message), qPrintable(errorsOf(r)));
        QStringList all = errorsOf(r).split('\n');
        QVERIFY2(all.removeDuplicates() == 0, qPrintable("reported twice:\n" + errorsOf(r)));
    }

    // A wrong value keeps the instruction's length, so one mistake gives one
    // message rather than a cascade of moved labels.
    void oneMistakeOneMessage()
    {
        z80asm::Assembler assembler;
        const z80asm::AssemblyResult r = assembler.assembleText(
            " jr $+200\n ld a,(ix+300)\n ld a,undefined\n ld b,999\nx: nop\n jp x\n lda\n jp x");
        QCOMPARE(errorsOf(r).count('\n') + 1, 5);
        QCOMPARE(r.errors.back().line, 7);
    }

    void echoPrintsInTheSecondPass()
    {
        z80asm::Assembler assembler;
        const z80asm::AssemblyResult r = assembler.assembleText(" .echo \"size: \", end-start\nstart: .db 1,2\nend:");
        QVERIFY2(r.ok(), qPrintable(errorsOf(r)));
        QCOMPARE(r.echoes.size(), size_t(1));
        QCOMPARE(QString::fromStdString(r.echoes[0]), QStringLiteral("size: 2"));
    }
};

QTEST_GUILESS_MAIN(tst_TasmDialect)
#include "tst_tasmdialect.moc"
