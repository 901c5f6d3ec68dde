/*
 * Drives the toolbar's image buttons with mouse events and compares each shown pixmap with the
 * button's raised and pressed resource images. A left press shows the pressed picture only while
 * the pointer is over the image, with every edge tested one pixel at a time, and a release outside
 * does nothing. A right press stays pressed through any move until release. Clicks on New, Open,
 * Cut, Copy and Paste act on the active document and the editor's clipboard. The Toolbar items of
 * the main window and of document windows keep the strip's visibility and their check marks in
 * step.
 */
#include "testeditor.h"

#include "app/imagebutton.h"
#include "app/toolbar.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMenu>
#include <QTest>

namespace {

// The button's picture is its pressed twin's (true) or its raised twin's (false).
bool showsPressedPicture(ImageButton *button, const QString &name)
{
    const QImage shown = button->pixmap().toImage();
    const QImage pressed = QPixmap(QStringLiteral(":/toolbar/%1_dn.bmp").arg(name)).toImage();
    const QImage raised = QPixmap(QStringLiteral(":/toolbar/%1_up.bmp").arg(name)).toImage();
    // The two twins must differ; otherwise a pressed picture could not be told from a raised one.
    Q_ASSERT(pressed != raised);
    if (shown == pressed)
        return true;
    // A picture that matches neither twin logs a warning and counts as raised, so the caller's
    // check fails only where pressed was expected.
    if (shown != raised)
        qWarning("%s shows neither of its twins", qPrintable(name));
    return false;
}

void move(QWidget *widget, QPoint pos, Qt::MouseButtons held)
{
    // QTest::mouseMove carries no buttons; a real drag does.
    QMouseEvent event(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, held, Qt::NoModifier);
    // sendEvent delivers the move at once, so the caller can check the picture on its next line.
    QCoreApplication::sendEvent(widget, &event);
}

// Returns the first action labelled "&Toolbar" across the given menus, or null when none has it;
// the caller checks for null before using it.
QAction *toolbarItem(const QList<QMenu *> &menus)
{
    for (QMenu *menu : menus) {
        for (QAction *item : menu->actions()) {
            if (item->text() == QLatin1String("&Toolbar"))
                return item;
        }
    }
    return nullptr;
}

} // namespace

