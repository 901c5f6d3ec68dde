/*
 * Checks the edit commands (delete, cut, copy, paste, select all and time/date) by calling them
 * directly on a TestEditor's MDI window, and again through real key presses that must reach the
 * menu actions. Each test makes its own TestEditor and loads bytes with loadDocument, so the
 * document starts unchanged with a known selection. It then runs a command and compares the bytes,
 * the selection, the changed flag and the clipboard. The rows include NUL bytes, lone CR and LF,
 * CR LF pairs and a 0xff byte, and the checks compare bytes exactly. generalDate is checked apart
 * from the clock, with a fixed moment in several named locales.
 */
#include "editfixture.h"

#include "edit/editcommands.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// QtTest runs each private slot as a test; a slot with a _data twin runs once per row added there
// and reads it with QFETCH.
class tst_EditCommands : public QObject {
    Q_OBJECT

private slots:
    void deleteText_data();
    void deleteText();
    void cutAndPasteKeepEveryByte();
    void nothingSelectedEmptiesClipboard_data();
    void nothingSelectedEmptiesClipboard();
    void pasteWithNoTextRemovesSelection();
    void selectAll_data();
    void selectAll();
    void timeDateReplacesSelectionAndMarksChanged();
    void generalDate_data();
    void generalDate();
    void commandsWithoutDocumentDoNothing();
    void keysRunTheMenuCommands_data();
    void keysRunTheMenuCommands();
};

void tst_EditCommands::deleteText_data()
{
    // Rows give the text, the selection as start and length, how many times Delete runs, the
    // expected bytes and whether the document should then count as changed.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("changed");

    QTest::newRow("character after caret") << "abc"_ba << 1LL << 0LL << 1 << "ac"_ba << true;
    QTest::newRow("before last character") << "abc"_ba << 2LL << 0LL << 1 << "ab"_ba << true;
    // With the caret at the end there is nothing to delete, and the document must stay unchanged,
    // not merely keep its bytes.
    QTest::newRow("caret at end") << "abc"_ba << 3LL << 0LL << 1 << "abc"_ba << false;
    QTest::newRow("empty document") << ""_ba << 0LL << 0LL << 1 << ""_ba << false;
    QTest::newRow("selection") << "abcdef"_ba << 1LL << 3LL << 1 << "aef"_ba << true;
    // A CR LF pair is two bytes to this command: one press at 2 takes the CR, giving ab\ncd, and a
    // second press takes the LF as well.
    QTest::newRow("end of line: CR only") << "ab\r\ncd"_ba << 2LL << 0LL << 1 << "ab\ncd"_ba << true;
    QTest::newRow("end of line twice: then LF") << "ab\r\ncd"_ba << 2LL << 0LL << 2 << "abcd"_ba << true;
    // Caret 3 sits between CR and LF, so only the LF goes.
    QTest::newRow("between CR and LF: LF only") << "ab\r\ncd"_ba << 3LL << 0LL << 1 << "ab\rcd"_ba << true;
    // The _ba literal keeps the embedded NUL, so the text is three bytes and deleting at 1 leaves
    // ab.
    QTest::newRow("NUL byte") << "a\0b"_ba << 1LL << 0LL << 1 << "ab"_ba << true;
}

void tst_EditCommands::deleteText()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, start);
    QFETCH(qint64, length);
    QFETCH(int, presses);
    QFETCH(QByteArray, expected);
    QFETCH(bool, changed);

    TestEditor test;
    TextBox *box = loadDocument(test, text, start, length);
    QVERIFY(box);
    // The leading :: calls the free deleteText; unqualified, the name would mean this slot.
    for (int i = 0; i < presses; ++i)
        ::deleteText(test.mdi());

    QCOMPARE(box->bytes(), expected);
    // After deleting, the caret stays at the selection's start with nothing selected.
    QCOMPARE(box->selectionStart(), start);
    QCOMPARE(box->selectionLength(), 0);
    QCOMPARE(activeChanged(test), changed);
    // Both the document list's changed flag and the box's own modified state must agree with the
    // row.
    QCOMPARE(box->isModified(), changed);
}

void tst_EditCommands::cutAndPasteKeepEveryByte()
{
    // Seven bytes; the selection at 1, length 7, covers exactly them between the < and > markers.
    const QByteArray middle = "\0\r\n\n\r\xff\0"_ba;
    TestEditor test;
    TextBox *box = loadDocument(test, "<" + middle + ">", 1, middle.size());

    cutText(test.mdi());
    // The editor's own clipboard must hold the bytes unchanged.
    QCOMPARE(test.state().clipboard().text(), middle);
    QCOMPARE(box->bytes(), "<>"_ba);
    QCOMPARE(box->selectionStart(), 1);
    QVERIFY(activeChanged(test));

    // Caret after >, at 2, so both pastes append; the caret ends after them, at 2 + 2 * 7 = 16.
    box->select(2, 0);
    pasteText(test.mdi());
    pasteText(test.mdi());
    QCOMPARE(box->bytes(), "<>" + middle + middle);
    QCOMPARE(box->selectionStart(), 2 + 2 * middle.size());
}

