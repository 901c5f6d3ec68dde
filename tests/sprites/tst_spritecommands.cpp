/*
 * Tests the Edit menu's sprite commands, which read the `.db` rows under the caret as a picture
 * and write a changed picture back, together with picture import, clipboard paste, PNG export, the
 * sprite editor widget, hover pictures and the sprites pane. Each test builds a TestEditor, loads
 * bytes into the active document with openText and queues every dialog answer before the command
 * runs, in the order the command asks. A ScriptedPictureEditor's answer function decides the
 * change that the command receives. Results are checked on the document bytes and on the dialogs
 * the command recorded.
 */
#include "testeditor.h"

#include "documents/editorstate.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "files/documentfiles.h"
#include "sprites/pictureeditor.h"
#include "sprites/spritecommands.h"
#include "sprites/spriteeditor.h"
#include "sprites/spritegrid.h"
#include "sprites/spritespane.h"

#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <functional>

namespace {

// The sprite editor as a test answers it: what it was shown, and a change
// made to it (or a cancel).
class ScriptedPictureEditor final : public PictureEditor {
public:
    // The change to return; when it is empty, edit returns nullopt, which the commands take as a
    // cancel.
    std::function<std::optional<z80lang::Bitmap>(const z80lang::Bitmap &)> answer;
    // Keeps the last picture passed in, so a test can check what a command read from the text.
    z80lang::Bitmap shown;
    // Lets a test prove that the editor was opened once, or not at all.
    int calls = 0;

    std::optional<z80lang::Bitmap> edit(const z80lang::Bitmap &picture, const QString &, QWidget *) override
    {
        ++calls;
        shown = picture;
        return answer ? answer(picture) : std::nullopt;
    }
};

// Draws set pixels as '#' and clear ones as '.', with the rows joined by '/'; an 8x2 picture with
// only (0,0) set gives "#......./........".
QString rowsOf(const z80lang::Bitmap &b)
{
    QStringList rows;
    for (int y = 0; y < b.height; ++y) {
        QString row;
        for (int x = 0; x < b.width; ++x)
            row += b.at(x, y) ? '#' : '.';
        rows << row;
    }
    return rows.join('/');
}

// Stores pixels row by row at index y*width+x, so (3,1) in a width of 8 lands at index 11; callers
// keep every point inside the size.
z80lang::Bitmap picture(int width, int height, std::initializer_list<QPoint> set)
{
    z80lang::Bitmap b;
    b.width = width;
    b.height = height;
    b.pixels.assign(size_t(width * height), 0);
    for (const QPoint &p : set)
        b.pixels[size_t(p.y() * width + p.x())] = 1;
    return b;
}

// Returns null when no document is active, so callers QVERIFY the box before use; caret is a byte
// offset and the selection is left empty.
TextBox *openText(TestEditor &t, const QByteArray &text, qint64 caret)
{
    frmNotePad *document = t.activeDocument();
    if (!document)
        return nullptr;
    document->Text1->loadBytes(text);
    document->Text1->select(caret, 0);
    return document->Text1;
}

} // namespace

// The Edit menu's sprite commands on a document, with the sprite editor and
// the file dialogs answered by the test; and the sprite editor itself.
class tst_spritecommands : public QObject {
    Q_OBJECT

private slots:
    void editWritesRowsBack_data();
    void editWritesRowsBack();
    void editNeedsASprite();
    void insertSprite();
    void importPicture_data();
    void importPicture();
    void pasteAndExport();
    void editorDrawsAndTransforms();
    void hoverShowsThePicture();
    void paneListsAndGoes();
};

