// The debugger driven by a seeded model of a user: random sequences of
// commands, each followed by the checks a user relies on (see
// sessionmodel.h). Each row is a seed; a seed that found a fault stays as
// a row. bench/debug/bench_debugsessions runs long sequences.

#include "sessionmodel.h"

class tst_DebugRandom : public QObject {
    Q_OBJECT

private slots:
    void randomSessions_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("steps");
        QTest::newRow("seed 1") << 1u << 40;
        QTest::newRow("seed 37") << 37u << 40;
    }
    void randomSessions()
    {
        QFETCH(quint32, seed);
        QFETCH(int, steps);
        DebugFixture f;
        f.installBatch();
        SessionModel model(f, seed);
        QVERIFY2(model.setUp(), qPrintable(model.failure()));
        for (int i = 0; i < steps; ++i)
            QVERIFY2(model.step(), qPrintable(model.failure()));
    }
};

QTEST_MAIN(tst_DebugRandom)
#include "tst_debugrandom.moc"
