/*
 * Checks the Go To Line command against a document that mixes CR LF, LF and lone CR line ends.
 * Each test loads bytes into the active window's text box and queues the answer to the number
 * dialog. It then runs goToLine, either directly or through Ctrl+G. It checks the range and
 * starting value the dialog was asked with, where the caret lands, and that neither the text nor
 * the changed flag moved.
 */
#include "testeditor.h"

#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "edit/gotoline.h"

#include <QTest>

class tst_GoToLine : public QObject {
    Q_OBJECT

private slots:
    // Line numbers count CR, LF and CR LF each as one line end, as the box shows them.
    void caretGoesToTheStartOfTheLine_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<qint64>("caret");
        // Offsets in this text: "one\r\n" takes 0 to 4, "two\n" takes 5 to 8, "three\r" takes 9 to
        // 14 and "four" starts at 15, so the four rows expect carets 0, 5, 9 and 15.
        const QByteArray mixed("one\r\ntwo\nthree\rfour");
        QTest::newRow("first") << mixed << 1 << qint64(0);
        QTest::newRow("after CR LF") << mixed << 2 << qint64(5);
        QTest::newRow("after LF") << mixed << 3 << qint64(9);
        QTest::newRow("after lone CR") << mixed << 4 << qint64(15);
    }

    void caretGoesToTheStartOfTheLine()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, line);
        QFETCH(qint64, caret);
        TestEditor t;
        frmNotePad *window = t.activeDocument();
        window->Text1->loadBytes(text);
        // The flag is cleared after loading so the final check can show that moving the caret
        // alone does not mark the document changed.
        t.state().documents().state(1).changed = false;
        // The selection runs from offset 2 over "e\r\n" and ends at 5, across the first line end,
        // so the dialog's starting value shows which end of the selection decides the current
        // line.
        window->Text1->select(2, 3);
        // The answer is queued before goToLine runs, because the command asks the dialog during
        // the call.
        t.dialogs().answerNumber(line);
        goToLine(*window);
        QCOMPARE(t.dialogs().numberRequests().size(), 1);
        const NumberRequest asked = t.dialogs().numberRequests().first();
        QCOMPARE(asked.minimum, 1);
        // Three line ends of three different kinds give four lines, so the upper bound is 4 for
        // every row.
        QCOMPARE(asked.maximum, 4);
        QCOMPARE(asked.value, 2); // the caret stands after "one\r\n", on line 2
        QCOMPARE(window->Text1->selectionStart(), caret);
        QCOMPARE(window->Text1->selectionLength(), qint64(0));
        QCOMPARE(window->Text1->bytes(), text);
        QVERIFY(!t.state().documents().state(1).changed);
    }

    void cancelLeavesTheCaret()
    {
        TestEditor t;
        frmNotePad *window = t.activeDocument();
        window->Text1->loadBytes("a\nb\nc");
        window->Text1->select(3, 1);
        // An empty optional answers the dialog as cancelled.
        t.dialogs().answerNumber(std::nullopt);
        goToLine(*window);
        QCOMPARE(window->Text1->selectionStart(), qint64(3));
        QCOMPARE(window->Text1->selectionLength(), qint64(1));
    }

    void menuItemWithCtrlG()
    {
        TestEditor t;
        frmNotePad *window = t.activeDocument();
        window->Text1->loadBytes("a\nb\nc");
        // The main window must be active and the text box focused, or the key click would not
        // reach the editor's shortcut.
        t.mdi().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&t.mdi()));
        window->Text1->setFocus();
        t.dialogs().answerNumber(3);
        QTest::keyClick(window->Text1, Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(t.dialogs().numberRequests().size(), 1);
        // In "a\nb\nc" the third line starts at offset 4, after "a\n" and "b\n".
        QCOMPARE(window->Text1->selectionStart(), qint64(4));
        QCOMPARE(window->Text1->bytes(), QByteArray("a\nb\nc"));
    }
};

QTEST_MAIN(tst_GoToLine)
#include "tst_gotoline.moc"