class tst_Toolbar : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test. Writing a known text to the system clipboard lets the tests show that
    // a click left it untouched.
    void init() { QGuiApplication::clipboard()->setText(QStringLiteral("clipboard before")); }

    void pressDragOffDragBackReleaseOutside()
    {
        TestEditor t;
        TextBox *box = t.activeDocument()->Text1;
        box->loadBytes("abcdef");
        box->select(1, 3);
        ImageButton *cut = t.mdi().picToolbar().imgCutButton;
        QVERIFY(!showsPressedPicture(cut, "cut"));

        QTest::mousePress(cut, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(showsPressedPicture(cut, "cut"));
        // x = 40 lies past the button's width, so the pointer has left the image while the button
        // is still held.
        move(cut, QPoint(40, 10), Qt::LeftButton);
        QVERIFY2(!showsPressedPicture(cut, "cut"), "dragged off: raised");
        move(cut, QPoint(10, 10), Qt::LeftButton);
        QVERIFY2(showsPressedPicture(cut, "cut"), "dragged back: pressed");
        // The release comes below the image, so no cut happens: the text and the system clipboard
        // stay as they were.
        move(cut, QPoint(10, 40), Qt::LeftButton);
        QTest::mouseRelease(cut, Qt::LeftButton, {}, QPoint(10, 40));
        QVERIFY(!showsPressedPicture(cut, "cut"));
        QCOMPARE(box->bytes(), QByteArray("abcdef"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("clipboard before"));
    }

    // The left edge counts as outside, the top edge as inside.
    void edgesOfTheImage_data()
    {
        // Copy is 25 by 22 pixels; each row moves to an edge or one pixel past it. Besides the
        // left and top edges, x = 25 and y = 22, one past the last pixel, still count as inside,
        // while 26 and 23 do not.
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<bool>("pressed");
        QTest::newRow("x = 0") << QPoint(0, 5) << false;
        QTest::newRow("x = 1") << QPoint(1, 5) << true;
        QTest::newRow("y = 0") << QPoint(5, 0) << true;
        QTest::newRow("y = -1") << QPoint(5, -1) << false;
        QTest::newRow("x = width") << QPoint(25, 5) << true;
        QTest::newRow("x = width + 1") << QPoint(26, 5) << false;
        QTest::newRow("y = height") << QPoint(5, 22) << true;
        QTest::newRow("y = height + 1") << QPoint(5, 23) << false;
    }

    void edgesOfTheImage()
    {
        QFETCH(QPoint, pos);
        QFETCH(bool, pressed);
        TestEditor t;
        ImageButton *copy = t.mdi().picToolbar().imgCopyButton;
        // The size is asserted so that the rows' width and height numbers stay right.
        QCOMPARE(copy->size(), QSize(25, 22));
        QTest::mousePress(copy, Qt::LeftButton, {}, QPoint(5, 5));
        move(copy, pos, Qt::LeftButton);
        QCOMPARE(showsPressedPicture(copy, "copy"), pressed);
        QTest::mouseRelease(copy, Qt::LeftButton, {}, QPoint(5, 5));
    }

    void rightButtonHoldsPressedWhateverTheMoves()
    {
        TestEditor t;
        TextBox *box = t.activeDocument()->Text1;
        box->loadBytes("abcdef");
        box->select(0, 2);
        ImageButton *cut = t.mdi().picToolbar().imgCutButton;
        QTest::mousePress(cut, Qt::RightButton, {}, QPoint(10, 10));
        QVERIFY(showsPressedPicture(cut, "cut"));
        move(cut, QPoint(60, 60), Qt::RightButton);
        QVERIFY(showsPressedPicture(cut, "cut"));
        move(cut, QPoint(10, 10), Qt::RightButton);
        QVERIFY(showsPressedPicture(cut, "cut"));
        QTest::mouseRelease(cut, Qt::RightButton, {}, QPoint(10, 10));
        QVERIFY(!showsPressedPicture(cut, "cut"));
        // A right press and release over Cut leaves the selected text in place.
        QCOMPARE(box->bytes(), QByteArray("abcdef"));
    }

    void clickOnCutCutsLikeTheMenu()
    {
        TestEditor t;
        TextBox *box = t.activeDocument()->Text1;
        // The text holds a NUL and a lone CR, so its length of 9 is given explicitly; a plain
        // literal would stop at the NUL. Selecting 4 bytes from 3 takes "a,\0\r" and leaves "ld
        // 5\n".
        const QByteArray text("ld a,\0\r5\n", 9);
        box->loadBytes(text);
        // The changed flag is cleared after loading, so the check below shows that the cut itself
        // marks document 1 changed.
        t.state().documents().state(1).changed = false;
        box->select(3, 4);
        QTest::mouseClick(t.mdi().picToolbar().imgCutButton, Qt::LeftButton, {}, QPoint(12, 11));
        QCOMPARE(box->bytes(), QByteArray("ld 5\n"));
        // The editor state's clipboard holds the cut bytes with the NUL and CR intact.
        QCOMPARE(t.state().clipboard().text(), QByteArray("a,\0\r", 4));
        QVERIFY(t.state().documents().state(1).changed);

        box->select(0, 2);
        QTest::mouseClick(t.mdi().picToolbar().imgCopyButton, Qt::LeftButton, {}, QPoint(12, 11));
        QCOMPARE(t.state().clipboard().text(), QByteArray("ld"));
        // A selection from textLength with length 0 puts the caret at the end, so Paste appends
        // "ld" after "ld 5\n".
        box->select(box->textLength(), 0);
        QTest::mouseClick(t.mdi().picToolbar().imgPasteButton, Qt::LeftButton, {}, QPoint(12, 11));
        QCOMPARE(box->bytes(), QByteArray("ld 5\nld"));
    }

    void clickOnNewMakesADocument()
    {
        TestEditor t;
        QTest::mouseClick(t.mdi().picToolbar().imgFileNewButton, Qt::LeftButton, {}, QPoint(12, 11));
        // The editor starts with one untitled document, so New makes the second.
        QCOMPARE(t.activeDocument()->caption(), QString("Untitled:2"));
    }

    void clickOnOpenAsksForAFile()
    {
        TestEditor t;
        // The Open dialog is answered with no file; the test only checks that exactly one Open
        // dialog was asked for.
        t.dialogs().answerFileDialog(std::nullopt);
        QTest::mouseClick(t.mdi().picToolbar().imgFileOpenButton, Qt::LeftButton, {}, QPoint(12, 11));
        QCOMPARE(t.dialogs().fileDialogs().size(), 1);
        QCOMPARE(t.dialogs().fileDialogs().first().mode, FileDialogMode::Open);
    }

    void editButtonsWithNoDocumentDoNothing()
    {
        TestEditor t;
        t.activeDocument()->closeAnswered();
        Toolbar &toolbar = t.mdi().picToolbar();
        // Hidden after the last close; an Open that cannot read its file (a
        // folder is one, even for root) shows them again with no document.
        QVERIFY(QDir(t.folder()).mkdir("folder.asm"));
        t.dialogs().answerFileDialog(t.path("folder.asm"));
        QTest::mouseClick(toolbar.imgFileOpenButton, Qt::LeftButton, {}, QPoint(12, 11));
        // isVisibleTo checks the buttons against the toolbar, not against whether the main window
        // is on screen.
        QVERIFY(toolbar.imgPasteButton->isVisibleTo(&toolbar));
        for (ImageButton *button : {toolbar.imgCutButton, toolbar.imgCopyButton, toolbar.imgPasteButton})
            QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(12, 11));
        // Cut, Copy and Paste with nothing open neither open a document nor touch the system
        // clipboard.
        QVERIFY(!t.state().documents().anyDocumentOpen());
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("clipboard before"));
    }

    void toolbarItemOfADocumentWindowHidesTheStrip()
    {
        TestEditor t;
        frmNotePad *document = t.activeDocument();
        QAction *own = toolbarItem(document->menus());
        QAction *main = t.mdi().mnuOptionsToolbar;
        QVERIFY(own);
        // Menu 3 is the window's Options menu; its aboutToShow is emitted by hand, as opening it
        // would, so the item's check mark is refreshed from the strip.
        emit document->menus().at(3)->aboutToShow(); // Options opens
        QVERIFY(own->isChecked());

        own->trigger();
        QVERIFY(t.mdi().picToolbar().isHidden());
        QVERIFY(!own->isChecked());
        QVERIFY2(!main->isChecked(), "the main window's item follows a document window's");

        // Another document window is put right when its Options menu opens.
        t.mdi().picToolbar().show();
        QTest::mouseClick(t.mdi().picToolbar().imgFileNewButton, Qt::LeftButton, {}, QPoint(12, 11));
        t.mdi().picToolbar().hide();
        frmNotePad *second = t.activeDocument();
        QAction *secondItem = toolbarItem(second->menus());
        emit second->menus().at(3)->aboutToShow();
        QVERIFY(!secondItem->isChecked());
        // Triggering the unchecked item shows the strip again and checks the main window's item as
        // well.
        secondItem->trigger();
        QVERIFY(!t.mdi().picToolbar().isHidden());
        QVERIFY(main->isChecked());
    }

    void toolbarItemOfTheMainWindow()
    {
        TestEditor t;
        // With no document open, the main window's own item toggles the strip and its check on
        // each trigger.
        t.activeDocument()->closeAnswered();
        QAction *main = t.mdi().mnuOptionsToolbar;
        main->trigger();
        QVERIFY(t.mdi().picToolbar().isHidden());
        QVERIFY(!main->isChecked());
        main->trigger();
        QVERIFY(!t.mdi().picToolbar().isHidden());
        QVERIFY(main->isChecked());
    }

    void buttonsAndToolTips()
    {
        TestEditor t;
        Toolbar &toolbar = t.mdi().picToolbar();
        struct Expected {
            ImageButton *button;
            QRect geometry;
            const char *toolTip;
        };
        // File buttons are 24 pixels wide and edit buttons 25, with a gap from 48 to 56 between
        // the two groups. Cut, Copy and Paste sit 24 apart, so each overlaps the next by one
        // pixel: Cut covers x 56 to 80 and Copy starts at 80.
        const Expected expected[] = {
            {toolbar.imgFileNewButton, {0, 0, 24, 22}, "New File"},
            {toolbar.imgFileOpenButton, {24, 0, 24, 22}, "Open File"},
            {toolbar.imgCutButton, {56, 0, 25, 22}, "Cut"},
            {toolbar.imgCopyButton, {80, 0, 25, 22}, "Copy"},
            {toolbar.imgPasteButton, {104, 0, 25, 22}, "Paste"},
        };
        for (const Expected &e : expected) {
            QCOMPARE(e.button->geometry(), e.geometry);
            QCOMPARE(e.button->toolTip(), QString(e.toolTip));
            QVERIFY(!e.button->pixmap().isNull());
        }
        // The strip is 27 pixels high, five more than the 22-pixel buttons.
        QCOMPARE(toolbar.height(), 27);
    }
};

QTEST_MAIN(tst_Toolbar)
#include "tst_toolbar.moc"
