/*
 * Checks how the document table numbers its slots. createFirstSlot makes slot 1, and
 * allocateDocument hands out the lowest closed slot before it grows the table. It returns 0 once
 * MaxSlots are in use, and it leaves a reused slot's changed flag for its caller to clear.
 */
#include "documents/documenttable.h"

#include <QTest>

class tst_DocumentTable : public QObject {
    Q_OBJECT

private slots:
    void lowestFreeSlotFirst()
    {
        DocumentTable table;
        table.createFirstSlot();
        QCOMPARE(table.allocateDocument(), 2);
        QCOMPARE(table.allocateDocument(), 3);
        table.state(2).closed = true;
        table.state(1).closed = true;
        table.state(1).changed = true;
        // Slots 1 and 2 are both closed, so the lower one is given first.
        QCOMPARE(table.allocateDocument(), 1);
        QVERIFY2(table.state(1).changed, "allocating leaves changed to its caller");
        QCOMPARE(table.allocateDocument(), 2);
        // No closed slot remains, so the table grows to a fourth slot.
        QCOMPARE(table.allocateDocument(), 4);
        QCOMPARE(table.count(), 4);
    }

    void anyDocumentOpen()
    {
        DocumentTable table;
        table.createFirstSlot();
        QVERIFY(table.anyDocumentOpen());
        table.state(1).closed = true;
        QVERIFY(!table.anyDocumentOpen());
    }

    void fullTableGivesNoSlot()
    {
        DocumentTable table;
        table.createFirstSlot();
        for (int i = 2; i <= DocumentTable::MaxSlots; ++i)
            QCOMPARE(table.allocateDocument(), i);
        // Every slot up to MaxSlots is open, so there is no slot to give, and the count stays at
        // MaxSlots.
        QCOMPARE(table.allocateDocument(), 0);
        QCOMPARE(table.count(), DocumentTable::MaxSlots);
        // Closing one slot of the full table makes that slot the next one handed out.
        table.state(32767).closed = true;
        QCOMPARE(table.allocateDocument(), 32767);
    }
};

QTEST_GUILESS_MAIN(tst_DocumentTable)
#include "tst_documenttable.moc"
