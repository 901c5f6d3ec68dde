// The debugger's expressions on the sandbox: a breakpoint condition in the
// assembler's syntax with registers, flags, labels and bytes of memory,
// compared and joined; the errors a user sees for a text that is none; and
// the watch's operand, memory or value, with the same evaluator.

#include "ti82/machine.h"
#include "ti82debug/breakcondition.h"
#include "ti82debug/machineexpression.h"

#include <QTest>

using ti82::Machine;
using ti82debug::BreakCondition;
using ti82debug::MachineExpression;

namespace {

// Resolves label names for the compiler and evaluator by exact, case-sensitive match only. "label"
// and "Label" give different addresses, and any other name, such as "Missing", yields nullopt,
// which compile reports as an undefined label.
std::optional<int32_t> labels(std::string_view name)
{
    if (name == "CURSOR_ROW")
        return 0x800C;
    if (name == "label")
        return 0x9200;
    if (name == "Label")
        return 0x9300;
    return std::nullopt;
}

// A = 3, F = Z and C set, BC = 1234h, HL = 9202h, IX = 9300h, 8 at
// CURSOR_ROW, 44h at (IX+3).
void setUp(Machine &m)
{
    // F = 41h sets bit 6 (Z) and bit 0 (C) of the Z80 flag byte with S and N clear, which the rows
    // "ZF && CF && !SF" and "NF" rely on.
    m.setReg(Machine::AF, 0x0341);
    m.setReg(Machine::BC, 0x1234);
    m.setReg(Machine::HL, 0x9202);
    m.setReg(Machine::IX, 0x9300);
    // PC is set only for the "$" row, and AF2 is the shadow AF that the "AF'" row reads.
    m.setReg(Machine::PC, 0x9104);
    m.setReg(Machine::AF2, 0x7700);
    // Byte 8 at CURSOR_ROW makes "(CURSOR_ROW) > 7" hold and "= 9" fail; 44h sits at IX+3 = 9303h.
    m.write(0x800C, 8);
    m.write(0x9303, 0x44);
}

} // namespace

class tst_BreakCondition : public QObject {
    Q_OBJECT

private slots:
    // Each row is a condition text and whether it must hold on the setUp machine. HL 9202h equals
    // label+2, so >= holds and > fails. In "A = 1 && B = 12h || C = 34h" only C = 34h is true, so
    // the row holds only if && groups first.
    void conditions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("holds");
        QTest::newRow("register") << "A = 3" << true;
        QTest::newRow("register, other case, ==") << "a == 4" << false;
        QTest::newRow("memory by label") << "(CURSOR_ROW) > 7" << true;
        QTest::newRow("memory by register and offset") << "(IX+3) = 44h" << true;
        QTest::newRow("the sum binds before the comparison") << "HL >= label+2" << true;
        QTest::newRow("... and the bound is exact") << "HL > label+2" << false;
        QTest::newRow("<>") << "B <> 12h" << false;
        QTest::newRow("!=") << "C != 12h" << true;
        QTest::newRow("<=") << "BC <= 1234h" << true;
        QTest::newRow("<") << "BC < 1234h" << false;
        // 1234h >> 8 is 12h; the row fails if >> is read as a > comparison.
        QTest::newRow("a shift is no comparison") << "BC >> 8 = 12h" << true;
        QTest::newRow("flags") << "ZF && CF && !SF" << true;
        QTest::newRow("a flag clear") << "NF" << false;
        QTest::newRow("&& binds closer than ||") << "A = 1 && B = 12h || C = 34h" << true;
        QTest::newRow("and, or in words") << "A = 3 and (CURSOR_ROW) = 9 or ZF" << true;
        QTest::newRow("all must hold") << "A = 3 and B = 0" << false;
        QTest::newRow("labels keep their case") << "IX = Label" << true;
        QTest::newRow("a shadow register alone") << "AF' = 7700h" << true;
        QTest::newRow("$ is PC") << "$ = 9104h" << true;
        // A + '0' equals '3' because A is 3 and digit codes run consecutively.
        QTest::newRow("a character constant") << "A + '0' = '3'" << true;
    }

    // Compiles each row and checks the result twice, through holds() and through the callable that
    // function() returns; the two must agree.
    void conditions()
    {
        QFETCH(QString, text);
        QFETCH(bool, holds);
        Machine m;
        setUp(m);
        std::string error;
        const std::optional<BreakCondition> condition = BreakCondition::compile(text.toStdString(), labels, error);
        // On failure compile returns nullopt and leaves the reason in error, shown as the test
        // message.
        QVERIFY2(condition, error.c_str());
        QCOMPARE(condition->holds(m), holds);
        QCOMPARE(condition->function()(m), holds);
    }

    void errors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << "  "
                               << "the condition is empty";
        QTest::newRow("unknown name") << "Missing = 1"
                                      << "undefined label: Missing";
        QTest::newRow("two comparisons") << "1 < A < 5"
                                         << "one comparison at a time";
        QTest::newRow("a side missing") << "A ="
                                        << "a value is missing";
        QTest::newRow("a term missing") << "A = 1 &&"
                                        << "a comparison is missing";
        QTest::newRow("bad syntax") << "A = (1"
                                    << "missing ')'";
    }

    void errors()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        std::string why;
        QVERIFY(!BreakCondition::compile(text.toStdString(), labels, why));
        // Only the start of the reason is compared, so the compiler may append detail after the
        // expected text.
        QVERIFY2(QString::fromStdString(why).startsWith(error), why.c_str());
    }

    void aDivisionByARegister()
    {
        // It compiles whatever the register will hold; a division by zero at
        // the stop makes the condition hold, so that the user sees it.
        std::string error;
        const std::optional<BreakCondition> condition = BreakCondition::compile("100 / B = 2", labels, error);
        QVERIFY2(condition, error.c_str());
        Machine m;
        setUp(m);
        // B = 32h = 50 gives 100 / 50 = 2, so the condition holds; B = 10h gives 100 / 16 = 6 by
        // integer division, so it fails.
        m.setReg(Machine::BC, 0x3200);
        QVERIFY(condition->holds(m));
        m.setReg(Machine::BC, 0x1000);
        QVERIFY(!condition->holds(m));
        m.setReg(Machine::BC, 0x0000);
        QVERIFY(condition->holds(m));
    }

    void watchOperands()
    {
        Machine m;
        setUp(m);
        const ti82::Registers r = m.registers();
        // For a parenthesised operand the value is the address, 9303h, not the byte there;
        // inMemory and byteSized tell the watch to read one byte at it.
        MachineExpression::Value v = MachineExpression::evaluate("(IX+3)", r, labels);
        QVERIFY(v.ok() && v.inMemory && v.byteSized);
        QCOMPARE(v.value, 0x9303);
        v = MachineExpression::evaluate("label+2", r, labels);
        QVERIFY(v.ok() && !v.inMemory && !v.byteSized);
        QCOMPARE(v.value, 0x9202);
        // Surrounding blanks and a lowercase register name are accepted; A is byte-sized though
        // not in memory.
        v = MachineExpression::evaluate(" a ", r, labels);
        QVERIFY(v.ok() && v.byteSized);
        QCOMPARE(v.value, 3);
        // Unbalanced or empty parentheses give a value that is not ok.
        QVERIFY(!MachineExpression::evaluate("(HL", r, labels).ok());
        QVERIFY(!MachineExpression::evaluate("()", r, labels).ok());
    }
};

QTEST_GUILESS_MAIN(tst_BreakCondition)
#include "tst_breakcondition.moc"
