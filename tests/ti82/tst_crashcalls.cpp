// Each CrASH call, ROM_CALL and direct ROM routine the sandbox carries out:
// registers and memory after the call, and every register not named as an
// output kept. Screens are checked against the project's fonts drawn where
// the call must put them.

#include "sandboxprogram.h"

#include "ti82/crashsystem.h"
#include "ti82/font.h"
#include "ti82/machine.h"

#include <QStringList>
#include <QTest>
#include <QVector>

using ti82::Machine;
using ti82::StopReason;

namespace {

// The registers every call row loads first, so that a register the call
// must keep has a value to keep.
const QByteArray Preset = " ld bc,0B0Ch\n ld de,0D0Eh\n ld ix,1111h\n";

// Reads the value a check names: A, F, B (high byte of BC) or a register pair. "[hhhh]" reads the
// byte and "{hhhh}" the word at the hex address between the brackets. Any other name gives -1.
int valueOf(const Machine &m, const QString &name)
{
    if (name == "A")
        return m.a();
    if (name == "F")
        return m.flags();
    if (name == "B")
        return m.reg(Machine::BC) >> 8;
    if (name == "BC")
        return m.reg(Machine::BC);
    if (name == "DE")
        return m.reg(Machine::DE);
    if (name == "HL")
        return m.reg(Machine::HL);
    if (name == "IX")
        return m.reg(Machine::IX);
    if (name == "IY")
        return m.reg(Machine::IY);
    if (name.startsWith('['))
        return m.read(uint16_t(name.mid(1, name.size() - 2).toUInt(nullptr, 16)));
    if (name.startsWith('{'))
        return m.readWord(uint16_t(name.mid(1, name.size() - 2).toUInt(nullptr, 16)));
    return -1;
}

} // namespace

class tst_CrashCalls : public QObject {
    Q_OBJECT

private:
    // Checks a space-separated list of NAME=hex or NAME&mask=hex against the machine after the
    // call. It returns the failed checks joined by "; ", each with the actual value in hex, or an
    // empty string when all match. The mask applies to the actual value only: "F&41=40" keeps Z
    // (40h) and C (01h) and requires Z set and C clear.
    static QString checkAll(const Machine &m, const QString &checks)
    {
        QStringList wrong;
        for (const QString &check : checks.split(' ', Qt::SkipEmptyParts)) {
            const int eq = check.indexOf('=');
            QString name = check.left(eq);
            int mask = 0xFFFF;
            if (name.contains('&')) {
                mask = name.section('&', 1).toInt(nullptr, 16);
                name = name.section('&', 0, 0);
            }
            // Expected values and masks are hex, so "A=5" means 5h and "HL=4D2" means 1234.
            const int expected = check.mid(eq + 1).toInt(nullptr, 16);
            const int actual = valueOf(m, name) & mask;
            if (actual != expected)
                wrong << QString("%1 is %2").arg(check).arg(actual, 0, 16);
        }
        return wrong.join("; ");
    }

private slots:
    // Each row is code run after Preset, followed by its checks. BC=B0C, DE=D0E or IX=1111 asserts
    // that the call kept Preset's value. [8528]&8 is bit 3 of (IY+0), since IY stays 8528h.
    void call_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QString>("checks");

