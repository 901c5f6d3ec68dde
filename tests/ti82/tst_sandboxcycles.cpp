// Two independent sources of clock cycles must agree: the assembler's table
// (what the listing and the status bar show) and the sandbox's CPU, which
// counts the T-states it runs. Every instruction form of the assembler's
// own timing test is assembled, run once in the sandbox from each of a few
// register states (flags all clear and all set, counters that repeat and
// that end), and the cycles seen must be exactly the table's taken and
// not-taken figures.

#include "asm/assembler.h"
#include "asm/cycles.h"
#include "ti82/machine.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

class tst_SandboxCycles : public QObject {
    Q_OBJECT

private slots:
    // Every one-byte opcode (and CB's) with operand bytes 01h 00h, run after
    // a NOP through the machine's fast path: a breakpoint where a step
    // lands stops the run there, at the same time.
    void fastPathFollowsEveryOpcode()
    {
        for (int op = 0; op < 256; ++op) {
            if (op == 0xDD || op == 0xED || op == 0xFD)
                continue;
            ti82::Machine stepped, ran;
            for (ti82::Machine *m : {&stepped, &ran}) {
                const uint8_t code[] = {0x00, uint8_t(op), 0x01, 0x00, 0x00};
                for (size_t i = 0; i < sizeof code; ++i)
                    m->write(uint16_t(0x9104 + i), code[i]);
                ti82::Registers r;
                r.bc = 0x0202;
                r.hl = r.ix = r.iy = 0xA000;
                r.de = 0xB000;
                r.sp = 0xF000;
                r.pc = 0x9104;
                m->setRegisters(r);
            }
            stepped.step();
            stepped.step();
            const uint16_t next = stepped.reg(ti82::Machine::PC);
            if (next < 0x9106 || next > 0x9110 || stepped.finished())
                continue;
            ran.watch(next);
            QVERIFY2(ran.run(1000) == ti82::StopReason::Breakpoint, qPrintable(QString::number(op, 16)));
            QVERIFY2(ran.reg(ti82::Machine::PC) == next, qPrintable(QString::number(op, 16)));
            QVERIFY2(ran.cycles() == stepped.cycles(), qPrintable(QString::number(op, 16)));
        }
    }

    void instruction_data()
    {
        QTest::addColumn<QByteArray>("source");
        QFile table(QUILLON_TSTATES_TABLE);
        QVERIFY2(table.open(QIODevice::ReadOnly), qPrintable(table.fileName()));
        const QString text = QString::fromUtf8(table.readAll());
        static const QRegularExpression row(R"re(QTest::newRow\("([^"]*)"\) << QByteArray\("( [^"]*)"\))re");
        int rows = 0;
        for (auto it = row.globalMatch(text); it.hasNext(); ++rows) {
            const QRegularExpressionMatch m = it.next();
            QTest::newRow(qPrintable(m.captured(1))) << m.captured(2).toUtf8();
        }
        QVERIFY2(rows > 200, "the assembler's timing table was not found in its test");
    }

    void instruction()
    {
        QFETCH(QByteArray, source);
        z80asm::Assembler assembler;
        const z80asm::AssemblyResult result = assembler.assembleText(" .org 9104h\n" + source.toStdString());
        QVERIFY(result.ok());
        const z80asm::Cycles table = z80asm::cyclesOf(result.image.data(), result.image.size());
        QVERIFY(table.known());

        QSet<int> seen;
        for (uint16_t flags : {0x00, 0xFF})
            for (uint16_t bc : {0x0202, 0x0101, 0x0001}) {
                ti82::Machine m;
                for (size_t i = 0; i < result.image.size(); ++i)
                    m.write(uint16_t(0x9104 + i), result.image[i]);
                ti82::Registers r;
                r.af = uint16_t(0x5500 | flags);
                r.bc = bc;
                r.de = 0xB000;
                r.hl = 0xA000;
                r.ix = 0xA000;
                r.iy = 0xA000;
                r.sp = 0xF000;
                r.pc = 0x9104;
                r.im = 1;
                m.setRegisters(r);
                m.step();
                seen.insert(int(m.cycles()));
            }
        const QSet<int> expected{table.taken, table.notTaken};
        if (seen != expected) {
            QStringList got;
            for (int t : seen)
                got << QString::number(t);
            QFAIL(qPrintable(QString("the sandbox ran it in %1 T-states, the table says %2/%3")
                                 .arg(got.join(", "))
                                 .arg(table.taken)
                                 .arg(table.notTaken)));
        }
    }
};

QTEST_APPLESS_MAIN(tst_SandboxCycles)
#include "tst_sandboxcycles.moc"
