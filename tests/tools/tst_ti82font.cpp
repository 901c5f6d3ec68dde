// The sandbox's own fonts: every glyph inside its cell, the widths programs
// lay text out by, no code drawn blank or like another.

#include "ti82/font.h"

#include <QByteArray>
#include <QTest>

#include <set>
#include <utility>

namespace {

std::array<std::uint8_t, 8> mirrored(const std::array<std::uint8_t, 8> &rows, int width)
{
    std::array<std::uint8_t, 8> out{};
    for (std::size_t y = 0; y < rows.size(); ++y) {
        for (int x = 0; x < width; ++x) {
            if (rows[y] & 0x80 >> x)
                out[y] = std::uint8_t(out[y] | 0x80 >> (width - 1 - x));
        }
    }
    return out;
}

std::array<std::uint8_t, 8> smallAsLarge(const ti82::SmallGlyph &glyph)
{
    std::array<std::uint8_t, 8> rows{};
    for (std::size_t y = 0; y < glyph.rows.size(); ++y)
        rows[y] = glyph.rows[y];
    return rows;
}

} // namespace

class tst_Ti82Font : public QObject {
    Q_OBJECT

private slots:
    // Large: 5 x 7 pixels at the top left of the 6 x 8 cell. Small: the
    // glyph left of its 1-pixel gap, six rows.
    void glyphsStayInTheirCells()
    {
        for (int code = 0; code < 256; ++code) {
            const auto &large = ti82::largeGlyph(std::uint8_t(code));
            for (int y = 0; y < 8; ++y) {
                const std::uint8_t outside = y == 7 ? 0xFF : 0x07;
                QVERIFY2(!(large[std::size_t(y)] & outside),
                         qPrintable(QString::asprintf("large %02Xh row %d", code, y)));
            }
            const ti82::SmallGlyph &small = ti82::smallGlyph(std::uint8_t(code));
            QVERIFY2(small.width >= (code == 0x20 ? 1 : 2) && small.width <= 6,
                     qPrintable(QString::asprintf("small %02Xh width", code)));
            const std::uint8_t outside = std::uint8_t(0xFF >> (small.width - 1));
            for (int y = 0; y < 7; ++y) {
                const std::uint8_t mask = y == 6 ? 0xFF : outside;
                QVERIFY2(!(small.rows[std::size_t(y)] & mask),
                         qPrintable(QString::asprintf("small %02Xh row %d", code, y)));
            }
        }
    }

    void smallAdvances_data()
    {
        QTest::addColumn<QByteArray>("characters");
        QTest::addColumn<int>("least");
        QTest::addColumn<int>("most");
        // Hex dumps are printed at X, X+4, ...
        QTest::newRow("digits") << QByteArray("0123456789") << 4 << 4;
        QTest::newRow("hex letters") << QByteArray("ABCDEF") << 4 << 4;
        QTest::newRow("narrow") << QByteArray("il!.:'|,") << 2 << 2;
        QTest::newRow("wide") << QByteArray("MWmw") << 5 << 6;
        // Six spaces clear a number without reaching what is drawn 9 pixels on.
        QTest::newRow("space") << QByteArray(" ") << 1 << 1;
    }

    void smallAdvances()
    {
        QFETCH(QByteArray, characters);
        QFETCH(int, least);
        QFETCH(int, most);
        for (char c : characters) {
            const int width = ti82::smallGlyph(std::uint8_t(c)).width;
            QVERIFY2(width >= least && width <= most, qPrintable(QString("'%1' is %2 wide").arg(c).arg(width)));
        }
    }

    // Programs fit 27-28 characters of mixed text into the 96-pixel line.
    void mixedTextFitsTheLine_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("help line with an address")
            << QByteArray("Use the arrows to pick a character, see www.ticalc.org");
        QTest::newRow("prompt with numbers") << QByteArray("Press 2nd to quit. Score: 1024");
    }

    void mixedTextFitsTheLine()
    {
        QFETCH(QByteArray, text);
        int pixels = 0;
        for (char c : text)
            pixels += ti82::smallGlyph(std::uint8_t(c)).width;
        const double average = double(pixels) / text.size();
        QVERIFY2(average <= 3.4, qPrintable(QString::number(average)));
    }

    // Nothing is drawn invisible but the space, and no two codes can be
    // told apart only by their number, but the two left brackets.
    void everyCodeVisibleAndDistinct()
    {
        std::set<std::array<std::uint8_t, 8>> large;
        std::set<std::pair<int, std::array<std::uint8_t, 8>>> small;
        for (int code = 0; code < 256; ++code) {
            const auto &big = ti82::largeGlyph(std::uint8_t(code));
            const ti82::SmallGlyph &little = ti82::smallGlyph(std::uint8_t(code));
            const auto lit = [](const auto &rows) {
                for (std::uint8_t row : rows) {
                    if (row)
                        return true;
                }
                return false;
            };
            QCOMPARE(lit(big), code != 0x20);
            QCOMPARE(lit(little.rows), code != 0x20);
            if (code == 0xC1) {
                // Programs print C1h for the left bracket, which 5Bh shows here.
                QCOMPARE(big, ti82::largeGlyph('['));
                QCOMPARE(smallAsLarge(little), smallAsLarge(ti82::smallGlyph('[')));
                QCOMPARE(little.width, ti82::smallGlyph('[').width);
                continue;
            }
            QVERIFY2(large.insert(big).second, qPrintable(QString::asprintf("large %02Xh repeats a glyph", code)));
            QVERIFY2(small.insert({little.width, smallAsLarge(little)}).second,
                     qPrintable(QString::asprintf("small %02Xh repeats a glyph", code)));
        }
    }

    // The two arrow keys' symbols: one arrow each way, mirror images.
    void arrowsPointBothWays()
    {
        QCOMPARE(mirrored(ti82::largeGlyph(0x05), 5), ti82::largeGlyph(0xCF));
        const ti82::SmallGlyph &right = ti82::smallGlyph(0x05);
        const ti82::SmallGlyph &left = ti82::smallGlyph(0xCF);
        QCOMPARE(right.width, left.width);
        QCOMPARE(mirrored(smallAsLarge(right), right.width - 1), smallAsLarge(left));
        QVERIFY(ti82::largeGlyph(0x05) != ti82::largeGlyph(0xCF));
        // A shaft the width of the glyph.
        QVERIFY(std::find(ti82::largeGlyph(0x05).begin(), ti82::largeGlyph(0x05).end(), 0xF8)
                != ti82::largeGlyph(0x05).end());
    }
};

QTEST_APPLESS_MAIN(tst_Ti82Font)
#include "tst_ti82font.moc"
