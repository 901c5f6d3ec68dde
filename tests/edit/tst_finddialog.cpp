/*
 * Tests the modal find dialog that showFindDialog opens from a document window: each control's
 * caption, tooltip, geometry and font, the dialog's size, position, frame, icon and tab order, and
 * how it fills its text box from the selection or the remembered search text. Most tests build a
 * TestEditor, load a document, then hand their checks to a FindDialogDriver as a callback that
 * receives the open dialog; after showFindDialog returns, driver.ran() is checked, so a dialog
 * that never appeared fails the test. The dialog, findText and findNext share the search state in
 * state().search(): text, match-case flag, direction and restart flag, which the dialog's controls
 * read and write.
 */
#include "editfixture.h"

#include "edit/findcommands.h"

#include <QTest>

using namespace Qt::StringLiterals;

class tst_FindDialog : public QObject {
    Q_OBJECT

private slots:
    void controlsAsDesigned_data();
    void controlsAsDesigned();
    void dialogAsDesigned();
    void prefill_data();
    void prefill();
    void findButtonFollowsText();
    void findButtonSearchesAndDialogStaysOpen();
    void closing_data();
    void closing();
    void settingsCarryIntoDialog();
    void accessKeys();
};

// Each row names a control by object name and gives its caption (empty for the text box, which has
// none), its tooltip (empty for the label and the frame) and its geometry relative to its parent
// widget.
void tst_FindDialog::controlsAsDesigned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QRect>("geometry");

    // Twips / 15; the option buttons sit inside Frame1.
    QTest::newRow("Label1") << u"Label1"_s << u"Fi&nd What:"_s << QString() << QRect(8, 16, 65, 17);
    QTest::newRow("Text1") << u"Text1"_s << QString() << u"Text to Find"_s << QRect(80, 8, 161, 33);
    QTest::newRow("cmdFind") << u"cmdFind"_s << u"&Find"_s << u"Start Search"_s << QRect(248, 8, 73, 25);
    QTest::newRow("cmdcancel") << u"cmdcancel"_s << u"Cancel"_s << u"Return to Notepad"_s << QRect(248, 40, 73, 25);
    QTest::newRow("chkCase") << u"chkCase"_s << u"Match &Case"_s << u"Case Sensitivity"_s << QRect(8, 48, 89, 33);
    QTest::newRow("Frame1") << u"Frame1"_s << u"Direction"_s << QString() << QRect(104, 48, 137, 41);
    QTest::newRow("optDirection 0") << u"optDirection0"_s << u"&Up"_s << u"Search to Beginning of Document"_s
                                    << QRect(16, 16, 41, 17);
    QTest::newRow("optDirection 1") << u"optDirection1"_s << u"&Down"_s << u"Search to End of Document"_s
                                    << QRect(64, 16, 57, 17);
}

void tst_FindDialog::controlsAsDesigned()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, toolTip);
    QFETCH(QRect, geometry);

    TestEditor test;
    // The dialog is built directly here rather than through showFindDialog, so only what its
    // constructor sets is checked; findChild matches the object name, so a renamed control fails
    // the QVERIFY below.
    frmFind dialog(test.mdi(), &test.mdi());
    auto *control = dialog.findChild<QWidget *>(name);
    QVERIFY(control);
    QString shown;
    // The caption is read according to the widget kind: label text, button text (QAbstractButton
    // covers the check box and both option buttons), or group box title; the text box matches no
    // branch and leaves shown empty, which equals the empty caption in its row.
    if (auto *label = qobject_cast<QLabel *>(control))
        shown = label->text();
    else if (auto *button = qobject_cast<QAbstractButton *>(control))
        shown = button->text();
    else if (auto *frame = qobject_cast<QGroupBox *>(control))
        shown = frame->title();
    QCOMPARE(shown, caption);
    QCOMPARE(control->toolTip(), toolTip);
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(control->font().bold(), true);
    // Both font checks apply to every row, so all eight controls must be bold at 8.25 points; the
    // size is compared exactly as a floating-point value.
    QCOMPARE(control->font().pointSizeF(), 8.25);
}

