// The keypad matrix as port 1 shows it, and the key names of the runner.

#include "ti82/keypad.h"

#include <QStringList>
#include <QTest>

class tst_Keypad : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the key names held, the byte written as the group mask, and the expected
    // read. A clear mask bit selects a group, and a held key in a selected group clears its bit in
    // the result. For example, UP with mask FEh reads F7h: group 0 is selected and bit 3 is low.
    void matrix_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("rows");

        QTest::newRow("nothing held") << QStringList() << 0x00 << 0xFF;
        QTest::newRow("DOWN in group 0") << QStringList{"DOWN"} << 0xFE << 0xFE;
        QTest::newRow("UP in group 0") << QStringList{"UP"} << 0xFE << 0xF7;
        QTest::newRow("a key outside the selected group") << QStringList{"UP"} << 0xFD << 0xFF;
        QTest::newRow("ENTER and CLEAR in group 1") << QStringList{"ENTER", "CLEAR"} << 0xFD << 0xBE;
        QTest::newRow("(-) and VARS in group 2") << QStringList{"(-)", "VARS"} << 0xFB << 0xBE;
        QTest::newRow("STAT in group 3") << QStringList{"STAT"} << 0xF7 << 0x7F;
        QTest::newRow("X,T,O in group 4") << QStringList{"XTO"} << 0xEF << 0x7F;
        QTest::newRow("ALPHA in group 5") << QStringList{"ALPHA"} << 0xDF << 0x7F;
        QTest::newRow("2ND and DEL in group 6") << QStringList{"2ND", "DEL"} << 0xBF << 0x5F;
        QTest::newRow("F1..F5 are the top row") << QStringList{"F1", "F5"} << 0xBF << 0xEE;
        // Mask FCh clears bits 0 and 1, so groups 0 and 1 are both selected, and each held key
        // pulls its own bit low in the one result.
        QTest::newRow("two groups selected: rows ANDed") << QStringList{"DOWN", "ENTER"} << 0xFC << 0xFE;
        QTest::newRow("mask 00h: any key") << QStringList{"7"} << 0x00 << 0xF7;
        QTest::newRow("ON is not in the matrix") << QStringList{"ON"} << 0x00 << 0xFF;
        QTest::newRow("mask FFh selects nothing") << QStringList{"ENTER"} << 0xFF << 0xFF;
    }

    void matrix()
    {
        QFETCH(QStringList, keys);
        QFETCH(int, mask);
        ti82::Keypad keypad;
        for (const QString &k : keys) {
            const uint8_t code = ti82::Keypad::keyFromName(k.toStdString());
            // keyFromName gives 0 for an unknown name, as names_data shows. A misspelt name in the
            // table therefore fails here and shows the name, rather than as a wrong read.
            QVERIFY2(code, qPrintable(k));
            keypad.press(code);
        }
        QTEST(int(keypad.read(uint8_t(mask))), "rows");
    }

    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::newRow("enter") << "enter" << 0x09;
        QTest::newRow("F1 is Y=") << "F1" << 0x35;
        QTest::newRow("F3 is ZOOM") << "F3" << 0x33;
        QTest::newRow("digit") << "0" << 0x21;
        QTest::newRow("ON") << "ON" << 0x29;
        QTest::newRow("the comma key by name") << "COMMA" << 0x25;
        // An unknown name and the empty name both give 0. That is the value matrix() refuses as a
        // key.
        QTest::newRow("unknown") << "F6" << 0;
        QTest::newRow("empty") << "" << 0;
    }

    void names()
    {
        QFETCH(QString, name);
        QTEST(int(ti82::Keypad::keyFromName(name.toStdString())), "code");
    }

    // ENTER (09h) and ON (29h) are pressed together. Releasing ENTER empties the matrix, while ON
    // stays held on its own line until releaseAll lets every key go.
    void releaseLetsGo()
    {
        ti82::Keypad keypad;
        keypad.press(0x09);
        keypad.press(0x29);
        keypad.release(0x09);
        // Mask 00h selects every group, so FFh proves no matrix key is still held.
        QCOMPARE(int(keypad.read(0x00)), 0xFF);
        QVERIFY(keypad.onDown());
        keypad.releaseAll();
        QVERIFY(!keypad.onDown());
    }
};

QTEST_APPLESS_MAIN(tst_Keypad)
#include "tst_keypad.moc"
