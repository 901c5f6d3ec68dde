/*
 * Tests the sprite reader on source lines. readSprites and readTables turn labelled .db tables
 * into bitmaps, masks and grey planes. spriteText and Analysis::hover render them as text, and
 * rewriteRows turns edited bytes back into lines that read back as the same bytes. The last test
 * runs the language server as a process, feeds it a whole LSP session on stdin and picks the hover
 * reply out of its framed output. The helpers split text into lines, draw a bitmap as # and .
 * rows, and frame JSON messages.
 */
#include "lang/analysis.h"
#include "lang/sprites.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

using namespace z80lang;

namespace {

// Splits on newline only, so a trailing newline gives a last, empty line, as in several sources
// below.
std::vector<std::string> linesOf(const QString &text)
{
    std::vector<std::string> lines;
    for (const QString &line : text.split('\n'))
        lines.push_back(line.toStdString());
    return lines;
}

// The picture as rows of '#' and '.', one row a line.
QString rowsOf(const Bitmap &b)
{
    QStringList rows;
    for (int y = 0; y < b.height; ++y) {
        QString row;
        for (int x = 0; x < b.width; ++x)
            row += b.at(x, y) ? '#' : '.';
        rows << row;
    }
    // Rows are joined with '/', which is how the expected pictures below are written.
    return rows.join('/');
}

QByteArray message(const QJsonObject &body)
{
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // The length counts the bytes of the compact UTF-8 JSON, and the blank line ends the header.
    return "Content-Length: " + QByteArray::number(json.size()) + "\r\n\r\n" + json;
}

} // namespace

// Sprites read from `.db` rows: the notations and widths they come in, masks
// and grey planes beside them, the text the hover shows, and the rows an
// edited picture is written back as.
class tst_sprites : public QObject {
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void notPictures_data();
    void notPictures();
    void masksAndGrey();
    void rewriteKeepsNotation_data();
    void rewriteKeepsNotation();
    void engineHover();
    void serverHover();
};

void tst_sprites::reads_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("rows");
    // Every row uses a different notation for a value of the same kind: 24 is 0x18, binary
    // 00011000, drawn as ...##.... The first row sits on the label's own line.
    QTest::newRow("every notation, label on the first row")
        << "ship: .db %00011000\n .db %00111100\n .db $7E\n .db 0FFh\n .db 10000001b\n .db 24"
        << "8x6"
        << "...##.../..####../.######./########/#......#/...##...";
    QTest::newRow("label alone, lower-case hex") << "dot:\n\t.db $0f\n\t.db 0f0h\n"
                                                 << "8x2"
                                                 << "....####/####....";
    // Two bytes on a line make one 16-pixel row, left byte on the left: $80,$01 draws # at both
    // ends.
    QTest::newRow("pairs make 16 wide") << "wide: .db $FF,$00\n .db $80,$01\n .db $00,$FF"
                                        << "16x3"
                                        << "########......../#..............#/........########";
    QTest::newRow("triples make 24 wide") << "w24:\n .db 255,0,1\n .db 0,0,128"
                                          << "24x2"
                                          << "########...............#/................#.......";
    // Eight bytes on one line are read as eight 8-pixel rows, not as one 64-pixel row.
    QTest::newRow("8 a line stays 8 wide") << "ball: .db $3C,$7E,$FF,$FF,$FF,$FF,$7E,$3C"
                                           << "8x8"
                                           << "..####../.######./########/########/########/########/.######./..####..";
    // The 16x2 comment sets the width, so four bytes on one line become two 16-pixel rows.
    QTest::newRow("width given") << "big: ; 16x2\n .db $F0,$0F,$FF,$00"
                                 << "16x2"
                                 << "####........####/########........";
    // The full-line comment ends the table, so .db 3 is not part of it; a trailing ; top after a
    // row does not end it.
    QTest::newRow("comment lines end it, trailing comments do not") << "a: .db 1 ; top\n .db 2\n; next\n .db 3"
                                                                    << "8x2"
                                                                    << ".......#/......#.";
}

void tst_sprites::reads()
{
    QFETCH(QString, source);
    QFETCH(QString, size);
    QFETCH(QString, rows);
    const std::vector<Sprite> sprites = readSprites(linesOf(source));
    QCOMPARE(int(sprites.size()), 1);
    QCOMPARE(QString::fromStdString(sprites[0].sizeText()), size);
    QCOMPARE(rowsOf(sprites[0].image), rows);
}