void tst_FindDialog::dialogAsDesigned()
{
    TestEditor test;
    loadDocument(test, "abc"_ba);
    frmNotePad *document = test.activeDocument();
    FindDialogDriver driver([&](frmFind &dialog) {
        QCOMPARE(dialog.windowTitle(), u"Find"_s);
        QVERIFY(dialog.isModal());
        QCOMPARE(dialog.parentWidget(), &test.mdi());
        QCOMPARE(dialog.size(), QSize(330, 93));
        QCOMPARE(dialog.pos(), QPoint(177, 239));
        const Qt::WindowFlags flags = dialog.windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        // Only the close button may appear in the title bar, and equal minimum and maximum sizes
        // keep the dialog from being resized.
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        // No icon: not the program's, and nothing drawn in its place.
        const QImage icon = dialog.windowIcon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        // A null image fails too: the icon must be an actual pixmap, and the loops below require
        // alpha 0 on every one of its pixels.
        QVERIFY(!icon.isNull());
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x)
                QCOMPARE(qAlpha(icon.pixel(x, y)), 0);
        }
        QVERIFY(dialog.cmdFind->isDefault());
        QVERIFY(!dialog.cmdcancel->isDefault());
        QCOMPARE(dialog.Label1->buddy(), dialog.Text1);
        // Focus reaches the text box through events after the dialog shows, so the comparison is
        // retried until it holds.
        QTRY_COMPARE(dialog.focusWidget(), dialog.Text1);

        // Expected Tab order; the walk below skips widgets without Tab focus, such as the label
        // and the frame.
        const QList<QWidget *> order = {dialog.Text1,           dialog.chkCase, dialog.optDirection[0],
                                        dialog.optDirection[1], dialog.cmdFind, dialog.cmdcancel};
        QWidget *widget = dialog.Text1;
        // i runs from 1 to 6 and i % order.size() turns the sixth step into index 0, so after
        // Cancel the chain must come back to Text1, checking the order as a closed cycle.
        for (int i = 1; i <= order.size(); ++i) {
            do
                widget = widget->nextInFocusChain();
            while (!(widget->focusPolicy() & Qt::TabFocus));
            QCOMPARE(widget, order.at(i % order.size()));
        }
        // The document behind the dialog stays the one searched.
        QCOMPARE(test.mdi().activeDocument(), document);
    });
    showFindDialog(*document);
    QVERIFY2(driver.ran(), "Search > Find showed no modal find dialog");
}

// The document is "xabc\r\n\0x" with the selection starting at byte 1, so selectionLength picks
// what is selected: 3 gives "abc", 6 gives "abc\r\n\0", 0 gives only a caret.
void tst_FindDialog::prefill_data()
{
    QTest::addColumn<qint64>("selectionLength");
    QTest::addColumn<QByteArray>("searchText");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("findEnabled");

    QTest::newRow("selection") << 3LL << "old"_ba << u"abc"_s << true;
    // CR, LF and NUL of the selection reach the text box unchanged, one Latin-1 character per
    // byte, and the row's empty search text shows that the selection wins.
    QTest::newRow("selection with line end and NUL") << 6LL << ""_ba << QString::fromLatin1("abc\r\n\0", 6) << true;
    // With nothing selected, the remembered bytes are shown decoded as Latin-1, so 0xE9 becomes é.
    QTest::newRow("no selection: last search text") << 0LL << "old\xe9"_ba << u"old\u00e9"_s << true;
    QTest::newRow("nothing at all") << 0LL << ""_ba << QString() << false;
}