        QTest::newRow("LD_HL_MHL") << QByteArray(" ld hl,w\n call LD_HL_MHL\n ret\nw: .dw 0ABCDh")
                                   << "HL=ABCD A=CD BC=B0C DE=D0E";
        QTest::newRow("CP_HL_DE equal") << QByteArray(" ld hl,0D0Eh\n ld a,5\n call CP_HL_DE")
                                        << "F&41=40 HL=D0E DE=D0E A=5";
        QTest::newRow("CP_HL_DE below") << QByteArray(" ld hl,0100h\n call CP_HL_DE") << "F&41=01 HL=100";
        QTest::newRow("CP_HL_DE above") << QByteArray(" ld hl,0F000h\n call CP_HL_DE") << "F&41=00 HL=F000";
        QTest::newRow("CP_HL_BC equal") << QByteArray(" ld hl,0B0Ch\n call CP_HL_BC") << "F&41=40 BC=B0C";
        QTest::newRow("CP_HL_BC below") << QByteArray(" ld hl,0001h\n call CP_HL_BC") << "F&41=01 HL=1";
        QTest::newRow("CP_HL_BC above") << QByteArray(" ld hl,0B0Dh\n call CP_HL_BC") << "F&41=00";
        // 12345 / 10 = 1234 = 4D2h, with remainder 5 in A.
        QTest::newRow("UNPACK_HL") << QByteArray(" ld hl,12345\n call UNPACK_HL") << "HL=4D2 A=5 BC=B0C DE=D0E";
        // 1000 / 7 = 142 = 8Eh, remainder 6.
        QTest::newRow("DIV_HL_A") << QByteArray(" ld hl,1000\n ld a,7\n call DIV_HL_A") << "HL=8E A=6 BC=B0C";
        QTest::newRow("KEY_READ with nothing held") << QByteArray(" ld a,0\n call KEY_READ") << "A=FF BC=B0C";
        // STORE_KEY writes the key to KEY_0 (8000h) and LAST_KEY (8006h) and sets bit 3 of (IY+0).
        // The next rows show that GET_KEY returns KEY_0, clears it and that bit, and leaves HL at
        // 8000h.
        QTest::newRow("STORE_KEY") << QByteArray(" ld a,09h\n call STORE_KEY") << "[8000]=9 [8006]=9 [8528]&8=8 A=9";
        QTest::newRow("STORE_KEY of 0 keeps LAST_KEY")
            << QByteArray(" ld a,5\n ld (LAST_KEY),a\n xor a\n call STORE_KEY") << "[8000]=0 [8006]=5";
        QTest::newRow("GET_KEY") << QByteArray(" ld a,0Fh\n ld (KEY_0),a\n set 3,(iy+0)\n call GET_KEY")
                                 << "A=F HL=8000 [8000]=0 [8528]&8=0 BC=B0C DE=D0E";
        QTest::newRow("GET_KEY with no key") << QByteArray(" call GET_KEY") << "A=0 HL=8000";
        // Bit 7 clear in both results means each is 0-127.
        QTest::newRow("RAND gives 0-127") << QByteArray(" call RAND\n ld b,a\n call RAND") << "A&80=0 B&80=0 DE=D0E";
        QTest::newRow("DISP_DELAY keeps everything")
            << QByteArray(" ld a,3\n ld hl,4\n call DISP_DELAY") << "A=3 HL=4 BC=B0C DE=D0E IX=1111";

