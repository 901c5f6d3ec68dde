#include "documents/documenttable.h"

#include <QTest>

class tst_DocumentTable : public QObject {
    Q_OBJECT

private slots:
    void lowestFreeSlotFirst()
    {
        DocumentTable table;
        table.createFirstSlot();
        QCOMPARE(table.AllocateDocument(), 2);
        QCOMPARE(table.AllocateDocument(), 3);
        table.state(2).Closed = true;
        table.state(1).Closed = true;
        table.state(1).Changed = true;
        QCOMPARE(table.AllocateDocument(), 1);
        QVERIFY2(table.state(1).Changed, "allocating leaves Changed to its caller");
        QCOMPARE(table.AllocateDocument(), 2);
        QCOMPARE(table.AllocateDocument(), 4);
        QCOMPARE(table.count(), 4);
    }

    void anyDocumentOpen()
    {
        DocumentTable table;
        table.createFirstSlot();
        QVERIFY(table.AnyDocumentOpen());
        table.state(1).Closed = true;
        QVERIFY(!table.AnyDocumentOpen());
    }

    void fullTableGivesNoSlot()
    {
        DocumentTable table;
        table.createFirstSlot();
        for (int i = 2; i <= DocumentTable::MaxSlots; ++i)
            QCOMPARE(table.AllocateDocument(), i);
        QCOMPARE(table.AllocateDocument(), 0);
        QCOMPARE(table.count(), DocumentTable::MaxSlots);
        table.state(32767).Closed = true;
        QCOMPARE(table.AllocateDocument(), 32767);
    }
};

QTEST_GUILESS_MAIN(tst_DocumentTable)
#include "tst_documenttable.moc"
