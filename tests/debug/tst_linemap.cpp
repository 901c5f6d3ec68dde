// Lines of a text as built paired with its lines after edits.

#include "debug/linemap.h"

#include <QTest>

using Pairs = QList<QPair<int, int>>; // line before -> line after; 0 after: none

class tst_LineMap : public QObject {
    Q_OBJECT

private slots:
    // Lines are numbered from 1, and a text that ends in a newline has an empty last line, so
    // "a\nb\n" has three lines.
    void pairsTheLinesThatStayed_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<Pairs>("pairs");
        QTest::newRow("unchanged") << QByteArray("a\nb\n") << QByteArray("a\nb\n") << Pairs{{1, 1}, {2, 2}, {3, 3}};
        QTest::newRow("a line inserted above")
            << QByteArray("a\nb\nc") << QByteArray("new\na\nb\nc") << Pairs{{1, 2}, {2, 3}, {3, 4}};
        QTest::newRow("a line taken away")
            << QByteArray("a\nb\nc") << QByteArray("a\nc") << Pairs{{1, 1}, {2, 0}, {3, 2}};
        QTest::newRow("a line changed") << QByteArray("a\nb\nc") << QByteArray("a\nB\nc")
                                        << Pairs{{1, 1}, {2, 0}, {3, 3}};
        // Two edits far apart: the lines between them keep their pairing.
        QTest::newRow("edits at both ends")
            << QByteArray("a\nb\nc\nd\ne") << QByteArray("x\na\nb\nc\nd") << Pairs{{1, 2}, {3, 4}, {4, 5}, {5, 0}};
        QTest::newRow("lines moved past a repeated line")
            << QByteArray("a\nret\nb\nret\nc") << QByteArray("a\nret\nnew\nb\nret\nc")
            << Pairs{{1, 1}, {2, 2}, {3, 4}, {4, 5}, {5, 6}};
        // "a\r\nb\rc\nd" has four lines, since CR LF ends a line once, not twice.
        QTest::newRow("CR LF, LF and CR all end lines")
            << QByteArray("a\r\nb\rc\nd") << QByteArray("new\r\na\r\nb\rc\nd") << Pairs{{1, 2}, {2, 3}, {3, 4}, {4, 5}};
        // No line is shared, so every line before pairs with none.
        QTest::newRow("everything replaced") << QByteArray("a\nb") << QByteArray("x\ny\nz") << Pairs{{1, 0}, {2, 0}};
    }

    // Every pair is checked both ways: after() must give the expected line, and where there is
    // one, before() of it must lead back to the line it came from.
    void pairsTheLinesThatStayed()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(Pairs, pairs);
        const LineMap map(before, after);
        for (const auto &pair : pairs) {
            const std::optional<int> now = map.after(pair.first);
            QCOMPARE(now.value_or(0), pair.second);
            if (now)
                QCOMPARE(map.before(*now).value_or(0), pair.first);
        }
    }

    void aLineAddedHasNoLineBefore()
    {
        const LineMap map("a\nb", "a\nnew\nb");
        QVERIFY(!map.before(2));
        QCOMPARE(map.before(3).value_or(0), 2);
        QVERIFY(!map.after(9));
    }
};

QTEST_MAIN(tst_LineMap)
#include "tst_linemap.moc"