void tst_FindDialog::prefill()
{
    QFETCH(qint64, selectionLength);
    QFETCH(QByteArray, searchText);
    QFETCH(QString, shown);
    QFETCH(bool, findEnabled);

    TestEditor test;
    loadDocument(test, "xabc\r\n\0x"_ba, 1, selectionLength);
    test.state().search().searchText = searchText;
    // Set false beforehand so that the check inside the callback proves that opening the dialog
    // sets the restart flag.
    test.state().search().searchRestart = false;

    FindDialogDriver driver([&](frmFind &dialog) {
        QCOMPARE(dialog.Text1->text(), shown);
        QCOMPARE(dialog.cmdFind->isEnabled(), findEnabled);
        QVERIFY(test.state().search().searchRestart);
    });
    showFindDialog(*test.activeDocument());
    QVERIFY(driver.ran());
    // Opening alone changes nothing that was remembered.
    QCOMPARE(test.state().search().searchText, searchText);
}

// The Find button is enabled only while the text box holds at least one character.
void tst_FindDialog::findButtonFollowsText()
{
    TestEditor test;
    loadDocument(test, "abc"_ba);
    FindDialogDriver driver([&](frmFind &dialog) {
        QVERIFY(!dialog.cmdFind->isEnabled());
        QTest::keyClicks(dialog.Text1, u"x"_s);
        QVERIFY(dialog.cmdFind->isEnabled());
        QTest::keyClick(dialog.Text1, Qt::Key_Backspace);
        QVERIFY(!dialog.cmdFind->isEnabled());
        // Enter with nothing to find presses no disabled default button.
        QTest::keyClick(dialog.Text1, Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        // No message means no search ran, since a failed search reports one.
        QCOMPARE(test.dialogs().messages().size(), 0);
    });
    showFindDialog(*test.activeDocument());
    QVERIFY(driver.ran());
}

// Default settings ignore case, so the typed "abc" first matches the upper-case ABC at 0, then
// Enter, through the default button, moves on to the lower-case abc at 3, with the dialog open
// throughout.
void tst_FindDialog::findButtonSearchesAndDialogStaysOpen()
{
    TestEditor test;
    TextBox *box = loadDocument(test, "ABCabc"_ba);
    FindDialogDriver driver([&](frmFind &dialog) {
        QTest::keyClicks(dialog.Text1, u"abc"_s);
        QTest::mouseClick(dialog.cmdFind, Qt::LeftButton);
        QCOMPARE(box->selectionStart(), 0);
        QCOMPARE(box->selectionLength(), 3);
        QVERIFY(dialog.isVisible());

        QTest::keyClick(dialog.Text1, Qt::Key_Return); // the default button
        QCOMPARE(box->selectionStart(), 3);
        QCOMPARE(box->selectionLength(), 3);

        QTest::mouseClick(dialog.chkCase, Qt::LeftButton);
        // Ticking the box and choosing Up write straight into the shared search state while the
        // dialog is still open.
        QCOMPARE(test.state().search().searchMatchCase, 1);
        QTest::mouseClick(dialog.optDirection[0], Qt::LeftButton);
        QCOMPARE(test.state().search().searchDirection, 0);
        // With case matched and the direction up, the search from the abc at 3 looks only before
        // it, where just the upper-case ABC lies, so it reports "Cannot find" and leaves the
        // selection unchanged.
        QTest::mouseClick(dialog.cmdFind, Qt::LeftButton);
        QCOMPARE(box->selectionStart(), 3); // the upper-case ABC is skipped
        QCOMPARE(test.dialogs().messages().size(), 1);
        QCOMPARE(test.dialogs().messages().constFirst().text, u"Cannot find \"abc\""_s);
        QVERIFY(dialog.isVisible());
    });
    showFindDialog(*test.activeDocument());
    QVERIFY(driver.ran());
    // The text typed into the dialog stays remembered after the dialog closes.
    QCOMPARE(test.state().search().searchText, "abc"_ba);
}

void tst_FindDialog::closing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("carried");
    QTest::newRow("Cancel button") << u"cancel"_s << true;
    QTest::newRow("Esc") << u"escape"_s << true;
    QTest::newRow("close box") << u"close"_s << false;
}