void tst_EditCommands::nothingSelectedEmptiesClipboard_data()
{
    QTest::addColumn<bool>("cut");
    QTest::newRow("Copy") << false;
    QTest::newRow("Cut") << true;
}

void tst_EditCommands::nothingSelectedEmptiesClipboard()
{
    QFETCH(bool, cut);
    TestEditor test;
    TextBox *box = loadDocument(test, "abc"_ba, 1, 0);
    // Text set beforehand shows that copying or cutting with no selection clears the system
    // clipboard instead of leaving it.
    QGuiApplication::clipboard()->setText(u"before"_s);

    cut ? cutText(test.mdi()) : copyText(test.mdi());
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
    QCOMPARE(box->bytes(), "abc"_ba);
    QCOMPARE(box->selectionStart(), 1);
    // Cut with nothing selected removes nothing, so the document stays unchanged.
    QVERIFY(!activeChanged(test));

    // The empty clipboard text then pastes as a deletion of the selection.
    box->select(0, 2);
    // Selection 0, length 2, of abc is ab; pasting nothing leaves c.
    pasteText(test.mdi());
    QCOMPARE(box->bytes(), "c"_ba);
}

void tst_EditCommands::pasteWithNoTextRemovesSelection()
{
    TestEditor test;
    TextBox *box = loadDocument(test, "abcd"_ba, 1, 2);
    // A cleared clipboard has no text at all.
    QGuiApplication::clipboard()->clear();

    // The selected bc, at 1 with length 2, is removed, the caret lands at 1 and the removal counts
    // as a change.
    pasteText(test.mdi());
    QCOMPARE(box->bytes(), "ad"_ba);
    QCOMPARE(box->selectionStart(), 1);
    QVERIFY(activeChanged(test));
}

void tst_EditCommands::selectAll_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("text with NUL and line ends") << "a\0b\r\nc\r"_ba;
    QTest::newRow("empty document") << ""_ba;
}

void tst_EditCommands::selectAll()
{
    QFETCH(QByteArray, text);
    TestEditor test;
    // 2 % (size + 1) never exceeds size: it puts the caret at 2 in the seven-byte row and at 0 in
    // the empty one.
    TextBox *box = loadDocument(test, text, 2 % (text.size() + 1), 0);

    selectAllText(test.mdi());
    QCOMPARE(box->selectionStart(), 0);
    QCOMPARE(box->selectionLength(), text.size());
    // selectedBytes must return the full text, NUL and line ends included.
    QCOMPARE(box->selectedBytes(), text);
    // Selecting changes nothing in the document.
    QVERIFY(!activeChanged(test));
}

void tst_EditCommands::timeDateReplacesSelectionAndMarksChanged()
{
    TestEditor test;
    TextBox *box = loadDocument(test, "[old]"_ba, 1, 3);
    Clock &clock = test.state().clock();

    // The clock is read on both sides of the command, so a second that passes during it still
    // matches one of the two strings.
    const QByteArray before = ::generalDate(clock.now(), QLocale::system());
    insertTimeDate(*test.activeDocument());
    const QByteArray after = ::generalDate(clock.now(), QLocale::system());

    const QByteArray text = box->bytes();
    // Only the old selection is replaced; the brackets around it stay.
    QVERIFY2(text == "[" + before + "]" || text == "[" + after + "]", text.constData());
    // The caret ends after the inserted date, just before ].
    QCOMPARE(box->selectionStart(), text.size() - 1);
    QVERIFY(activeChanged(test));
}

void tst_EditCommands::generalDate_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("expected");

    // 7 March 2024, 16:05:09: day, month and hour tell the fields apart.
    QTest::newRow("US: seconds join the 12-hour time") << u"en_US"_s << "3/7/24 4:05:09 PM"_ba;
    QTest::newRow("German") << u"de_DE"_s << "07.03.24 16:05:09"_ba;
    QTest::newRow("Finnish: dot between minutes and seconds") << u"fi_FI"_s << "7.3.2024 16.05.09"_ba;
    QTest::newRow("C: short time has seconds already") << u"C"_s << "7 Mar 2024 16:05:09"_ba;
    QTest::newRow("Arabic: Latin digits, no direction marks") << u"ar_EG"_s << "7/3/2024 4:05:09 PM"_ba;
    QTest::newRow("Korean: hour after the day period") << u"ko_KR"_s << "24. 3. 7. PM 4:05:09"_ba;
}