void tst_spritecommands::editWritesRowsBack_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("caretAt"); // the caret goes to the start of this
    QTest::addColumn<QString>("change");
    QTest::addColumn<QByteArray>("expected");
    // The caret sits on the second row, yet the whole sprite from "ship:" is edited; each row
    // keeps its own notation, so %00011000 becomes %11100111, $7e becomes $81 and 0FFh becomes
    // 000h, and the comment and CR LF stay.
    QTest::newRow("invert keeps each notation and CR LF")
        << QByteArray("ship: .db %00011000 ; nose\r\n\t.DB $7e\r\n .db 0FFh\r\n ret\r\n") << QByteArray("$7e")
        << "invert" << QByteArray("ship: .db %11100111 ; nose\r\n\t.DB $81\r\n .db 000h\r\n ret\r\n");
    // The new bottom row is all zeros, written in the $ notation of the rows above and ended with
    // LF like them.
    QTest::newRow("a row added, LF kept") << QByteArray("s:\n .db $01\n .db $02\n ret\n") << QByteArray("s:")
                                          << "taller" << QByteArray("s:\n .db $01\n .db $02\n .db $00\n ret\n");
    // Eight more columns add one zero byte per row after a comma, with the caret on the second
    // row.
    QTest::newRow("wider, a row a line") << QByteArray("s: .db %10000000\n .db %00000001\n") << QByteArray(" .db %0")
                                         << "wider"
                                         << QByteArray("s: .db %10000000, %00000000\n .db %00000001, %00000000\n");
    // Only the comments of the edited sprite follow its new size, so s's "8x2" becomes "16x2"
    // while t's stays; decimal rows gain a plain 0.
    QTest::newRow("the size in a comment follows")
        << QByteArray("s: ; 8x2\n .db 1 ; 8x2 too\n .db 2\nt: .db 1 ; 8x2\n .db 2\n") << QByteArray("s:") << "wider"
        << QByteArray("s: ; 16x2\n .db 1, 0 ; 16x2 too\n .db 2, 0\nt: .db 1 ; 8x2\n .db 2\n");
    QTest::newRow("cancel changes nothing")
        << QByteArray("s: .db 1\n .db 2\n") << QByteArray("s:") << "cancel" << QByteArray("s: .db 1\n .db 2\n");
    // With the caret on m_mask only the mask table changes: $E7 inverted gives $18, and m is left
    // as it was.
    QTest::newRow("the mask table of a masked sprite")
        << QByteArray("m: .db $18\n .db $18\nm_mask: .db $E7\n .db $E7\n") << QByteArray("m_mask") << "invert"
        << QByteArray("m: .db $18\n .db $18\nm_mask: .db $18\n .db $18\n");
}

void tst_spritecommands::editWritesRowsBack()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, caretAt);
    QFETCH(QString, change);
    QFETCH(QByteArray, expected);
    TestEditor t;
    // The caret goes to the first byte of the caretAt text.
    TextBox *box = openText(t, text, text.indexOf(caretAt));
    QVERIFY(box);
    ScriptedPictureEditor editor;
    // Captured by reference, so the lambda sees the value fetched for the current row.
    editor.answer = [&change](const z80lang::Bitmap &p) -> std::optional<z80lang::Bitmap> {
        if (change == "invert")
            return z80lang::inverted(p);
        if (change == "taller")
            return z80lang::resized(p, p.width, p.height + 1);
        if (change == "wider")
            return z80lang::resized(p, p.width + 8, p.height);
        return std::nullopt;
    };
    // Reads the sprite at the caret, shows it to the editor and writes the answer back in place.
    editSprite(*t.activeDocument(), editor);
    QCOMPARE(editor.calls, 1);
    QCOMPARE(box->bytes(), expected);
    // An edit asks no dialog of its own.
    QCOMPARE(t.dialogs().unanswered(), 0);
    // One step of undo takes the whole edit back.
    box->undo();
    // The whole rewrite, even across several lines, is a single undo step.
    QCOMPARE(box->bytes(), text);
}

void tst_spritecommands::editNeedsASprite()
{
    TestEditor t;
    // The caret is on an instruction line; the data label on the next line does not count.
    TextBox *box = openText(t, " ld a,1\nlives: .db 3\n", 0);
    QVERIFY(box);
    ScriptedPictureEditor editor;
    t.dialogs().answerMessage(MessageAnswer::Ok);
    editSprite(*t.activeDocument(), editor);
    // The message comes before the editor would open, so the editor is never called.
    QCOMPARE(editor.calls, 0);
    QVERIFY2(t.dialogs().messages().last().text.contains("caret on a sprite"),
             qPrintable(t.dialogs().messages().last().text));
    QCOMPARE(box->bytes(), QByteArray(" ld a,1\nlives: .db 3\n"));
}

