// The LCD controller on its own: command sequences on port 10h and data on
// port 11h, with what reads back (status and data, the dummy read first).

#include "ti82/lcd.h"

#include <QStringList>
#include <QTest>

class tst_Lcd : public QObject {
    Q_OBJECT

private:
    // "C01" writes command 01h, "W5A" writes data 5Ah, "R" reads data and
    // "S" reads the status; what the reads give, as two-digit hex words.
    static QString play(ti82::Lcd &lcd, const QString &script)
    {
        QStringList reads;
        for (const QString &op : script.split(' ', Qt::SkipEmptyParts)) {
            // The hex after the letter becomes the byte. R and S carry no digits, and their value
            // is never used.
            const uint8_t value = uint8_t(op.mid(1).toUInt(nullptr, 16));
            if (op[0] == 'C')
                lcd.writeCommand(value);
            else if (op[0] == 'W')
                lcd.writeData(value);
            else if (op[0] == 'R')
                reads << QString::asprintf("%02X", lcd.readData());
            else if (op[0] == 'S')
                reads << QString::asprintf("%02X", lcd.readStatus());
        }
        // Reads are joined by single spaces, so the expected column reads like "00 AA 55".
        return reads.join(' ');
    }

private slots:
    // Each script runs on a fresh Lcd. In the status byte, 61h is row increment, 63h column
    // increment, 60h row decrement and 02h column decrement. 6-bit mode and display off together
    // clear bits 5 and 6.
    void sequences_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("reads");