void tst_sprites::notPictures_data()
{
    QTest::addColumn<QString>("source");
    // None of these may yield a sprite: one row only, a string, an expression, a value over 255,
    // no label, an equate, or FFh, which has no leading digit and so reads as a name.
    QTest::newRow("one byte") << "lives: .db 3\n ld a,(lives)";
    QTest::newRow("a string") << "msg: .db \"Hi\",0\n .db 0";
    QTest::newRow("an expression") << "t: .db 1+1\n .db 2";
    QTest::newRow("over a byte") << "t: .db 300\n .db 2";
    QTest::newRow("no label") << " .db 1\n .db 2";
    QTest::newRow("an equate") << "K .equ 4\n .db 1\n .db 2";
    QTest::newRow("hex that is a label") << "t: .db FFh\n .db 2";
}

void tst_sprites::notPictures()
{
    QFETCH(QString, source);
    QVERIFY(readSprites(linesOf(source)).empty());
}

void tst_sprites::masksAndGrey()
{
    // man_mask follows man and becomes its mask. pair, marked masked, interleaves image and mask
    // bytes on each row. dark, marked grey, takes light as its second plane. other is plain.
    const std::vector<Sprite> sprites = readSprites(linesOf("man:\n .db $18\n .db $3C\n"
                                                            "man_mask:\n .db $E7\n .db $C3\n"
                                                            "\n"
                                                            "pair: ; masked\n .db $18,$E7\n .db $3C,$C3\n"
                                                            "\n"
                                                            "dark: ; grey\n .db $F0\n .db $F0\n"
                                                            "light:\n .db $CC\n .db $CC\n"
                                                            "other:\n .db 1\n .db 2\n .db 3\n"));
    // Four sprites, because man_mask and light are folded into the sprites before them.
    QCOMPARE(int(sprites.size()), 4);
    QCOMPARE(QString::fromStdString(sprites[0].table.label), QString("man"));
    QCOMPARE(rowsOf(sprites[0].mask), QString("###..###/##....##"));
    QCOMPARE(sprites[0].lastLine, 5);
    QVERIFY(spriteAt(linesOf("man:\n .db $18\n .db $3C\nman_mask:\n .db $E7\n .db $C3\n"), 4).has_value());

    // Interleaved bytes stay 8 wide: the first byte of each pair is the image, the second the
    // mask.
    QCOMPARE(QString::fromStdString(sprites[1].sizeText()), QString("8x2"));
    QCOMPARE(rowsOf(sprites[1].image), QString("...##.../..####.."));
    QCOMPARE(rowsOf(sprites[1].mask), QString("###..###/##....##"));

    const Sprite &grey = sprites[2];
    QCOMPARE(int(grey.planes.size()), 2);
    // shade is 2 × dark + light. dark $F0 is 11110000 and light $CC is 11001100, so x = 0, 2, 4
    // and 6 give 3, 2, 1 and 0.
    QCOMPARE(grey.shade(0, 0), 3);
    QCOMPARE(grey.shade(2, 0), 2);
    QCOMPARE(grey.shade(4, 0), 1);
    QCOMPARE(grey.shade(6, 0), 0);
    QCOMPARE(QString::fromStdString(spriteText(grey)).split('\n').at(1), QString::fromUtf8("██▓▓░░··"));
    QCOMPARE(QString::fromStdString(sprites[3].table.label), QString("other"));
}

void tst_sprites::rewriteKeepsNotation_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("rowBytes");
    QTest::addColumn<QString>("expected");
    // Each row keeps its own notation, digit count, case, indent and trailing comment: $7e gives
    // $0a, and 0FFh gives 03Ch.
    QTest::newRow("each row its own notation")
        << "ship: .db %00011000 ; top\n\t.DB $7e\n .db 0FFh\n .db 3" << QByteArray("\x81\x0A\x3C\x04", 4) << 1
        << "ship: .db %10000001 ; top\n\t.DB $0a\n .db 03Ch\n .db 4";
    // Extra rows copy the last row's indent and notation.
    QTest::newRow("taller adds rows like the last")
        << "s: .db $01\n .db $02" << QByteArray("\x01\x02\xFF", 3) << 1 << "s: .db $01\n .db $02\n .db $FF";
    // Dropped rows go with their comments.
    QTest::newRow("shorter drops rows") << "s: .db 1\n .db 2\n .db 3 ; end" << QByteArray("\x05\x06", 2) << 1
                                        << "s: .db 5\n .db 6";
    // With rowBytes 2, binary values are padded to eight digits and separated by a comma and a
    // blank.
    QTest::newRow("wider keeps a row a line") << "s: .db %1\n .db %0" << QByteArray("\x01\x02\x03\x04", 4) << 2
                                              << "s: .db %00000001, %00000010\n .db %00000011, %00000100";
    // The H suffix stays upper-case and each row keeps its own digit count: 0AAH gives 0F0H and
    // 00FH, while 55H gives 00H and 01H.
    QTest::newRow("upper-case suffix") << "s: .db 0AAH,0AAH\n .db 55H,55H" << QByteArray("\xF0\x0F\x00\x01", 4) << 2
                                       << "s: .db 0F0H,00FH\n .db 00H,01H";
    // A one-line table of eight bytes keeps eight to a line; the two left over go on a new,
    // tab-indented line.
    QTest::newRow("eight a line stays eight a line")
        << "b: .db 1,2,3,4,5,6,7,8" << QByteArray("\x01\x01\x01\x01\x01\x01\x01\x01\x02\x02", 10) << 1
        << "b: .db 1,1,1,1,1,1,1,1\n\t.db 2,2";
}