void tst_spritecommands::insertSprite()
{
    TestEditor t;
    const QByteArray text = "start: ret\r\nend:\r\n";
    // The caret is two bytes into "end:"; the new sprite goes above that line.
    TextBox *box = openText(t, text, text.indexOf("end:") + 2);
    QVERIFY(box);
    ScriptedPictureEditor editor;
    editor.answer = [](const z80lang::Bitmap &p) -> std::optional<z80lang::Bitmap> {
        // Index 0 is (0,0) and index 15 is (7,1) in a width of 8, which gives the rows %10000000
        // and %00000001.
        z80lang::Bitmap drawn = z80lang::resized(p, 8, 2);
        drawn.pixels[0] = 1;
        drawn.pixels[15] = 1;
        return drawn;
    };
    // A name the assembler would read as an instruction is refused, and asked again.
    t.dialogs().answerText(QString("ld"));
    // Answers the message that refuses "ld", after which the name is asked again.
    t.dialogs().answerMessage(MessageAnswer::Ok);
    t.dialogs().answerText(QString("ball"));
    ::insertSprite(*t.activeDocument(), editor);
    // A new sprite starts as an empty 8x8 picture.
    QCOMPARE(rowsOf(editor.shown), QString("......../......../......../......../......../......../......../........"));
    // The label and rows take the document's CR LF, and rows are tab-indented and written in
    // binary.
    QCOMPARE(box->bytes(), QByteArray("start: ret\r\nball:\r\n\t.db %10000000\r\n\t.db %00000001\r\nend:\r\n"));
    // All three queued answers were used: two names and one message.
    QCOMPARE(t.dialogs().pendingAnswers(), 0);

    // Cancelled at the label: nothing drawn, nothing inserted.
    ::insertSprite(*t.activeDocument(), editor);
    // With no queued name the request returns nothing, so the command stops before it opens the
    // editor.
    QCOMPARE(editor.calls, 1);
}

void tst_spritecommands::importPicture_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expected"); // the inserted text, or a part of the message
    // The 10-pixel rows are padded with clear bits to 16, so "1 0 0 0 0 0 0 0 0 1" becomes
    // %10000000,%01000000.
    QTest::newRow("PBM, padded to a byte")
        << "arrow.pbm" << QByteArray("P1\n10 2\n1 0 0 0 0 0 0 0 0 1\n0 1 1 1 1 1 1 1 1 0\n")
        << "arrow:\r\n\t.db %10000000,%01000000\r\n\t.db %01111111,%10000000\r\n";
    QTest::newRow("not a picture") << "bad.png" << QByteArray("not a png") << "Can't read the picture";
    // The header alone declares a width of 300, which is above the limit, so the pixel data is
    // never needed.
    QTest::newRow("too large") << "huge.pbm" << QByteArray("P1\n300 1\n") + QByteArray(300 * 2, ' ')
                               << "sprites go up to 256x256";
}

void tst_spritecommands::importPicture()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);
    TestEditor t;
    TextBox *box = openText(t, QByteArray(), 0);
    QVERIFY(box);
    // The picture file must exist before the file dialog's answer names it.
    writeFile(t.path(name), file);
    t.dialogs().answerFileDialog(t.path(name));
    // Only the success case expects text containing a colon (the "arrow:" label); the failure
    // messages have none.
    if (expected.contains(':')) {
        t.dialogs().answerText(QString("arrow"));
        ::importPicture(*t.activeDocument());
        QCOMPARE(QString::fromLatin1(box->bytes()), expected);
        // The name offered in the request itself is "arrow", the same as the file's base name.
        QCOMPARE(t.dialogs().textRequests().last().value, QString("arrow"));
    } else {
        t.dialogs().answerMessage(MessageAnswer::Ok);
        ::importPicture(*t.activeDocument());
        QVERIFY2(t.dialogs().messages().last().text.contains(expected), qPrintable(t.dialogs().messages().last().text));
        // A failed import inserts nothing.
        QVERIFY(box->bytes().isEmpty());
    }
}

void tst_spritecommands::pasteAndExport()
{
    TestEditor t;
    TextBox *box = openText(t, QByteArray(), 0);
    QVERIFY(box);
    // A whole screen from the clipboard: 768 bytes, 12 a line; half grey is dark.
    QImage screen(96, 64, QImage::Format_RGB32);
    screen.fill(Qt::white);
    // (0,0) is black, so it is set.
    screen.setPixel(0, 0, qRgb(0, 0, 0));
    // Grey 127 is below the middle and counts as dark.
    screen.setPixel(95, 63, qRgb(127, 127, 127));
    // Grey 128 counts as light, so (1,0) stays clear.
    screen.setPixel(1, 0, qRgb(128, 128, 128));
    t.state().clipboard().setImage(screen);
    t.dialogs().answerText(QString("screen"));
    pastePicture(*t.activeDocument());
    // An empty document takes the program's own line end, CR LF.
    const QStringList lines = QString::fromLatin1(box->bytes()).split("\r\n");
    QCOMPARE(lines.size(), 66); // the label, 64 rows, the empty rest after the last line end
    QCOMPARE(lines[1].count(','), 11);
    // Only (0,0) is set in the first row; the grey 128 at (1,0) is not.
    QVERIFY2(lines[1].startsWith("\t.db %10000000,%00000000"), qPrintable(lines[1]));
    QVERIFY2(lines[64].endsWith(",%00000001"), qPrintable(lines[64]));

    // Out again as a PNG with one pixel a calculator pixel.
    box->select(box->positionAt(30, 0), 0);
    t.dialogs().answerFileDialog(t.path("screen.png"));
    exportSprite(*t.activeDocument());
    QCOMPARE(t.dialogs().fileDialogs().last().fileName, QString("screen.png"));
    QImage back;
    QVERIFY(back.loadFromData(readFile(t.path("screen.png")), "PNG"));
    QCOMPARE(back.size(), QSize(96, 64));
    // Each sprite pixel becomes one image pixel, dark when set.
    QVERIFY(qGray(back.pixel(0, 0)) < 128);
    QVERIFY(qGray(back.pixel(1, 0)) >= 128);
    QVERIFY(qGray(back.pixel(95, 63)) < 128);

    // A write that fails says so and leaves no file.
    t.dialogs().answerFileDialog(t.path("no/such/folder/screen.png"));
    t.dialogs().answerMessage(MessageAnswer::Ok);
    exportSprite(*t.activeDocument());
    QVERIFY2(t.dialogs().messages().last().text.startsWith("Can't write"),
             qPrintable(t.dialogs().messages().last().text));
    QVERIFY(!QFile::exists(t.path("no/such/folder/screen.png")));
}

