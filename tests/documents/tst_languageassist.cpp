// What the language engine says of a document, shown in its window as the
// user types: marks over the text and in the margin, the message of the
// caret's line in the status bar, the note on hover and the list of
// completions.

#include "testeditor.h"

#include "app/documentstatusbar.h"
#include "codemodel/documentcodemodel.h"
#include "documents/frmnotepad.h"
#include "documents/languageassist.h"
#include "documents/textbox.h"
#include "files/documentfiles.h"

#include <QLabel>
#include <QTest>

// The code model is assembled off the GUI thread: on a busy machine, and
// in a sanitized build, a result may take many seconds to arrive.
constexpr int Patience = 60000;

namespace {

using Kind = TextBox::Mark::Kind;

const QByteArray Include = "; How fast the snake moves\r\n" // 1
                           "SPEED .equ 3\r\n"               // 2
                           "DrawBoard: ret\r\n";            // 3

const QByteArray Game = "#include \"defs.inc\"\r\n" // 1
                        " .org 9104h\r\n"           // 2
                        "Start:\r\n"                // 3
                        " ld a,SPEED\r\n"           // 4
                        " call Draw\r\n"            // 5
                        " call DrawBoard\r\n"       // 6
                        " jr z,Start\r\n"           // 7
                        "Draw: ret\r\n"             // 8
                        "Unused: nop\r\n"           // 9
                        "#ifdef NOPE\r\n"           // 10
                        " ld b,1\r\n"               // 11
                        "#endif\r\n";               // 12

frmNotePad *openGame(TestEditor &t, const QByteArray &include = Include)
{
    writeFile(t.path("defs.inc"), include);
    writeFile(t.path("game.asm"), Game);
    return loadDocument(t.mdi(), t.path("game.asm"));
}

// Waits until the window's marks are those of its text as it is now.
bool marksCurrent(frmNotePad *window)
{
    return QTest::qWaitFor([&] { return window->codeModel()->isCurrent(); }, Patience);
}

} // namespace

class tst_LanguageAssist : public QObject {
    Q_OBJECT

private slots:
    void marksFollowTheAssembly()
    {
        TestEditor t;
        frmNotePad *window = openGame(t);
        QVERIFY(window);
        TextBox *box = window->Text1;
        QVERIFY(marksCurrent(window));
        QVERIFY(box->markMarginVisible());
        // A label nothing uses is a hint, not an error; the lines #ifdef leaves out are greyed.
        QTRY_VERIFY_WITH_TIMEOUT(box->hasMark(Game.indexOf("Unused") + 1, Kind::Hint), Patience);
        QVERIFY(!box->hasMark(Game.indexOf("Unused") + 1, Kind::Error));
        QVERIFY(!box->hasMarginMark(8, Kind::Error) && !box->hasMarginMark(8, Kind::Warning));
        QVERIFY(box->hasMark(Game.indexOf(" ld b") + 2, Kind::Inactive));
        QVERIFY(!box->hasMark(Game.indexOf(" ld a") + 2, Kind::Inactive));
        for (qint64 at = 0; at < box->textLength(); ++at)
            QVERIFY2(!box->hasMark(at, Kind::Error), qPrintable(QString::number(at)));

        // An undefined name typed on line 5 is underlined once assembled, and
        // its message shows in the status bar while the caret is on its line.
        box->select(Game.indexOf("Draw\r\n"), 4);
        box->replaceSelection("Nowhere");
        const qint64 nowhere = Game.indexOf("Draw\r\n") + 2;
        QTRY_VERIFY_WITH_TIMEOUT(box->hasMark(nowhere, Kind::Error), Patience);
        QVERIFY(box->hasMarginMark(4, Kind::Error));
        QVERIFY(!box->hasMark(Game.indexOf(" call") + 1, Kind::Error)); // the name, not the statement
        QLabel *message = t.mdi().statusLine().message();
        QTRY_VERIFY_WITH_TIMEOUT(message->text().contains("Nowhere"), Patience);
        box->select(0, 0);
        QVERIFY(message->text().isEmpty());

        // Put right, the mark goes.
        box->select(Game.indexOf("Draw\r\n"), 7);
        box->replaceSelection("Draw");
        QTRY_VERIFY_WITH_TIMEOUT(marksCurrent(window) && !box->hasMarginMark(4, Kind::Error), Patience);
        QVERIFY(!box->hasMark(nowhere, Kind::Error));

        // A document that is no Z80 source has no marks and no margin.
        window->setCaption(t.path("notes.txt"));
        QVERIFY(!box->markMarginVisible());
        QVERIFY(!box->hasMark(Game.indexOf("Unused") + 1, Kind::Hint));
    }