void tst_sprites::rewriteKeepsNotation()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, bytes);
    QFETCH(int, rowBytes);
    QFETCH(QString, expected);
    const std::vector<SpriteTable> tables = readTables(linesOf(source));
    QCOMPARE(int(tables.size()), 1);
    const std::vector<std::string> rows = rewriteRows(tables[0], std::vector<uint8_t>(bytes.begin(), bytes.end()),
                                                      rowBytes);
    QStringList out;
    for (const std::string &row : rows)
        out << QString::fromStdString(row);
    QCOMPARE(out.join('\n'), expected);
    // What goes back reads back as the same bytes.
    const std::vector<SpriteTable> again = readTables(linesOf(out.join('\n')));
    QCOMPARE(int(again.size()), 1);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(again[0].bytes.data()), int(again[0].bytes.size())), bytes);
}

void tst_sprites::engineHover()
{
    // ship has two binary rows and is used from start; count has a single row, so it is no
    // picture.
    const Analysis analysis("start: ld hl,ship\n ret\nship: .db %00011000\n .db %00111100\n"
                            "count: .db 5\n",
                            {});
    const Hover ship = analysis.hover({}, {0, 14});
    QVERIFY(ship.found);
    QVERIFY2(ship.text.find("ship: label") == 0, ship.text.c_str());
    QCOMPARE(QString::fromStdString(ship.picture), QString::fromUtf8("sprite 8x2\n···██···\n··████··"));
    const Hover count = analysis.hover({}, {4, 1});
    QVERIFY(count.found);
    QVERIFY(count.picture.empty());
}

void tst_sprites::serverHover()
{
    const QString uri = "file:///nowhere/ship.asm";
    const QString text = "ship: .db %00011000\n .db %00111100\n .db $7E\n .db 0FFh\n ld hl,ship\n";
    QByteArray input =
        message({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", QJsonObject{}}})
        + message({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", QJsonObject{}}})
        + message({{"jsonrpc", "2.0"},
                   {"method", "textDocument/didOpen"},
                   {"params",
                    QJsonObject{{"textDocument",
                                 QJsonObject{{"uri", uri}, {"languageId", "z80"}, {"version", 1}, {"text", text}}}}}})
        + message({{"jsonrpc", "2.0"},
                   {"id", 2},
                   {"method", "textDocument/hover"},
                   {"params", QJsonObject{{"textDocument", QJsonObject{{"uri", uri}}},
                                          {"position", QJsonObject{{"line", 4}, {"character", 8}}}}}})
        + message({{"jsonrpc", "2.0"}, {"id", 3}, {"method", "shutdown"}})
        + message({{"jsonrpc", "2.0"}, {"method", "exit"}});
    QProcess server;
    server.start(QUILLON_LANGSERVER, QStringList());
    QVERIFY(server.waitForStarted(30000));
    server.write(input);
    // Closing stdin after the last message means the server sees end of input after exit.
    server.closeWriteChannel();
    QVERIFY2(server.waitForFinished(60000), "the server did not end");
    const QByteArray output = server.readAllStandardOutput();
    QJsonObject contents;
    // Each header end is traced back to its Content-Length, 15 characters long, to cut out the
    // JSON body. Only the reply with id 2, the hover, is kept.
    for (int at = output.indexOf("\r\n\r\n"); at >= 0; at = output.indexOf("\r\n\r\n", at + 4)) {
        const int headerStart = output.lastIndexOf("Content-Length:", at);
        const int length = output.mid(headerStart + 15, at - headerStart - 15).trimmed().toInt();
        const QJsonObject m = QJsonDocument::fromJson(output.mid(at + 4, length)).object();
        if (m["id"].toInt() == 2)
            contents = m["result"].toObject()["contents"].toObject();
    }
    QCOMPARE(contents["kind"].toString(), QString("markdown"));
    const QString value = contents["value"].toString();
    QVERIFY2(value.startsWith("```") && value.endsWith("```"), qPrintable(value));
    // All four rows of ship, from its two binary rows, $7E and 0FFh, appear under the 8x4 size.
    QVERIFY2(value.contains(QString::fromUtf8("8x4\n···██···\n··████··\n·██████·\n████████\n")), qPrintable(value));
}

QTEST_GUILESS_MAIN(tst_sprites)
#include "tst_sprites.moc"