void tst_spritecommands::editorDrawsAndTransforms()
{
    // Starts from an 8x2 picture with only (0,0) set.
    SpriteEditor editor(picture(8, 2, {{0, 0}}), "Edit Sprite", nullptr);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    SpriteGrid *grid = editor.grid();
    // A click on a set pixel clears it; a drag from a clear one sets every cell it crosses.
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(0, 0).center());
    QCOMPARE(rowsOf(editor.picture()), QString("......../........"));
    QTest::mousePress(grid, Qt::LeftButton, {}, grid->cellRect(1, 1).center());
    // Sent as a move with the left button among the held buttons, so the grid treats it as a drag
    // across (2,1) to (3,1).
    QMouseEvent move(QEvent::MouseMove, grid->cellRect(3, 1).center(), grid->mapToGlobal(grid->cellRect(3, 1).center()),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid, &move);
    // Releasing at (2,1), inside the dragged span, changes nothing more.
    QTest::mouseRelease(grid, Qt::LeftButton, {}, grid->cellRect(2, 1).center());
    QCOMPARE(rowsOf(editor.picture()), QString("......../.###...."));

    const auto press = [&editor](const char *name) {
        auto *button = editor.findChild<QPushButton *>(name);
        QVERIFY2(button, name);
        button->click();
    };
    press("Shift Right");
    QCOMPARE(rowsOf(editor.picture()), QString("......../..###..."));
    press("Shift Up");
    // Shift Up wraps: the filled row 1 moves to row 0 and the empty row 0 moves to row 1.
    QCOMPARE(rowsOf(editor.picture()), QString("..###.../........"));
    press("Shift Left");
    press("Shift Left");
    press("Shift Left");
    // Shifts wrap around, so three left shifts of "..###..." carry the left pixel to column 7.
    QCOMPARE(rowsOf(editor.picture()), QString("##.....#/........"));
    press("Shift Right");
    press("Shift Right");
    press("Shift Right");
    press("Flip Horizontal");
    // Three right shifts restore "..###...", and mirroring columns 2..4 gives columns 3..5.
    QCOMPARE(rowsOf(editor.picture()), QString("...###../........"));
    press("Flip Vertical");
    QCOMPARE(rowsOf(editor.picture()), QString("......../...###.."));
    press("Invert");
    QCOMPARE(rowsOf(editor.picture()), QString("########/###...##"));
    // Rotating the 8x2 picture gives 8x8, and the height box follows.
    press("Rotate");
    QCOMPARE(editor.picture().width, 8);
    QCOMPARE(editor.picture().height, 8);
    QCOMPARE(rowsOf(editor.picture()).left(9), QString("##....../"));
    QCOMPARE(editor.heightBox()->value(), 8);
    editor.widthBox()->setValue(16);
    // Widening keeps the pixels at the left and adds clear columns.
    QCOMPARE(editor.picture().width, 16);
    QCOMPARE(rowsOf(editor.picture()).left(17), QString("##............../"));
    // A width between whole bytes goes up to the next.
    editor.widthBox()->setValue(20);
    QCOMPARE(editor.picture().width, 24);
    editor.heightBox()->setValue(3);
    // Lowering the height cuts rows from the bottom.
    QCOMPARE(editor.picture().height, 3);
}

