// What the language engine says of a document, shown in its window as the
// user types: marks over the text and in the margin, the message of the
// caret's line in the status bar, the note on hover and the list of
// completions.

#include "testeditor.h"

#include "app/documentstatusbar.h"
#include "codemodel/documentcodemodel.h"
#include "documents/frmnotepad.h"
#include "documents/languageassist.h"
#include "documents/newdocument.h"
#include "documents/textbox.h"
#include "files/documentfiles.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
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

// A new document on screen, with the keyboard's focus in its text.
frmNotePad *typingInNewDocument(TestEditor &t)
{
    newDocument(t.mdi());
    frmNotePad *window = t.activeDocument();
    if (!window)
        return nullptr;
    window->Text1->resize(400, 300);
    window->show();
    window->Text1->setFocus();
    return window;
}

// Types keys (text, a named key or "pause", which waits for the list to
// open by itself) as a user at speed: each key as the window gets it, with
// what it posted handled before the next, and no wait.
void type(TextBox *box, const QStringList &keys)
{
    static const QHash<QString, Qt::Key> named = {{"Enter", Qt::Key_Return},
                                                  {"Tab", Qt::Key_Tab},
                                                  {"Down", Qt::Key_Down},
                                                  {"Up", Qt::Key_Up},
                                                  {"Backspace", Qt::Key_Backspace}};
    for (const QString &key : keys) {
        if (key == "pause") {
            QTRY_VERIFY_WITH_TIMEOUT(box->isCompletionShown(), Patience);
        } else if (named.contains(key)) {
            QTest::keyClick(box, named.value(key));
            QCoreApplication::sendPostedEvents();
        } else {
            for (QChar c : key) {
                QTest::keyClick(box, c.toLatin1());
                QCoreApplication::sendPostedEvents();
            }
        }
    }
}