        // CURSOR_POS is written as a word, so 0201h puts row 1 in 800Ch and column 2 in 800Dh.
        // Text memory starts at 808Fh with 16 bytes a row, so row 1 column 2 is 808Fh + 16 + 2 =
        // 80A1h. Three characters leave the column at 5.
        QTest::newRow("D_ZT_STR") << QByteArray(" ld hl,0201h\n ld (CURSOR_POS),hl\n ld hl,s\n ROM_CALL(D_ZT_STR)\n"
                                                " ld de,s+4\n ret\ns: .db \"ABC\",0")
                                  << "[800C]=1 [800D]=5 [80A1]=41 [80A3]=43 BC=B0C";
        // From column 14 of row 0, A and B fill 809Dh and 809Eh, and C wraps to row 1 column 0 at
        // 809Fh; the cursor ends at row 1 column 1.
        QTest::newRow("D_ZT_STR wraps to the next row")
            << QByteArray(" ld hl,0E00h\n ld (CURSOR_POS),hl\n ld hl,s\n ROM_CALL(D_ZT_STR)\n ret\ns: .db \"ABC\",0")
            << "[800C]=1 [800D]=1 [809D]=41 [809E]=42 [809F]=43";
        // HL minus s is 3: two characters plus the terminating 00h.
        QTest::newRow("D_ZT_STR leaves HL after the 00h")
            << QByteArray(" ld hl,s\n ROM_CALL(D_ZT_STR)\n ld de,s\n or a\n sbc hl,de\n ret\ns: .db \"AB\",0")
            << "HL=3";
        // The leading 2 is a length, so only XY is drawn and 8091h stays 0; HL ends 3 past s.
        QTest::newRow("D_LT_STR") << QByteArray(" ld hl,s\n ROM_CALL(D_LT_STR)\n ld de,s\n or a\n sbc hl,de\n"
                                                " ret\ns: .db 2,\"XY\",\"Z\"")
                                  << "HL=3 [800D]=2 [808F]=58 [8090]=59 [8091]=0";
        // 42 is right-aligned in five columns: three spaces (20h) at 808Fh-8091h, then '4' and
        // '2', leaving the column at 5. For 65535 the five digits fill 808Fh to 8093h.
        QTest::newRow("D_HL_DECI") << QByteArray(" ld hl,42\n ROM_CALL(D_HL_DECI)")
                                   << "HL=2A [800D]=5 [808F]=20 [8091]=20 [8092]=34 [8093]=32 BC=B0C";
        QTest::newRow("D_HL_DECI of 65535")
            << QByteArray(" ld hl,65535\n ROM_CALL(D_HL_DECI)") << "[808F]=36 [8093]=35";
        // With bit 1 of (IY+0Dh) clear, the character does not reach text memory, but the cursor
        // still advances to column 1.
        QTest::newRow("text memory only with IY+0Dh bit 1")
            << QByteArray(" res 1,(iy+0Dh)\n ld a,'Q'\n ROM_CALL(TR_CHARPUT)") << "[808F]=0 [800D]=1";
        // 811Eh is where row 8 column 15 would fall, one row past the 128 bytes of text memory,
        // and it must stay 0. The cursor ends at row 7 column 0 with A kept.
        QTest::newRow("TX_CHARPUT on the last row puts D6h below the screen")
            << QByteArray(" ld hl,0F07h\n ld (CURSOR_POS),hl\n ld a,0D6h\n ROM_CALL(TX_CHARPUT)")
            << "[800C]=7 [800D]=0 A=D6 [811E]=0";
        QTest::newRow("TR_CHARPUT draws D6h")
            << QByteArray(" ld a,0D6h\n ROM_CALL(TR_CHARPUT)") << "[800C]=0 [800D]=1 [808F]=D6";
        QTest::newRow("NEXT_LINE") << QByteArray(" ld hl,0502h\n ld (CURSOR_POS),hl\n ROM_CALL(NEXT_LINE)")
                                   << "[800C]=3 [800D]=0";
        // Scrolling moves each row up one: the Q in row 1 (809Fh) lands in row 0 (808Fh), and row
        // 1 takes row 2's zeros. 810Fh, the byte after text memory, stays 0, and the cursor stays
        // on row 7.
        QTest::newRow("NEXT_LINE at the bottom scrolls")
            << QByteArray(" ld a,'Q'\n ld (TEXT_MEM+16),a\n ld hl,0007h\n ld (CURSOR_POS),hl\n ROM_CALL(NEXT_LINE)")
            << "[800C]=7 [808F]=51 [809F]=0 [810F]=0";
        // The Z written at row 7 column 15 (810Eh) fills the screen, so the screen scrolls. The Z
        // moves up to 80FEh, the new last row is spaces, and the cursor is at row 7 column 0.
        QTest::newRow("a full screen scrolls as TI-OS does")
            << QByteArray(" ld hl,0F07h\n ld (CURSOR_POS),hl\n ld a,'Z'\n ROM_CALL(TR_CHARPUT)")
            << "[800C]=7 [800D]=0 [80FE]=5A [810E]=20";
        // With TEXT_START first, the same full screen sends the cursor to row 0 column 0 instead.
        QTest::newRow("after TEXT_START the cursor goes back to the top")
            << QByteArray(" TEXT_START\n ld hl,0F07h\n ld (CURSOR_POS),hl\n ld a,'Z'\n ROM_CALL(TR_CHARPUT)")
            << "[800C]=0 [800D]=0";
        // CURSOR_POS 0007h puts the cursor on row 7, which LAST_LINE reports through Z (bit 6 of
        // F).
        QTest::newRow("LAST_LINE on the last line") << QByteArray(" ld hl,0007h\n ld (CURSOR_POS),hl\n"
                                                                  " ROM_CALL(LAST_LINE)")
                                                    << "F&40=40";
        QTest::newRow("LAST_LINE above it") << QByteArray(" ld hl,0003h\n ld (CURSOR_POS),hl\n xor a\n"
                                                          " ROM_CALL(LAST_LINE)")
                                            << "F&40=0";
        // WIN_START 2 and WIN_END 4 make rows 2 and 3 the window. Row 2 (80AFh) takes the C from
        // row 3, and row 3 becomes spaces. Row 1's A and row 4's E, outside the window, stay put.
        QTest::newRow("SCROLL_UP in a window")
            << QByteArray(" ld a,2\n ld (WIN_START),a\n ld a,4\n ld (WIN_END),a\n"
                          " ld a,'A'\n ld (TEXT_MEM+16),a\n ld a,'C'\n ld (TEXT_MEM+48),a\n ld a,'E'\n"
                          " ld (TEXT_MEM+64),a\n ROM_CALL(SCROLL_UP)")
            << "[809F]=41 [80AF]=43 [80BF]=20 [80CF]=45";
        // Text memory is the 128 bytes 808Fh-810Eh; the byte after it, 810Fh, stays 0.
        QTest::newRow("CLEARTEXT_F fills text memory with spaces")
            << QByteArray(" ROM_CALL(CLEARTEXT_F)") << "[808F]=20 [810E]=20 [810F]=0";
        QTest::newRow("CLEAR_DISP likewise") << QByteArray(" ROM_CALL(CLEAR_DISP)") << "[808F]=20 [810E]=20";
        QTest::newRow("CLEARTEXT_F without IY+0Dh bit 1 keeps text memory")
            << QByteArray(" res 1,(iy+0Dh)\n ROM_CALL(CLEARTEXT_F)") << "[808F]=0";
        // Only rows 2 and 3 are cleared: the last byte of row 1 (80AEh) and the first of row 4
        // (80CFh) stay 0.
        QTest::newRow("CLEARTEXT_W clears the window's rows only")
            << QByteArray(" ld a,2\n ld (WIN_START),a\n ld a,4\n ld (WIN_END),a\n ROM_CALL(CLEARTEXT_W)")
            << "[80AE]=0 [80AF]=20 [80CE]=20 [80CF]=0";
        // Byte 5 of TEXT_MEM2 appears at 808Fh + 5 = 8094h.
        QTest::newRow("UP_TEXT copies the shadow")
            << QByteArray(" ld a,'S'\n ld (TEXT_MEM2+5),a\n ROM_CALL(UP_TEXT)") << "[8094]=53";