    void anErrorInAnIncludeShowsAtItsIncludeLine()
    {
        TestEditor t;
        frmNotePad *window = openGame(t, Include + " ld q,1\r\n");
        QVERIFY(window);
        TextBox *box = window->Text1;
        QTRY_VERIFY_WITH_TIMEOUT(box->hasMarginMark(0, Kind::Error), Patience);
        QVERIFY(box->hasMark(3, Kind::Error));
        const QStringList messages = box->markMessages(0);
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().startsWith("defs.inc line 4: "), qPrintable(messages.first()));
    }

    void hover_data()
    {
        QTest::addColumn<QByteArray>("at"); // the mouse rests on its second character
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("equate of an include")
            << QByteArray("SPEED\r\n") << QStringList{"SPEED", "03h (3)", "defs.inc", "How fast the snake"};
        QTest::newRow("label") << QByteArray("Draw\r\n") << QStringList{"Draw: label", "game.asm"};
        QTest::newRow("instruction") << QByteArray("jr z") << QStringList{"T-states: 12 taken, 7 not taken", "flags"};
        QTest::newRow("unused label") << QByteArray("Unused") << QStringList{"never used", "Unused: label"};
    }

    void hover()
    {
        QFETCH(QByteArray, at);
        QFETCH(QStringList, expected);
        TestEditor t;
        frmNotePad *window = openGame(t);
        QVERIFY(window);
        TextBox *box = window->Text1;
        box->resize(400, 300);
        window->show();
        QVERIFY(marksCurrent(window));
        emit box->hoverRequested(Game.indexOf(at) + 1);
        QTRY_VERIFY_WITH_TIMEOUT(!box->tipText().isEmpty(), Patience);
        for (const QString &part : expected)
            QVERIFY2(box->tipText().contains(part), qPrintable(part + " missing from:\n" + box->tipText()));
        // A key takes the note away.
        QTest::keyClick(box, Qt::Key_Right);
        QVERIFY(box->tipText().isEmpty());
    }

    void completion()
    {
        TestEditor t;
        frmNotePad *window = openGame(t);
        QVERIFY(window);
        TextBox *box = window->Text1;
        box->resize(400, 300);
        window->show();
        QVERIFY(marksCurrent(window));
        box->setFocus();
        // A new line: the assembly read no such line, so the list waits for the next one.
        box->select(Game.indexOf("\r\nDraw: ret"), 0);
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClicks(box, " call Dr");
        QTRY_VERIFY_WITH_TIMEOUT(box->isCompletionShown(), Patience);
        const QStringList entries = box->completionEntries();
        QVERIFY2(entries.filter(QRegularExpression("^Draw  .*label")).size() == 1, qPrintable(entries.join('|')));
        // A label of the include, with its kind and value.
        QVERIFY2(entries.filter(QRegularExpression("^DrawBoard  .*label")).size() == 1, qPrintable(entries.join('|')));
        QVERIFY2(entries.filter(QRegularExpression("^SPEED  .*3")).size() == 1, qPrintable(entries.join('|')));
        // Narrowed as typed; the choice writes the name alone, as one undo step.
        QTest::keyClicks(box, "awB");
        QVERIFY(box->isCompletionShown());
        QTest::keyClick(box, Qt::Key_Tab);
        QVERIFY(!box->isCompletionShown());
        const qint64 line = box->caretLine();
        const qint64 start = box->lineStartOf(box->caretPosition());
        QCOMPARE(QByteArray(box->rangeView(start, box->caretPosition()).toByteArray()), QByteArray(" call DrawBoard"));
        QCOMPARE(box->caretLine(), line);

        // At the start of an operation: instructions, not registers.
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClicks(box, " di");
        QTRY_VERIFY_WITH_TIMEOUT(box->isCompletionShown(), Patience);
        QVERIFY2(box->completionEntries()
                         .filter(QRegularExpression("^djnz", QRegularExpression::CaseInsensitiveOption))
                         .size()
                     == 1,
                 qPrintable(box->completionEntries().join('|')));
        QVERIFY(box->completionEntries()
                    .filter(QRegularExpression("^hl\\b", QRegularExpression::CaseInsensitiveOption))
                    .isEmpty());
        QTest::keyClick(box, Qt::Key_Escape);
        QVERIFY(!box->isCompletionShown());
    }
};

QTEST_MAIN(tst_LanguageAssist)
#include "tst_languageassist.moc"