// Cancel (and Esc, which presses it) hands the typed text to Find Next; the
// close box forgets it.
void tst_FindDialog::closing()
{
    QFETCH(QString, how);
    QFETCH(bool, carried);

    TestEditor test;
    TextBox *box = loadDocument(test, "abc xyz"_ba);
    FindDialogDriver driver([&](frmFind &dialog) {
        QTest::keyClicks(dialog.Text1, u"xyz"_s);
        if (how == u"cancel")
            QTest::mouseClick(dialog.cmdcancel, Qt::LeftButton);
        else if (how == u"escape")
            QTest::keyClick(dialog.Text1, Qt::Key_Escape);
        else
            dialog.close();
        QVERIFY(!dialog.isVisible());
    });
    showFindDialog(*test.activeDocument());
    QVERIFY(driver.ran());
    // Cancel and Esc leave "xyz" as the search text; the close box leaves it empty.
    QCOMPARE(test.state().search().searchText, carried ? "xyz"_ba : QByteArray());

    if (carried) {
        // Find Next then uses the carried text and selects the xyz that starts at byte 4 of "abc
        // xyz".
        findNext(*test.activeDocument());
        QCOMPARE(box->selectionStart(), 4);
        QCOMPARE(box->selectionLength(), 3);
    }
}

// Opening shows the match-case and direction values from the search state; clicking the controls
// writes 0 and 1 back at once.
void tst_FindDialog::settingsCarryIntoDialog()
{
    TestEditor test;
    loadDocument(test, "abc"_ba);
    SearchState &search = test.state().search();
    search.searchMatchCase = 1;
    search.searchDirection = 0;

    FindDialogDriver driver([&](frmFind &dialog) {
        QVERIFY(dialog.chkCase->isChecked());
        QVERIFY(dialog.optDirection[0]->isChecked());
        QVERIFY(!dialog.optDirection[1]->isChecked());
        QTest::mouseClick(dialog.chkCase, Qt::LeftButton);
        QTest::mouseClick(dialog.optDirection[1], Qt::LeftButton);
        QCOMPARE(search.searchMatchCase, 0);
        QCOMPARE(search.searchDirection, 1);
    });
    showFindDialog(*test.activeDocument());
    QVERIFY(driver.ran());

    // A fresh dialog starts with the box clear and ticks it only when asked.
    FindDialogDriver again([&](frmFind &dialog) {
        QVERIFY(!dialog.chkCase->isChecked());
        QVERIFY(dialog.optDirection[1]->isChecked());
    });
    showFindDialog(*test.activeDocument());
    QVERIFY(again.ran());
}

void tst_FindDialog::accessKeys()
{
    TestEditor test;
    loadDocument(test, "abc"_ba);
    SearchState &search = test.state().search();
    FindDialogDriver driver([&](frmFind &dialog) {
        // Alt access keys only reach a dialog that is the active window, so the test waits for
        // activation first.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // Focus starts on Cancel so that Alt+N, the label's access key, visibly moves it to the
        // label's buddy, Text1.
        dialog.cmdcancel->setFocus();
        QTest::keyClick(&dialog, Qt::Key_N, Qt::AltModifier);
        QTRY_COMPARE(dialog.focusWidget(), dialog.Text1);
        // A button's access key clicks it after a short press animation.
        QTest::keyClick(&dialog, Qt::Key_C, Qt::AltModifier);
        QTRY_COMPARE(search.searchMatchCase, 1);
        QTest::keyClick(&dialog, Qt::Key_U, Qt::AltModifier);
        QTRY_COMPARE(search.searchDirection, 0);
        QTest::keyClick(&dialog, Qt::Key_D, Qt::AltModifier);
        QTRY_COMPARE(search.searchDirection, 1);
    });
    showFindDialog(*test.activeDocument());
    QVERIFY(driver.ran());
}

QTEST_MAIN(tst_FindDialog)
#include "tst_finddialog.moc"