void tst_spritecommands::hoverShowsThePicture()
{
    TestEditor t;
    frmNotePad *document = t.activeDocument();
    QVERIFY(document);
    const QByteArray text = " ld hl,ship\n ret\nship: .db %00011000\n .db %00111100\nn: .db 4\n";
    TextBox *box = openText(t, text, 0);
    box->resize(400, 300);
    document->show();
    QVERIFY(document->codeModel());
    // Hovers one byte into "ship" in the ld operand, so a reference to the label shows its
    // picture.
    emit box->hoverRequested(text.indexOf("ship") + 1);
    // The tip is filled asynchronously once the code is analysed, hence the wait of up to 20
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!box->tipPicture().isNull(), 20000);
    QVERIFY2(box->tipText().contains("ship: label"), qPrintable(box->tipText()));
    const QImage shown = box->tipPicture();
    // The tip draws each of the 8 columns as a square of scale pixels; sampling at +1 keeps inside
    // a cell.
    const int scale = shown.width() / 8;
    QVERIFY(scale >= 4);
    QCOMPARE(shown.height(), 2 * scale);
    // Column 3 of row 0 (%00011000) is set; column 2 is clear.
    QVERIFY(qGray(shown.pixel(3 * scale + 1, 1)) < 128);  // row 1: ...##...
    QVERIFY(qGray(shown.pixel(2 * scale + 1, 1)) >= 128); // clear
    // Row 1 (%00111100) has column 2 set.
    QVERIFY(qGray(shown.pixel(2 * scale + 1, scale + 1)) < 128);

    // A label that names no picture shows its note alone.
    QTest::keyClick(box, Qt::Key_Right);
    QVERIFY(box->tipPicture().isNull());
    emit box->hoverRequested(text.indexOf("n: .db"));
    QTRY_VERIFY_WITH_TIMEOUT(!box->tipText().isEmpty(), 20000);
    QVERIFY(box->tipPicture().isNull());
}

void tst_spritecommands::paneListsAndGoes()
{
    TestEditor t;
    // The include's sprite takes its 16x2 size from the comment, which makes four bytes two rows
    // of two.
    writeFile(t.path("pics.inc"), "tile: ; 16x2\n .db $FF,$00,$00,$FF\n");
    // man_mask serves as man's mask, and dark followed by light forms a single two-plane grey
    // sprite, so three entries are expected.
    const QByteArray text = "#include \"pics.inc\"\n ret\nman: .db $18\n .db $3C\nman_mask: .db $E7\n .db $C3\n"
                            "dark: ; grey\n .db $F0\n .db $F0\nlight:\n .db $CC\n .db $CC\n";
    writeFile(t.path("game.asm"), text);
    frmNotePad *document = loadDocument(t.mdi(), t.path("game.asm"));
    QVERIFY(document);
    SpritesPane &pane = t.mdi().spritesPane();
    ScriptedPictureEditor editor;
    editor.answer = [](const z80lang::Bitmap &p) { return std::optional<z80lang::Bitmap>(z80lang::inverted(p)); };
    pane.setPictureEditor(editor);
    pane.showDocument(document);
    // The include comes in with the assembly.
    QTRY_VERIFY_WITH_TIMEOUT((pane.refresh(), pane.list()->count() == 3), 20000);
    QCOMPARE(pane.list()->item(0)->text(), QString("man\n8x2"));
    QVERIFY(!pane.entries().at(0).sprite.mask.isEmpty());
    QCOMPARE(pane.list()->item(1)->text(), QString("dark\n8x2"));
    // Two planes, dark's rows and light's rows.
    QCOMPARE(int(pane.entries().at(1).sprite.planes.size()), 2);
    QCOMPARE(pane.list()->item(2)->text(), QString("tile\n16x2 pics.inc"));

    pane.open(1);
    // Caret lines count from 0; "dark:" is the seventh line.
    QCOMPARE(document->Text1->caretLine(), 6);
    // A double-click edits a sprite of the document, and the list follows.
    pane.edit(0);
    QCOMPARE(editor.calls, 1);
    // The inverted rows are $18 to $E7 and $3C to $C3, written back into the document.
    QVERIFY2(document->Text1->bytes().contains("man: .db $E7\n .db $C3\n"), document->Text1->bytes().constData());
    // The list is rebuilt after the edit and still has three entries.
    QCOMPARE(pane.list()->count(), 3);
    // A sprite of an include opens its file.
    pane.open(2);
    // Opening the include's file happens asynchronously.
    QTRY_VERIFY_WITH_TIMEOUT(t.activeDocument() != document, 20000);
    QVERIFY(t.activeDocument()->caption().endsWith("pics.inc"));
}

QTEST_MAIN(tst_spritecommands)
#include "tst_spritecommands.moc"
