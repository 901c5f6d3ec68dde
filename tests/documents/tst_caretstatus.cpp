// The status bar's account of the caret and the selection: line and column
// as the text box shows them (a CR LF pair is one line end, but two
// characters), the selection's length, and the code counter of a Z80 source.

#include "codemodel/codemodel.h"
#include "documents/caretstatus.h"
#include "documents/textbox.h"

#include <QTest>

class tst_CaretStatus : public QObject {
    Q_OBJECT

private slots:
    void describes_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("code");
        // Lines: 1 " ld a,1" CR LF, 2 "loop: djnz loop" LF, 3 " ret" CR, 4 " nop"
        // Offsets:  0..6, 7 CR, 8 LF | 9..23, 24 LF | 25..28, 29 CR | 30..33
        QTest::newRow("start") << qint64(0) << qint64(0) << "Ln 1, Col 1"
                               << ""
                               << "";
        QTest::newRow("between CR and LF") << qint64(8) << qint64(0) << "Ln 1, Col 9"
                                           << ""
                                           << "";
        QTest::newRow("after CR LF") << qint64(9) << qint64(0) << "Ln 2, Col 1"
                                     << ""
                                     << "";
        QTest::newRow("after a lone CR") << qint64(30) << qint64(0) << "Ln 4, Col 1"
                                         << ""
                                         << "";
        QTest::newRow("part of one line") << qint64(1) << qint64(3) << "Ln 1, Col 5"
                                          << "3 selected"
                                          << "2 bytes, 7 T-states";
        QTest::newRow("over CR LF into the next line") << qint64(3) << qint64(8) << "Ln 2, Col 3"
                                                       << "8 selected"
                                                       << "4 bytes, 20/15 T-states";
        QTest::newRow("whole lines end at a line start") << qint64(0) << qint64(25) << "Ln 3, Col 1"
                                                         << "25 selected"
                                                         << "4 bytes, 20/15 T-states";
        QTest::newRow("everything") << qint64(0) << qint64(34) << "Ln 4, Col 5"
                                    << "34 selected"
                                    << "6 bytes, 34/29 T-states";
        QTest::newRow("a line end alone counts its line") << qint64(29) << qint64(1) << "Ln 4, Col 1"
                                                          << "1 selected"
                                                          << "1 byte, 10 T-states";
    }

    void describes()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, length);
        QFETCH(QString, position);
        QFETCH(QString, selection);
        QFETCH(QString, code);
        const QByteArray text(" ld a,1\r\nloop: djnz loop\n ret\r nop");
        TextBox box;
        box.loadBytes(text);
        CodeModel assembly;
        assembly.assemble(text, QString(), {});
        box.select(start, length);
        const CaretStatus status = CaretStatus::of(box, &assembly);
        QCOMPARE(status.position, position);
        QCOMPARE(status.selection, selection);
        QCOMPARE(status.code, code);
        // A document that is no Z80 source has no code counter.
        QVERIFY(CaretStatus::of(box, nullptr).code.isEmpty());
    }
};

QTEST_MAIN(tst_CaretStatus)
#include "tst_caretstatus.moc"