        // CURSOR_X is the byte at 8215h, and 8216h holds y. The small '5' moves x from 0Ah to 0Eh
        // (4 pixels) and leaves y unchanged.
        QTest::newRow("M_CHARPUT") << QByteArray(" ld hl,0A0Ah\n ld (CURSOR_X),hl\n ld a,'5'\n ROM_CALL(M_CHARPUT)")
                                   << "[8215]=E [8216]=A A=35 DE=D0E BC=B0C";
        // Four characters of 4 pixels move x from 10h to 20h, and HL ends at s+5, just past the
        // 00h.
        QTest::newRow("D_ZM_STR") << QByteArray(" ld hl,0010h\n ld (CURSOR_X),hl\n ld hl,s\n ROM_CALL(D_ZM_STR)\n"
                                                " ld de,s+5\n or a\n sbc hl,de\n ld de,0D0Eh\n ret\ns: .db \"0123\",0")
                                  << "[8215]=20 HL=0 BC=B0C";
        QTest::newRow("D_ZM_STR keeps BC and DE")
            << QByteArray(" ld hl,s\n ROM_CALL(D_ZM_STR)\n ret\ns: .db \"9\",0") << "BC=B0C DE=D0E [8215]=4";
        // B = 3 draws 0, 1 and 2: x goes from 0 to 0Ch and HL ends at s+3.
        QTest::newRow("D_LM_STR") << QByteArray(" ld a,77h\n ld b,3\n ld hl,s\n ROM_CALL(D_LM_STR)\n ld de,s+3\n"
                                                " or a\n sbc hl,de\n ret\ns: .db \"0123\"")
                                  << "[8215]=C HL=0 A=77";
        // B is used up as the count, so only C of BC is checked.
        QTest::newRow("D_LM_STR keeps A, C, D and E")
            << QByteArray(" ld a,77h\n ld b,1\n ld hl,s\n ROM_CALL(D_LM_STR)\n ret\ns: .db \"0\"")
            << "A=77 BC&FF=C DE=D0E";
        // At x = 94 the character would cross the right edge at 96, so it is skipped and x stays
        // 5Eh.
        QTest::newRow("a small character crossing x = 96 is not drawn")
            << QByteArray(" ld a,94\n ld (CURSOR_X),a\n ld a,'0'\n ROM_CALL(M_CHARPUT)") << "[8215]=5E";