        QTest::newRow("status after power-on: 8-bit, on, row increment") << "S"
                                                                         << "61";
        QTest::newRow("status: 6-bit, off, column decrement") << "C00 C02 C06 S"
                                                              << "02";
        QTest::newRow("status: column increment") << "C07 S"
                                                  << "63";
        QTest::newRow("status: row decrement") << "C04 S"
                                               << "60";
        QTest::newRow("status ignores power and test commands") << "C08 C13 C18 C1C S"
                                                                << "61";
        // C80 and C20 put the address at row 0, column 0, and the writes go down the rows. After
        // the address is set again, the first read gives the stale latch, which is 00 on a fresh
        // controller. Only the reads after it give AA and then 55.
        QTest::newRow("first read is the dummy, then down the rows") << "C05 C80 C20 WAA W55 C80 C20 R R R"
                                                                     << "00 AA 55";
        // After two reads the latch already holds row 1's byte. Setting the address again keeps
        // it, so the third read gives 55 and not a dummy 00.
        QTest::newRow("an address change does not empty the latch") << "C80 C20 WAA W55 C80 C20 R R C80 C20 R"
                                                                    << "00 AA 55";
        QTest::newRow("column increment moves right") << "C07 C85 C22 W11 W22 W33 C85 C22 R R R R"
                                                      << "00 11 22 33";
        // In row decrement, 81h lands on row 0 and the row then wraps to 63, where 42h lands. CBF
        // addresses row 63, C05 restores increment, and after the dummy read 42h comes back.
        QTest::newRow("row decrement wraps from row 0 to 63") << "C04 C80 C20 W81 W42 CBF C20 C05 R R"
                                                              << "00 42";
        // Columns 20h to 2Eh give 8-bit columns 0 to 14. Decrementing from column 0 wraps to 14,
        // where 02h lands, and C2E with column increment reads it back.
        QTest::newRow("column decrement wraps from 0 to 14 in 8-bit mode") << "C06 C80 C20 W01 W02 C80 C2E C07 R R"
                                                                           << "00 02";
        QTest::newRow("column increment wraps from 14 to 0") << "C07 C80 C2E W0F W0E C80 C20 R R"
                                                             << "00 0E";
        // A 6-bit word sits in the high six bits of the 8-bit column. 3Fh reads back as FCh, and
        // 21h (100001b) reads back as 84h.
        QTest::newRow("6-bit words fill the left six pixels, read back in 8-bit mode")
            << "C00 C05 C80 C20 W3F W21 C01 C80 C20 R R R"
            << "00 FC 84";
        // 6-bit column 1 covers pixels 6 to 11. Only its first two pixels fall in 8-bit column 0,
        // as its low bits 03h.
        QTest::newRow("6-bit column 1 starts at pixel 6") << "C00 C80 C21 W3F C01 C80 C20 R R"
                                                          << "00 03";
        // A 6-bit read returns the six pixels in the low bits, so the FFh written in 8-bit mode
        // reads as 3Fh.
        QTest::newRow("6-bit reads give six pixels") << "C01 C80 C20 WFF C00 C80 C20 R R"
                                                     << "00 3F";
        // Column 14 lies past the 96 pixels the glass shows, yet writes there still land and read
        // back.
        QTest::newRow("8-bit column 14 reaches the hidden part of video memory") << "C80 C2E WA5 C80 C2E R R"
                                                                                 << "00 A5";
        QTest::newRow("display off keeps video memory") << "C80 C20 W99 C02 C03 C80 C20 R R"
                                                        << "00 99";
    }

    void sequences()
    {
        QFETCH(QString, script);
        QFETCH(QString, reads);
        ti82::Lcd lcd;
        QCOMPARE(play(lcd, script), reads);
    }

    void registersOfTheCommands_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("z");
        QTest::addColumn<int>("contrast");
        QTest::addColumn<bool>("on");

        // Row is the command minus 80h (BFh gives 63), column the command minus 20h (2Bh gives
        // 11), and z the command minus 40h (7Fh gives 63). Contrast is the command minus C0h, so
        // C0h gives 0 and FFh gives 63. Contrast starts at 18h.
        QTest::newRow("row 63, column 11") << "CBF C2B" << 63 << 11 << 0 << 0x18 << true;
        QTest::newRow("z-address 40h-7Fh") << "C7F" << 0 << 0 << 63 << 0x18 << true;
        QTest::newRow("contrast lowest and highest") << "CC0" << 0 << 0 << 0 << 0 << true;
        QTest::newRow("contrast FFh") << "CFF" << 0 << 0 << 0 << 63 << true;
        QTest::newRow("display off") << "C02" << 0 << 0 << 0 << 0x18 << false;
        // In row increment each data write moves the row on by one, so two writes take it from 0
        // to 2.
        QTest::newRow("a write moves the row") << "C05 C80 W00 W00" << 2 << 0 << 0 << 0x18 << true;
    }

    void registersOfTheCommands()
    {
        QFETCH(QString, script);
        ti82::Lcd lcd;
        play(lcd, script);
        QTEST(lcd.row(), "row");
        QTEST(lcd.column(), "column");
        QTEST(lcd.zAddress(), "z");
        QTEST(lcd.contrast(), "contrast");
        QTEST(lcd.displayOn(), "on");
    }

    void zAddressScrollsTheGlass()
    {
        ti82::Lcd lcd;
        // C41 sets z to 1, so glass row y shows video row (y + 1) mod 64, and video row 0 appears
        // at glass row 63. setPixel works in glass coordinates, so (95, 0) lands in video row 1,
        // the last pixel of 8-bit column 11. C81 C2B reads it back as 01h after the dummy.
        play(lcd, "C80 C20 W80 C41");
        // Video-memory row 0 now shows at the bottom of the glass.
        QVERIFY(lcd.pixel(0, 63));
        QVERIFY(!lcd.pixel(0, 0));
        lcd.setPixel(95, 0, true);
        QCOMPARE(play(lcd, "C81 C2B R R"), QString("00 01"));
    }

    // The glass as the eye sees it: pixel (0, 0) is dark for `darkFor`
    // T-states of each `period`, from cycle 0 to `until`; its grey then, the
    // settled picture, and what follows when the clock goes back (a reset).
    void greyLevels_data()
    {
        QTest::addColumn<int>("darkFor");
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("until");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        // Each row is darkFor, period and until, then the allowed grey range. Half the time dark
        // should sit around the middle, 128.
        QTest::newRow("half the time") << 30000 << 60000 << 6000000 << 100 << 155;
        QTest::newRow("a third of the time, quick flips") << 4000 << 12000 << 6000000 << 65 << 105;
        QTest::newRow("always") << 60000 << 60000 << 6000000 << 255 << 255;
        QTest::newRow("never") << 0 << 60000 << 6000000 << 0 << 0;
        // Younger than a window: the average of what there is.
        QTest::newRow("a young run") << 30000 << 60000 << 90000 << 90 << 170;
    }

    void greyLevels()
    {
        QFETCH(int, darkFor);
        QFETCH(int, period);
        QFETCH(int, until);
        QFETCH(int, low);
        QFETCH(int, high);
        uint64_t clock = 0;
        ti82::Lcd lcd;
        lcd.setClock(&clock);
        // The loop drives a square wave on pixel (0, 0): dark at each period start, light again
        // darkFor T-states later. With darkFor 0 the pixel is never set, and with darkFor equal to
        // period it is never cleared.
        for (uint64_t start = 0; start < uint64_t(until); start += uint64_t(period)) {
            clock = start;
            lcd.setPixel(0, 0, darkFor > 0);
            if (darkFor > 0 && darkFor < period) {
                clock = start + uint64_t(darkFor);
                lcd.setPixel(0, 0, false);
            }
        }
        clock = uint64_t(until);
        // greyLevels writes one byte per pixel, from 0 for light to 255 for dark.
        QByteArray levels(ti82::Lcd::Width * ti82::Lcd::Height, '\0');
        lcd.greyLevels(reinterpret_cast<uint8_t *>(levels.data()), false);
        const int grey = uchar(levels[0]);
        QVERIFY2(grey >= low && grey <= high, qPrintable(QString::number(grey)));
        // Pixel 1 is never touched, so any grey there would mean one pixel leaks into another.
        QCOMPARE(int(uchar(levels[1])), 0);

        // Settled output is the pixel as it stands now, 0 or 255, with no averaging.
        lcd.greyLevels(reinterpret_cast<uint8_t *>(levels.data()), true);
        QCOMPARE(int(uchar(levels[0])), lcd.pixel(0, 0) ? 255 : 0);

        // The clock back at 0 with the pixel set: the past is forgotten.
        clock = 0;
        lcd.setPixel(0, 0, true);
        clock = 1000;
        lcd.greyLevels(reinterpret_cast<uint8_t *>(levels.data()), false);
        QCOMPARE(int(uchar(levels[0])), 255);
    }

    // Two pictures shown `frame` T-states each, pixel (0, 0) dark in the
    // first only: its grey taken at moments a few ms apart stays within a
    // few levels of half, wherever the moment falls in the cycle.
    void greyIsSteady_data()
    {
        QTest::addColumn<int>("frame");
        QTest::newRow("a tick each") << 60000;
        QTest::newRow("two ticks each") << 120000;
        QTest::newRow("three ticks each") << 180000;
    }

    void greyIsSteady()
    {
        QFETCH(int, frame);
        uint64_t clock = 0;
        ti82::Lcd lcd;
        lcd.setClock(&clock);
        QByteArray levels(ti82::Lcd::Width * ti82::Lcd::Height, '\0');
        int low = 255, high = 0;
        uint64_t shown = 0;
        // The sample times are not multiples of any frame length. Each sample therefore falls at a
        // different point of the two-frame cycle.
        for (const uint64_t at : {6000000, 6012000, 6030000, 6060000, 6072000, 6100000}) {
            for (; shown <= at; shown += uint64_t(frame)) {
                clock = shown;
                // The pixel is dark on even frames and light on odd ones, so it is dark exactly
                // half the time.
                lcd.setPixel(0, 0, (shown / uint64_t(frame)) % 2 == 0);
            }
            clock = at;
            lcd.greyLevels(reinterpret_cast<uint8_t *>(levels.data()), false);
            low = std::min(low, int(uchar(levels[0])));
            high = std::max(high, int(uchar(levels[0])));
        }
        // Half of 255 is about 127.5. Every sample must stay within 120 to 135, and all of them
        // within 4 levels of one another.
        QVERIFY2(high - low <= 4 && low >= 120 && high <= 135, qPrintable(QString("%1 to %2").arg(low).arg(high)));
    }
};

QTEST_APPLESS_MAIN(tst_Lcd)
#include "tst_lcd.moc"