void tst_EditCommands::generalDate()
{
    QFETCH(QString, locale);
    QFETCH(QByteArray, expected);
    // A fixed moment, not the clock, so each expected string is exact.
    const QDateTime moment(QDate(2024, 3, 7), QTime(16, 5, 9));
    // The row's named locale, not the system one, keeps the result independent of the machine.
    QCOMPARE(::generalDate(moment, QLocale(locale)), expected);
}

void tst_EditCommands::commandsWithoutDocumentDoNothing()
{
    TestEditor test;
    // Closing every window leaves no active document for the commands to act on.
    for (frmNotePad *window : test.state().documents().openWindows())
        window->closeAnswered();
    QVERIFY(!test.mdi().activeDocument());
    QGuiApplication::clipboard()->setText(u"kept"_s);

    // Each command must return quietly, with no clipboard change and no message.
    cutText(test.mdi());
    copyText(test.mdi());
    pasteText(test.mdi());
    ::deleteText(test.mdi());
    selectAllText(test.mdi());

    QCOMPARE(QGuiApplication::clipboard()->text(), u"kept"_s);
    // No message may have been raised through the test's dialogs.
    QCOMPARE(test.dialogs().messages().size(), 0);
}

void tst_EditCommands::keysRunTheMenuCommands_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QByteArray>("clipboardBefore");
    QTest::addColumn<QByteArray>("expectedText");
    QTest::addColumn<QByteArray>("expectedClipboard");

    // item is the menu text with its & marker, matched exactly; key is the shortcut pressed.
    const QKeyCombination del(Qt::Key_Delete);
    QTest::newRow("Del at end: nothing") << u"De&lete"_s << del << "ab"_ba << 2LL << 0LL << "c"_ba
                                         << "ab"_ba
                                         << "c"_ba;
    // Del at 2 in a\r\nb sits between CR and LF and removes only the LF.
    QTest::newRow("Del between CR and LF") << u"De&lete"_s << del << "a\r\nb"_ba << 2LL << 0LL << "c"_ba
                                           << "a\rb"_ba
                                           << "c"_ba;
    // Selection 1, length 3, of a\0b\rc is \0b\r, which must reach the clipboard with NUL and CR
    // intact.
    QTest::newRow("Ctrl+X: bytes exact") << u"Cu&t"_s << (Qt::CTRL | Qt::Key_X) << "a\0b\rc"_ba << 1LL << 3LL << "c"_ba
                                         << "ac"_ba
                                         << "\0b\r"_ba;
    QTest::newRow("Ctrl+C: bytes exact") << u"&Copy"_s << (Qt::CTRL | Qt::Key_C) << "a\0b\rc"_ba << 1LL << 3LL << "c"_ba
                                         << "a\0b\rc"_ba
                                         << "\0b\r"_ba;
    // The clipboard's LF, NUL and CR are pasted at 1 inside ab, between a and b.
    QTest::newRow("Ctrl+V: bytes exact") << u"&Paste"_s << (Qt::CTRL | Qt::Key_V) << "ab"_ba << 1LL << 0LL
                                         << "\n\0\r"_ba
                                         << "a\n\0\rb"_ba
                                         << "\n\0\r"_ba;
}

// A real key press in the text box must reach the menu's action: QScintilla
// would otherwise claim the key and do its own, byte-unsafe, thing.
void tst_EditCommands::keysRunTheMenuCommands()
{
    QFETCH(QString, item);
    QFETCH(QKeyCombination, key);
    QFETCH(QByteArray, text);
    QFETCH(qint64, start);
    QFETCH(qint64, length);
    QFETCH(QByteArray, clipboardBefore);
    QFETCH(QByteArray, expectedText);
    QFETCH(QByteArray, expectedClipboard);

    TestEditor test;
    TextBox *box = loadDocument(test, text, start, length);
    test.state().clipboard().setText(clipboardBefore);
    QAction *action = nullptr;
    // Every menu of the active document is searched; if two items carry the same text, the last
    // one found is used.
    for (QMenu *menu : test.activeDocument()->menus()) {
        for (QAction *candidate : menu->actions()) {
            if (candidate->text() == item)
                action = candidate;
        }
    }
    QVERIFY(action);
    // Counts triggers, so the key must fire the action exactly once.
    QSignalSpy triggered(action, &QAction::triggered);

    // Shortcuts fire only in the active window, so the test waits for activation and focus before
    // pressing.
    test.mdi().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&test.mdi()));
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    // keyClick sends press and release straight to the text box, where a user's key would arrive.
    QTest::keyClick(box, key.key(), key.keyboardModifiers());

    QCOMPARE(triggered.size(), 1);
    QCOMPARE(box->bytes(), expectedText);
    QCOMPARE(test.state().clipboard().text(), expectedClipboard);
    // changed is expected exactly when the bytes differ, so Copy and Delete at the end must leave
    // the document unchanged.
    QCOMPARE(activeChanged(test), expectedText != text);
}

QTEST_MAIN(tst_EditCommands)
#include "tst_editcommands.moc"