        // 1234 is stored from 8033h with exponent byte 83h and packed digits 12h 34h. The three
        // rows give 80h for 0, 83h for four digits and 84h for five.
        QTest::newRow("HL to OP2") << QByteArray(" ld hl,1234\n ROM_CALL(359Ah)")
                                   << "[8033]=0 [8034]=83 [8035]=12 [8036]=34 [8037]=0 HL=4D2";
        QTest::newRow("HL to OP2: zero") << QByteArray(" ld hl,0\n ROM_CALL(359Ah)") << "[8034]=80 [8035]=0";
        QTest::newRow("HL to OP2: 65535")
            << QByteArray(" ld hl,65535\n ROM_CALL(359Ah)") << "[8034]=84 [8035]=65 [8036]=53 [8037]=50";
        // 19F5h copies the number to 8028h onward in the same layout: 99 becomes exponent 81h and
        // digit byte 99h.
        QTest::newRow("OP2 to OP1") << QByteArray(" ld hl,99\n ROM_CALL(359Ah)\n ROM_CALL(19F5h)")
                                    << "[8028]=0 [8029]=81 [802A]=99 [802B]=0";
        // print's ROM_CALL(2E46h) takes the inline word and byte after it. It then returns past
        // print to the instruction after call print, so ld b,77h runs. 345 has three digits, and 3
        // x 4 pixels = 0Ch.
        QTest::newRow("OP1 printed through the paged call, returning to the caller's caller")
            << QByteArray(" ld hl,345\n ROM_CALL(359Ah)\n ROM_CALL(19F5h)\n ld a,5\n call print\n"
                          " ld b,77h\n ret\nprint: ROM_CALL(2E46h)\n .dw 6CA4h\n .db 04h")
            << "[8215]=C B=77";
        // 12345 with A = 3 still moves x by only 0Ch, so three characters are drawn.
        QTest::newRow("the paged call prints at most A characters")
            << QByteArray(" ld hl,12345\n ROM_CALL(359Ah)\n ROM_CALL(19F5h)\n ld a,3\n call print\n"
                          " ret\nprint: ROM_CALL(2E46h)\n .dw 6CA4h\n .db 04h")
            << "[8215]=C";
    }

    // Each row runs Preset + code + ret as one program, which must return within 6,000,000 cycles;
    // IY must still be 8528h after every call.
    void call()
    {
        QFETCH(QByteArray, code);
        QFETCH(QString, checks);
        Machine m;
        ti82::CrashSystem system(m);
        const SandboxProgram p = startSource(system, Preset + code + "\n ret");
        QVERIFY2(p.ok(), qPrintable(p.error));
        QCOMPARE(m.run(6000000), StopReason::Returned);
        const QString wrong = checkAll(m, checks);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QCOMPARE(int(m.reg(Machine::IY)), 0x8528);
    }

    // The cursor at column 2 of row 1 (CURSOR_POS 0201h) puts the 6-pixel-wide cell at x 12 and y
    // 8 x drawnRow.
    void largeCharacter_data()
    {
        // The cursor stands at row 1, column 2.
        QTest::addColumn<bool>("inverse");
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("drawnRow");
        QTest::newRow("black on white") << false << QByteArray("TR_CHARPUT") << int('A') << 1;
        QTest::newRow("white on black (IY+05h bit 3)") << true << QByteArray("TR_CHARPUT") << int('A') << 1;
        QTest::newRow("TX_CHARPUT draws D6h one row lower") << false << QByteArray("TX_CHARPUT") << 0xD6 << 2;
        QTest::newRow("TR_CHARPUT draws D6h at the cursor") << false << QByteArray("TR_CHARPUT") << 0xD6 << 1;
    }

    void largeCharacter()
    {
        QFETCH(bool, inverse);
        QFETCH(QByteArray, call);
        QFETCH(int, code);
        QFETCH(int, drawnRow);
        Machine m;
        ti82::CrashSystem system(m);
        const SandboxProgram p = startSource(
            system, QByteArray(inverse ? " set 3,(iy+05h)\n" : "") + " ld hl,0201h\n ld (CURSOR_POS),hl\n ld a,"
                        + QByteArray::number(code) + "\n ROM_CALL(" + call + ")\n ret");
        QVERIFY2(p.ok(), qPrintable(p.error));
        QCOMPARE(m.run(1000000), StopReason::Returned);
        // Glyph rows hold their leftmost pixel in bit 7; inverse flips each expected pixel.
        const std::array<uint8_t, 8> &glyph = ti82::largeGlyph(uint8_t(code));
        const int top = 8 * drawnRow;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 6; ++x)
                QCOMPARE(m.lcd().pixel(12 + x, top + y), ((glyph[size_t(y)] & (0x80 >> x)) != 0) != inverse);
        // Nothing outside the cell; the cursor moves on as after any character.
        for (int y = 0; y < 32; ++y)
            if (y < top || y >= top + 8)
                QVERIFY(!m.lcd().pixel(12, y) && !m.lcd().pixel(14, y) && !m.lcd().pixel(16, y));
        // Pixels just left (11) and right (18) of the cell stay off, and the cursor moves on to
        // column 3.
        QVERIFY(!m.lcd().pixel(11, top));
        QVERIFY(!m.lcd().pixel(18, top));
        QCOMPARE(int(m.read(0x800C)), 1);
        QCOMPARE(int(m.read(0x800D)), 3);
    }

    // rows is how many glyph rows are drawn; lines below that must stay off, even in inverse.
    void smallCharacter_data()
    {
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<bool>("inverse");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("toGraph");
        QTest::newRow("plain, six rows") << QByteArray() << false << 6 << false;
        QTest::newRow("inverse") << QByteArray(" set 3,(iy+05h)\n") << true << 6 << false;
        QTest::newRow("seventh row (IY+05h bit 1)")
            << QByteArray(" set 1,(iy+05h)\n set 3,(iy+05h)\n") << true << 7 << false;
        QTest::newRow("to GRAPH_MEM (IY+14h bit 7)")
            << QByteArray(" set 7,(iy+14h)\n set 3,(iy+05h)\n") << true << 6 << true;
    }

    void smallCharacter()
    {
        QFETCH(QByteArray, flags);
        QFETCH(bool, inverse);
        QFETCH(int, rows);
        QFETCH(bool, toGraph);
        Machine m;
        ti82::CrashSystem system(m);
        // The CURSOR_X word 140Bh sets x = 0Bh = 11 and y = 14h = 20, where the glyph is checked.
        const SandboxProgram p = startSource(system, flags
                                                         + " ld hl,140Bh\n ld (CURSOR_X),hl\n ld a,'7'\n"
                                                           " ROM_CALL(M_CHARPUT)\n ret");
        QVERIFY2(p.ok(), qPrintable(p.error));
        QCOMPARE(m.run(1000000), StopReason::Returned);
        const ti82::SmallGlyph &glyph = ti82::smallGlyph('7');
        // GRAPH_MEM at 88B8h holds 12 bytes per 96-pixel row, leftmost pixel in bit 7. For
        // example, pixel (11, 20) is bit 4 of 88B8h + 240 + 1.
        auto dark = [&](int x, int y) {
            if (!toGraph)
                return m.lcd().pixel(x, y);
            return (m.read(uint16_t(0x88B8 + 12 * y + x / 8)) & (0x80 >> (x % 8))) != 0;
        };
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < glyph.width; ++x) {
                const bool expected = y < rows && ((glyph.rows[size_t(y)] & (0x80 >> x)) != 0) != inverse;
                QVERIFY2(dark(11 + x, 20 + y) == expected, qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
            }
        // Drawing to GRAPH_MEM must leave the LCD itself blank.
        if (toGraph)
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 96; ++x)
                    QVERIFY(!m.lcd().pixel(x, y));
    }

    // Both programs run on the same machine and system, so the second starts from the buffers and
    // screen the first left.
    void screenBuffers()
    {
        // GRAPH_MEM to the LCD (fast and slow), the LCD to APD_BUF and back.
        Machine m;
        ti82::CrashSystem system(m);
        const SandboxProgram p = startSource(system, " ld hl,GRAPH_MEM\n ld b,0\nfill: ld (hl),b\n inc hl\n"
                                                     " djnz fill\n ld a,3\n ld bc,0B0Ch\n call CR_GRBCopy\n"
                                                     " ld (9000h),a\n ld (9002h),bc\n"
                                                     " ROM_CALL(BACKUP_DISP)\n ROM_CALL(CLEARLCD)\n ret");
        QVERIFY2(p.ok(), qPrintable(p.error));
        QCOMPARE(m.run(1000000), StopReason::Returned);
        // CR_GRBCopy keeps A and BC, which are stored and read back here.
        QCOMPARE(int(m.read(0x9000)), 3);
        QCOMPARE(int(m.readWord(0x9002)), 0x0B0C);
        // The fill counted B down from 0: 00h, FFh, FEh...
        for (int i = 0; i < 256; ++i)
            QCOMPARE(int(m.read(uint16_t(0x8228 + i))), (256 - i) & 0xFF);
        // CLEARLCD leaves every byte of the 12 x 64 screen off.
        for (int y = 0; y < 64; ++y)
            for (int c = 0; c < 12; ++c)
                QCOMPARE(int(m.lcd().screenByte(c, y)), 0);

        // GRAPH_MEM+13 is byte 1 of row 1, which screenByte(1, 1) reads after DISP_GRAPH.
        const SandboxProgram back = startSource(system, " ld hl,APD_BUF\n ld (hl),81h\n ROM_CALL(RESTOR_DISP)\n"
                                                        " ld hl,GRAPH_MEM+13\n ld (hl),0FFh\n"
                                                        " ROM_CALL(DISP_GRAPH)\n ret");
        QVERIFY2(back.ok(), qPrintable(back.error));
        QCOMPARE(m.run(1000000), StopReason::Returned);
        QCOMPARE(int(m.lcd().screenByte(0, 0)), 0x00); // DISP_GRAPH replaced the restored picture
        QCOMPARE(int(m.lcd().screenByte(1, 1)), 0xFF);
    }

    // Jumping to EXIT_2_TIOS stops the run as ExitedToOs, and the X drawn in the first cell of row
    // 0 is gone.
    void exitClearsTheScreen()
    {
        Machine m;
        ti82::CrashSystem system(m);
        const SandboxProgram p = startSource(system, " ld a,'X'\n ROM_CALL(TR_CHARPUT)\n jp EXIT_2_TIOS");
        QVERIFY2(p.ok(), qPrintable(p.error));
        QCOMPARE(m.run(1000000), StopReason::ExitedToOs);
        for (int y = 0; y < 8; ++y)
            QCOMPARE(int(m.lcd().screenByte(0, y)), 0);
    }

    // keys are pressed one after another, and code is the value the call returns in A, stored at
    // 9000h.
    void keyHandler_data()
    {
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("code");
        QTest::newRow("plain ENTER") << QByteArray(" call CR_KHAND") << QStringList{"ENTER"} << 0x05;
        QTest::newRow("2nd+1 is L1") << QByteArray(" call CR_KHAND") << QStringList{"2ND", "1"} << 0xF5;
        QTest::newRow("ALPHA+MATH is A") << QByteArray(" call CR_KHAND") << QStringList{"ALPHA", "MATH"} << 0x9B;
        QTest::newRow("2nd+MODE is QUIT") << QByteArray(" call CR_KHAND") << QStringList{"2ND", "MODE"} << 0x40;
        QTest::newRow("2nd+UP changes contrast and waits on")
            << QByteArray(" call CR_KHAND") << QStringList{"2ND", "UP", "CLEAR"} << 0x06;
        QTest::newRow("KEY_HAND through the dispatcher")
            << QByteArray(" ROM_CALL(KEY_HAND)") << QStringList{"SIN"} << 0xB8;
    }

    void keyHandler()
    {
        QFETCH(QByteArray, call);
        QFETCH(QStringList, keys);
        Machine m;
        ti82::CrashSystem system(m);
        // Interrupts off, as P1 calls it: the handler reads the keys itself.
        const SandboxProgram p = startSource(system, " di\n ld a,0AAh\n ld (TEXT_MEM2),a\n ld bc,0B0Ch\n" + call
                                                         + "\n ld (9000h),a\n ret");
        QVERIFY2(p.ok(), qPrintable(p.error));
        // After 100,000 cycles the handler must still be waiting for a key.
        QCOMPARE(m.run(100000), StopReason::CycleLimit);
        // Each key is held 300,000 cycles and then let go for 300,000; the loop ends as soon as
        // the program stops, so later keys are not pressed.
        for (const QString &k : keys) {
            const uint8_t key = ti82::Keypad::keyFromName(k.toStdString());
            m.pressKey(key);
            m.run(300000);
            m.releaseKey(key);
            if (m.run(300000) != StopReason::CycleLimit)
                break;
        }
        QCOMPARE(m.stopReason(), StopReason::Returned);
        QTEST(int(m.read(0x9000)), "code");
        QCOMPARE(int(m.read(0x8BDF)), 0); // TEXT_MEM2 wiped
        QCOMPARE(int(m.reg(Machine::BC)), 0x0B0C);
        // 2nd+UP must change the byte at 8008h to 19h.
        if (keys.contains("UP"))
            QCOMPARE(int(m.read(0x8008)), 0x19);
    }

    void keyHandlerTakesACaughtKeyFirst_data()
    {
        // Two CR_KHAND calls; ENTER then CLEAR, each held 0.1 s from the time given.
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<int>("enterMs");
        QTest::addColumn<int>("clearMs");
        QTest::newRow("ENTER pressed while the program draws for 1.3 s")
            << QByteArray(" ld b,130\nbusy: halt\n djnz busy\n") << 200 << 1600;
        QTest::newRow("ENTER pressed while the handler waits is taken once") << QByteArray() << 100 << 500;
    }

    void keyHandlerTakesACaughtKeyFirst()
    {
        QFETCH(QByteArray, code);
        QFETCH(int, enterMs);
        QFETCH(int, clearMs);
        Machine m;
        ti82::CrashSystem system(m);
        const SandboxProgram p = startSource(system, " ei\n" + code
                                                         + " call CR_KHAND\n ld (9000h),a\n"
                                                           " call CR_KHAND\n ld (9001h),a\n ret");
        QVERIFY2(p.ok(), qPrintable(p.error));
        // Cycles per millisecond; each event runs the machine up to its moment, counted from the
        // start.
        const uint64_t ms = Machine::ClockHz / 1000;
        const struct {
            int at;
            const char *key;
            bool press;
        } events[] = {{enterMs, "ENTER", true},
                      {enterMs + 100, "ENTER", false},
                      {clearMs, "CLEAR", true},
                      {clearMs + 100, "CLEAR", false}};
        for (const auto &e : events) {
            // If the program stops early, the remaining events are skipped.
            if (m.run(uint64_t(e.at) * ms - m.cycles()) != StopReason::CycleLimit)
                break;
            if (e.press)
                m.pressKey(e.key);
            else
                m.releaseKey(e.key);
        }
        // 100 ms more lets the second call see CLEAR and the program return.
        m.run(100 * ms);
        QCOMPARE(m.stopReason(), StopReason::Returned);
        // The first call gets ENTER (05h) whether ENTER came during the busy loop or while it
        // waited; the second gets CLEAR (06h), not ENTER again.
        QCOMPARE(int(m.read(0x9000)), 0x05);
        QCOMPARE(int(m.read(0x9001)), 0x06);
    }

    void heldKeyRepeats_data()
    {
        // A loop that counts the keys it is given until 7 comes; the key is
        // held 2 s, then 7 pressed. TI-OS repeats a held arrow or DEL after
        // 50 ticks, then every 10: about 16 answers at 100 ticks a second.
        QTest::addColumn<QByteArray>("read");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("least");
        QTest::addColumn<int>("most");
        // K_7 and G_7 are the codes for 7 as each routine returns them; ret z ends the loop on
        // that key.
        const QByteArray khand = " call CR_KHAND\n cp K_7\n";
        // GET_KEY returns 0 with no key, so the loop goes back and halts until the next interrupt.
        const QByteArray getKey = " halt\n call GET_KEY\n or a\n jr z,loop\n cp G_7\n";
        QTest::newRow("CR_KHAND, RIGHT") << " ei\nloop:" + khand << "RIGHT" << 15 << 18;
        QTest::newRow("CR_KHAND, DEL") << " ei\nloop:" + khand << "DEL" << 15 << 18;
        QTest::newRow("CR_KHAND with interrupts off, LEFT") << " di\nloop:" + khand << "LEFT" << 15 << 18;
        QTest::newRow("CR_KHAND, ENTER does not repeat") << " ei\nloop:" + khand << "ENTER" << 1 << 1;
        QTest::newRow("GET_KEY, UP") << " ei\nloop:" + getKey << "UP" << 15 << 18;
        QTest::newRow("GET_KEY, 2nd does not repeat") << " ei\nloop:" + getKey << "2ND" << 1 << 1;
    }

    void heldKeyRepeats()
    {
        QFETCH(QByteArray, read);
        QFETCH(QString, key);
        QFETCH(int, least);
        QFETCH(int, most);
        Machine m;
        ti82::CrashSystem system(m);
        // Every key other than 7 adds one to the byte at 9000h, so the byte counts the first press
        // plus its repeats.
        const SandboxProgram p = startSource(system, read + " ret z\n ld hl,9000h\n inc (hl)\n jr loop");
        QVERIFY2(p.ok(), qPrintable(p.error));
        runKeys(m, {{500, key, true}, {2500, key, false}, {3000, "7", true}, {3100, "7", false}});
        QCOMPARE(m.stopReason(), StopReason::Returned);
        const int answers = m.read(0x9000);
        QVERIFY2(answers >= least && answers <= most, qPrintable(QString("%1 answers").arg(answers)));
    }

    void alternatingKeysAreEachReadOnce_data()
    {
        QTest::addColumn<QByteArray>("setup");
        QTest::addColumn<int>("holdMs");
        QTest::newRow("interrupts on, taps") << QByteArray(" ei\n") << 100;
        QTest::newRow("interrupts on, held as the window holds") << QByteArray(" ei\n") << 350;
        QTest::newRow("interrupts off") << QByteArray(" di\n") << 350;
    }

    void alternatingKeysAreEachReadOnce()
    {
        // RIGHT and 7 in turn, 0.6 s apart: the program reads exactly these,
        // no repeat of a key let go.
        QFETCH(QByteArray, setup);
        QFETCH(int, holdMs);
        Machine m;
        ti82::CrashSystem system(m);
        // HL walks up from 9000h; when L reaches 12, twelve codes are stored and the program
        // returns.
        const SandboxProgram p = startSource(system, setup
                                                         + " ld hl,9000h\nloop: push hl\n call CR_KHAND\n pop hl\n"
                                                           " ld (hl),a\n inc hl\n ld a,l\n cp 12\n jr nz,loop\n ret");
        QVERIFY2(p.ok(), qPrintable(p.error));
        QVector<KeyAt> keys;
        // Presses start at 300 ms and come every 600 ms; holding 350 ms stays under the first
        // repeat after 50 ticks, so no repeat is expected.
        for (int i = 0; i < 12; ++i) {
            const QString key = i % 2 ? "7" : "RIGHT";
            keys.append({300 + 600 * i, key, true});
            keys.append({300 + 600 * i + holdMs, key, false});
        }
        runKeys(m, keys);
        QCOMPARE(m.stopReason(), StopReason::Returned);
        for (int i = 0; i < 12; ++i)
            QCOMPARE(int(m.read(uint16_t(0x9000 + i))), i % 2 ? 0x96 : 0x01);
    }

private:
    // A key event: milliseconds counted from the machine's start, the key name, and whether it is
    // pressed or let go.
    struct KeyAt {
        int ms;
        QString key;
        bool press;
    };

    // Runs the machine, pressing and letting go keys at their moments, then
    // half a second more.
    static void runKeys(Machine &m, const QVector<KeyAt> &keys)
    {
        const uint64_t ms = Machine::ClockHz / 1000;
        for (const KeyAt &k : keys) {
            const uint64_t at = uint64_t(k.ms) * ms;
            // A moment already passed is not run to, and a stop other than the cycle limit ends
            // the playback.
            if (m.cycles() < at && m.run(at - m.cycles()) != StopReason::CycleLimit)
                return;
            if (k.press)
                m.pressKey(k.key.toStdString());
            else
                m.releaseKey(k.key.toStdString());
        }
        // The last half second lets the program act on the final key.
        m.run(500 * ms);
    }
};

QTEST_APPLESS_MAIN(tst_CrashCalls)
#include "tst_crashcalls.moc"