// Lets every answer to what was typed arrive: the assembly of the text as
// it is and what waited for it.
bool settled(frmNotePad *window)
{
    const bool current = QTest::qWaitFor([&] { return window->codeModel()->isCurrent(); }, Patience);
    QCoreApplication::processEvents();
    return current;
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
        // A hint shows in the text alone: no margin while no line carries a mark there.
        QVERIFY(!box->markMarginVisible());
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
        QVERIFY(box->markMarginVisible());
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
        QVERIFY(!box->markMarginVisible());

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
        // Narrowed as typed; the choice writes the name alone, as one undo step.
        QTest::keyClicks(box, "awB");
        QVERIFY(box->isCompletionShown());
        QTest::keyClick(box, Qt::Key_Tab);
        QVERIFY(!box->isCompletionShown());
        const qint64 line = box->caretLine();
        const qint64 start = box->lineStartOf(box->caretPosition());
        QCOMPARE(QByteArray(box->rangeView(start, box->caretPosition()).toByteArray()), QByteArray(" call DrawBoard"));
        QCOMPARE(box->caretLine(), line);

        // An equate of the include, with its value.
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClicks(box, " ld a,SP");
        QTRY_VERIFY_WITH_TIMEOUT(box->isCompletionShown(), Patience);
        QVERIFY2(box->completionEntries().filter(QRegularExpression("^SPEED  .*3")).size() == 1,
                 qPrintable(box->completionEntries().join('|')));
        QTest::keyClick(box, Qt::Key_Escape);

        // At the start of an operation: instructions, not registers.
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClicks(box, " de");
        QTRY_VERIFY_WITH_TIMEOUT(box->isCompletionShown(), Patience);
        QVERIFY2(box->completionEntries()
                         .filter(QRegularExpression("^dec  ", QRegularExpression::CaseInsensitiveOption))
                         .size()
                     == 1,
                 qPrintable(box->completionEntries().join('|')));
        QVERIFY2(box->completionEntries().filter(QRegularExpression("register")).isEmpty(),
                 qPrintable(box->completionEntries().join('|')));
        QTest::keyClick(box, Qt::Key_Escape);
        QVERIFY(!box->isCompletionShown());
    }

    // Typed as a session at speed; "pause" waits for the list to open by itself.
    void keysWhileTheListShows_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("Enter ends the line")
            << QStringList{" ld a,b", "pause", "Enter", " ret", "Enter"} << QByteArray(" ld a,b\r\n ret\r\n");
        QTest::newRow("Enter ends the line at a name")
            << QStringList{"Start:", "Enter", " jp St", "pause", "Enter"} << QByteArray("Start:\r\n jp St\r\n");
        QTest::newRow("Tab takes the entry")
            << QStringList{"Start:", "Enter", " jp St", "pause", "Tab"} << QByteArray("Start:\r\n jp Start");
        QTest::newRow("Enter takes it after the arrows")
            << QStringList{"Start:", "Enter", " jp St", "pause", "Down", "Up", "Enter", "Enter"}
            << QByteArray("Start:\r\n jp Start\r\n");
        QTest::newRow("Backspace widens the list again")
            << QStringList{"Start:", "Enter",     "Stop:",     "Enter", " jp Sta",
                           "pause",  "Backspace", "Backspace", "to",    "Tab"}
            << QByteArray("Start:\r\nStop:\r\n jp Stop");
    }

    void keysWhileTheListShows()
    {
        QFETCH(QStringList, keys);
        QFETCH(QByteArray, expected);
        TestEditor t;
        frmNotePad *window = typingInNewDocument(t);
        QVERIFY(window);
        type(window->Text1, keys);
        QCOMPARE(window->Text1->bytes(), expected);
    }

    void whereTheListOpensByItself_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<bool>("opens");
        QTest::newRow("operand separator") << QString() << QByteArray(" ld a,") << true;
        QTest::newRow("two letters of a name") << QString() << QByteArray(" ca") << true;
        QTest::newRow("one letter") << QString() << QByteArray(" c") << false;
        QTest::newRow("comma of a directive") << QString() << QByteArray(" .db 1,") << false;
        QTest::newRow("comment") << QString() << QByteArray(" ld a,b ; so ca") << false;
        QTest::newRow("comma in a comment") << QString() << QByteArray(" nop ; ld a,") << false;
        QTest::newRow("text document") << QString("notes.txt") << QByteArray(" ld a,") << false;
    }

    void whereTheListOpensByItself()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, typed);
        QFETCH(bool, opens);
        TestEditor t;
        frmNotePad *window = typingInNewDocument(t);
        QVERIFY(window);
        if (!name.isEmpty())
            window->setCaption(t.path(name));
        TextBox *box = window->Text1;
        type(box, {QString::fromLatin1(typed)});
        if (opens) {
            QTRY_VERIFY_WITH_TIMEOUT(box->isCompletionShown(), Patience);
            return;
        }
        if (window->codeModel()) {
            // What a pause brings: the assembly of the line and any list waiting for it.
            window->whenAssembled([](const CodeModel &) {});
            QVERIFY(settled(window));
        }
        QCoreApplication::processEvents();
        QVERIFY2(!box->isCompletionShown(), qPrintable(box->completionEntries().join('|')));
    }

    // The list is shown in the order it matches in: case ignored, '_' after the letters.
    void theListSortsAsItMatches()
    {
        TestEditor t;
        frmNotePad *window = typingInNewDocument(t);
        QVERIFY(window);
        TextBox *box = window->Text1;
        box->replaceSelection("beta:\r\nALPHA:\r\nAlpha_2:\r\nalphabet:\r\nBeta2:\r\n");
        QVERIFY(settled(window));
        type(box, {" jp z,", "pause"});
        QStringList names;
        for (const QString &entry : box->completionEntries())
            names << entry.section(' ', 0, 0);
        QStringList mine = names.filter(QRegularExpression("^(alpha|beta)", QRegularExpression::CaseInsensitiveOption));
        QCOMPARE(mine, (QStringList{"ALPHA", "alphabet", "Alpha_2", "beta", "Beta2"}));
        // The list on screen reads the same.
        QListWidget *shown = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *list = qobject_cast<QListWidget *>(widget); list && list->isVisible())
                shown = list;
        }
        if (shown) {
            QStringList onScreen;
            for (int row = 0; row < shown->count(); ++row)
                onScreen << shown->item(row)->text();
            QCOMPARE(onScreen, box->completionEntries());
        }
        // Typed in another case, the name matches.
        type(box, {"alphab", "Tab"});
        QCOMPARE(box->bytes().mid(box->lineStartOf(box->caretPosition())), QByteArray(" jp z,alphabet"));
    }

    // A text set apart from its file (a recovered one) reads its includes from beside that file.
    void anUntitledTextReadsIncludesFromItsFolder_data()
    {
        QTest::addColumn<bool>("withFolder");
        QTest::newRow("from its file's folder") << true;
        QTest::newRow("from nowhere") << false;
    }

    void anUntitledTextReadsIncludesFromItsFolder()
    {
        QFETCH(bool, withFolder);
        TestEditor t;
        // Not in the program's own folder, where the assembler looks as well.
        QVERIFY(QDir(t.folder()).mkpath("game"));
        writeFile(t.path("game/defs.inc"), Include);
        frmNotePad *window = typingInNewDocument(t);
        QVERIFY(window);
        if (withFolder)
            window->setIncludeFolder(t.path("game"));
        window->Text1->replaceSelection("#include \"defs.inc\"\r\n .org 9104h\r\n ld a,SPEED\r\n ret\r\n");
        window->whenAssembled([](const CodeModel &) {});
        QVERIFY(settled(window));
        // What the include says of SPEED is known only when the include was read.
        const QByteArray text = window->Text1->bytes();
        const QString note = window->assist().noteAt(*window->codeModel()->latest(), text.indexOf("SPEED") + 1);
        QCOMPARE(note.contains("03h"), withFolder);
    }
};

QTEST_MAIN(tst_LanguageAssist)
#include "tst_languageassist.moc"
