// The TASM dialect's cases that are not a small file: sources built by
// repetition, and what a whole source reports. Every other case is a file in
// asmcases/ (tst_asmcases).

#include "asm/assembler.h"

#include <QTest>

namespace {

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
    void reportsProblems_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("message");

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
