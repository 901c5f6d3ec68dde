// Watch expressions: registers, labels, memory through parentheses, each
// shown as a byte, a word, a signed number or a string; a bad expression
// says what is wrong.

#include "debug/sourcemap.h"
#include "debug/watchexpression.h"

#include "asm/assembler.h"

#include <QTest>

// Each data row pairs an expression and a format with text the shown value must contain. values()
// builds one fixed machine state, so every row reads the same registers, labels and memory.
class tst_WatchExpression : public QObject {
    Q_OBJECT

private slots:
    void values_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("value");
        // The formats go into the table as ints and are cast back to WatchExpression::Format in
        // values().
        const int byte = int(WatchExpression::Format::Byte), word = int(WatchExpression::Format::Word),
                  sign = int(WatchExpression::Format::Signed), string = int(WatchExpression::Format::String);
        QTest::newRow("A") << "A" << byte << "F0h";
        // 0xF0 read as a signed byte is 240 - 256 = -16. The lower-case a names the same register
        // as A.
        QTest::newRow("a signed") << "a" << sign << "-16";
        QTest::newRow("HL") << "HL" << word << "9010h";
        QTest::newRow("shadow BC") << "BC'" << word << "1234h";
        QTest::newRow("a label") << "name" << word << "9010h";
        QTest::newRow("label + 2") << "name+2" << word << "9012h";
        QTest::newRow("(HL)") << "(HL)" << byte << "48h";
        QTest::newRow("(IX+3)") << "(IX+3)" << byte << "FEh";
        QTest::newRow("(IX+3) signed") << "(IX+3)" << sign << "-2";
        // A word is read little-endian: 'H' (48h) at 9010h and 'i' (69h) at 9011h give 6948h.
        QTest::newRow("(label) as word") << "(name)" << word << "6948h";
        QTest::newRow("string at a label") << "name" << string << "\"Hi!\"";
        QTest::newRow("string at (HL)") << "(HL)" << string << "\"Hi!\"";
        // Only part of the shown text is checked, so the message for a bad expression needs only
        // to name the unknown label.
        QTest::newRow("an unknown label") << "nowhere+1" << byte << "nowhere";
    }

    void values()
    {
        QFETCH(QString, text);
        QFETCH(int, format);
        QFETCH(QString, value);
        // The assembly is used only for its source map, which places name at 9010h. Memory is
        // filled by hand below, not from the assembled bytes.
        z80asm::Assembler assembler(std::vector<std::string>{});
        const z80asm::AssemblyResult result = assembler.assembleText(
            "\t.org 9000h\n\tnop\n\t.org 9010h\nname:\t.db \"Hi!\",0\n");
        QVERIFY(result.ok());
        const SourceMap map(result);
        ti82::Registers r;
        // A is the high byte of AF, so A reads F0h.
        r.af = 0xF044;
        r.hl = 0x9010;
        r.ix = 0x9000;
        r.bc2 = 0x1234;
        QByteArray memory(0x10000, '\0');
        memory.replace(0x9010, 4, QByteArray("Hi!\0", 4));
        // IX is 9000h, so (IX+3) reads this byte.
        memory[0x9003] = char(0xFE);
        const QString shown = WatchExpression(text, WatchExpression::Format(format)).valueAt(r, memory, map);
        QVERIFY2(shown.contains(value), qPrintable(shown));
    }
};

QTEST_APPLESS_MAIN(tst_WatchExpression)
#include "tst_watchexpression.moc"
