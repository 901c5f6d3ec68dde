// The editor's knowledge of the program in the real windows: the status bar
// follows the caret and the selection, Go to Definition and Ctrl+click find
// names here and in includes, Labels narrows and goes, Line Numbers is
// everyone's and survives a restart, Compile > Listing writes and shows BASE.lst.

#include "testeditor.h"

#include "app/documentstatusbar.h"
#include "build/buildcommands.h"
#include "documents/editorstate.h"
#include "documents/frmnotepad.h"
#include "documents/newdocument.h"
#include "documents/textbox.h"
#include "edit/frmlabels.h"
#include "files/documentfiles.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The code model is assembled off the GUI thread: on a busy machine, and
// in a sanitized build, a result may take many seconds to arrive.
constexpr int Patience = 60000;

namespace {

// Runs action on the next modal dialog of type T once it shows; fails the
// test (and closes whatever is modal) when none comes within five seconds.
template <typename T>
void onNextDialog(std::function<void(T *)> action)
{
    auto *watch = new QTimer;
    auto waited = std::make_shared<int>(0);
    QObject::connect(watch, &QTimer::timeout, [watch, waited, action] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            watch->stop();
            watch->deleteLater();
            action(dialog);
        } else if (++*waited > 250) {
            watch->stop();
            watch->deleteLater();
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
            QTest::qFail("the dialog did not show", __FILE__, __LINE__);
        }
    });
    watch->start(20);
}

QAction *menuItem(frmNotePad *window, const QString &text)
{
    for (QMenu *menu : window->menus()) {
        for (QAction *item : menu->actions()) {
            if (item->text() == text)
                return item;
        }
    }
    return nullptr;
}

const QByteArray Game = "#include \"defs.inc\"\r\n" // 1
                        " .org 9104h\r\n"           // 2
                        "Start:\r\n"                // 3
                        " ld a,SPEED\r\n"           // 4
                        " call Draw\r\n"            // 5
                        " jr z,Start\r\n"           // 6
                        "Draw: ret\r\n";            // 7

// The two-file project above, game.asm opened in its window (null when it did not open).
frmNotePad *openGame(TestEditor &t)
{
    writeFile(t.path("defs.inc"), "SPEED = 3\r\n");
    writeFile(t.path("game.asm"), Game);
    return loadDocument(t.mdi(), t.path("game.asm"));
}

} // namespace

class tst_ProgramKnowledge : public QObject {
    Q_OBJECT

private slots:
    void statusBarFollowsTheCaretAndSelection()
    {
        TestEditor t;
        frmNotePad *window = openGame(t);
        QVERIFY(window);
        QTRY_COMPARE_WITH_TIMEOUT(t.mdi().activeDocument(), window, Patience);
        DocumentStatusBar &bar = t.mdi().statusLine();

        TextBox *box = window->Text1;
        box->select(Game.indexOf(" call"), 0);
        QCOMPARE(bar.position()->text(), QStringLiteral("Ln 5, Col 1"));
        QVERIFY(bar.selection()->text().isEmpty());
        // Lines 4 to 6, the selection over two CR LF pairs.
        const qint64 from = Game.indexOf(" ld a");
        const qint64 to = Game.indexOf("Draw:");
        box->select(from, to - from);
        QCOMPARE(bar.selection()->text(), QStringLiteral("%1 selected").arg(to - from));
        QTRY_COMPARE_WITH_TIMEOUT(bar.code()->text(), QStringLiteral("7 bytes, 36/31 T-states"), Patience);
        QCOMPARE(bar.position()->text(), QStringLiteral("Ln 7, Col 1"));

        // After typing, the count catches up once the document is assembled again.
        box->select(Game.indexOf(" call"), 0);
        box->replaceSelection(" nop\r\n");
        box->select(from, to - from + 6);
        QTRY_COMPARE_WITH_TIMEOUT(bar.code()->text(), QStringLiteral("8 bytes, 40/35 T-states"), Patience);

        // A document that is not a Z80 source counts no code; no document, nothing.
        window->setCaption(t.path("notes.txt"));
        box->select(0, 5);
        QCOMPARE(bar.selection()->text(), QStringLiteral("5 selected"));
        QVERIFY(bar.code()->text().isEmpty());
        for (frmNotePad *open : t.state().documents().openWindows())
            open->closeAnswered();
        QTRY_VERIFY_WITH_TIMEOUT(bar.position()->text().isEmpty(), Patience);
    }

    void goToDefinition_data()
    {
        QTest::addColumn<QString>("name"); // the caret stands inside its first use
        QTest::addColumn<QString>("file"); // where the definition is; empty: nowhere
        QTest::addColumn<int>("line");
        QTest::newRow("a label below") << "Draw"
                                       << "game.asm" << 7;
        QTest::newRow("a label above") << "Start\r\nDraw"
                                       << "game.asm" << 3;
        QTest::newRow("an equate in an include") << "SPEED"
                                                 << "defs.inc" << 1;
        QTest::newRow("not defined") << "call"
                                     << "" << 0;
    }

    void goToDefinition()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        QFETCH(int, line);
        TestEditor t;
        frmNotePad *window = openGame(t);
        QVERIFY(window);
        window->Text1->select(Game.indexOf(name.toLatin1()) + 1, 0);
        menuItem(window, QStringLiteral("Go to &Definition"))->trigger();

        if (file.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(t.mdi().statusBar()->currentMessage(), QStringLiteral("call is not defined."),
                                      Patience);
            QCOMPARE(t.mdi().activeDocument(), window);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(t.mdi().activeDocument() && t.mdi().activeDocument()->caption() == t.path(file)
                                     && t.mdi().activeDocument()->Text1->selectionLength() > 0,
                                 Patience);
        frmNotePad *shown = t.mdi().activeDocument();
        QCOMPARE(shown->Text1->caretLine() + 1, line);
        QVERIFY(shown->Text1->selectionLength() > 0); // the line is selected
        QCOMPARE(t.state().documents().openWindows().size(), file == "defs.inc" ? 3 : 2);
    }

    void ctrlClickGoesToTheDefinition()
    {
        TestEditor t;
        writeFile(t.path("game.asm"), Game);
        frmNotePad *window = loadDocument(t.mdi(), t.path("game.asm"));
        QVERIFY(window);
        TextBox *box = window->Text1;
        box->resize(400, 300);
        window->show();
        const qint64 at = Game.indexOf("Draw") + 1;
        const int x = int(box->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0UL, long(at)));
        const int y = int(box->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, long(at))) + 3;
        QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(x + 2, y));
        QTRY_COMPARE_WITH_TIMEOUT(box->caretLine() + 1, 7, Patience);
        QCOMPARE(box->selectedBytes(), QByteArray("Draw: ret"));
    }

    // A file of megabytes is assembled when a command needs it, not as it is typed.
    void aLongDocumentIsAssembledOnlyWhenAsked()
    {
        TestEditor t;
        QByteArray text = "Top: nop\r\n";
        while (text.size() < 1100 * 1024)
            text += " jr Top\r\n";
        text += "Far: ret\r\n";
        writeFile(t.path("long.asm"), text);
        frmNotePad *window = loadDocument(t.mdi(), t.path("long.asm"));
        QVERIFY(window);
        window->Text1->select(0, 20);
        QTest::qWait(500);
        QVERIFY(t.mdi().statusLine().code()->text().isEmpty());
        QCOMPARE(t.mdi().statusLine().selection()->text(), QStringLiteral("20 selected"));

        window->Text1->select(text.indexOf("jr Top") + 4, 0);
        menuItem(window, QStringLiteral("Go to &Definition"))->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(window->Text1->caretLine(), 0, 60000);
        window->Text1->select(0, 19); // the first two lines
        QCOMPARE(t.mdi().statusLine().code()->text(), QStringLiteral("3 bytes, 16 T-states"));

        // A line typed above shifts every line: what was assembled before counts nothing now.
        window->Text1->select(0, 0);
        window->Text1->replaceSelection(" nop\r\n");
        window->Text1->select(0, 16); // " nop" and "Top: nop"
        QCOMPARE(t.mdi().statusLine().selection()->text(), QStringLiteral("16 selected"));
        QCOMPARE(t.mdi().statusLine().code()->text(), QString());
        // Once a command assembled it again, it counts the lines as they are.
        window->Text1->select(text.indexOf("jr Top") + 10, 0);
        menuItem(window, QStringLiteral("Go to &Definition"))->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(window->Text1->caretLine(), 1, Patience);
        window->Text1->select(0, 16);
        QCOMPARE(t.mdi().statusLine().code()->text(), QStringLiteral("2 bytes, 8 T-states"));
    }

    // The command waits for the assembler without holding up the window: it is
    // carried out once the assembly of the text as it is arrives.
    void goToDefinitionWaitsForTheAssemblyOffTheGuiThread()
    {
        TestEditor t;
        frmNotePad *window = openGame(t);
        QVERIFY(window);
        TextBox *box = window->Text1;
        box->select(0, 0);
        box->replaceSelection("; changed\r\n");
        box->select(Game.indexOf(" call Draw") + 12 + 7, 0); // in "Draw", one line further down
        menuItem(window, QStringLiteral("Go to &Definition"))->trigger();
        QCOMPARE(box->caretLine() + 1, 6); // not yet: its result arrives through the event loop
        QCOMPARE(t.mdi().statusBar()->currentMessage(), QStringLiteral("Assembling to find Draw..."));
        QTRY_COMPARE_WITH_TIMEOUT(box->caretLine() + 1, 8, Patience);
        QCOMPARE(box->selectedBytes(), QByteArray("Draw: ret"));
    }

    // Installed, the batch's folder is read-only and each user builds in a copy
    // of it: the editor finds an include shipped with the batch (and found
    // nowhere else) where F2 finds it.
    void anIncludeShippedWithTheBatchIsWhereTheBuildFindsIt()
    {
        const QString built = qEnvironmentVariable("QUILLON_EXEC_DIR");
        QVERIFY2(!built.isEmpty(), "QUILLON_EXEC_DIR is not set (run through CTest)");
        QTemporaryDir installed;
        const QString batch = installed.filePath(QStringLiteral("libexec/quillon82"));
        QVERIFY(QDir().mkpath(installed.filePath(QStringLiteral("bin"))) && QDir().mkpath(batch));
        for (const QString &name : {QStringLiteral("crasm.bat"), QStringLiteral("z80tasm")})
            QVERIFY(QFile::copy(built + QLatin1Char('/') + name, batch + QLatin1Char('/') + name));
        writeFile(batch + QStringLiteral("/crash82.inc"), "MAGIC = 7\r\n");
        TestEditor::Options options;
        options.programFolder = installed.filePath(QStringLiteral("bin"));
        TestEditor t(options);
        const QByteArray source = "#include \"crash82.inc\"\r\n .org 9104h\r\n ld a,MAGIC\r\n ret\r\n";
        writeFile(t.path("magic.asm"), source);
        frmNotePad *window = loadDocument(t.mdi(), t.path("magic.asm"));
        QVERIFY(window);

        compileSave(*window);
        QVERIFY2(t.dialogs().messages().isEmpty(), qPrintable(t.dialogs().messages().value(0).text));
        QVERIFY(readFile(t.path("magic.82p")).contains(QByteArray::fromHex("3E07C9")));

        QString problem;
        const QString buildFolder = t.mdi().buildFolder().prepare(&problem);
        QVERIFY2(!buildFolder.isEmpty() && buildFolder != batch, qPrintable(problem));
        t.mdi().activateDocument(window);
        window->Text1->select(source.indexOf("MAGIC") + 1, 0);
        menuItem(window, QStringLiteral("Go to &Definition"))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(t.mdi().activeDocument() != window, Patience);
        QCOMPARE(QFileInfo(t.mdi().activeDocument()->caption()).canonicalFilePath(),
                 QFileInfo(buildFolder + QStringLiteral("/crash82.inc")).canonicalFilePath());
    }

    void labelsNarrowAsYouTypeAndEnterGoes()
    {
        TestEditor t;
        frmNotePad *window = openGame(t);
        QVERIFY(window);
        QStringList listed;
        onNextDialog<frmLabels>([&listed](frmLabels *dialog) {
            for (int row = 0; row < dialog->lstLabels->count(); ++row)
                listed << dialog->lstLabels->item(row)->text().section(QLatin1Char(' '), 0, 0);
            QTest::keyClicks(dialog->txtFilter, QStringLiteral("dr"));
            QTest::keyClick(dialog->txtFilter, Qt::Key_Return);
        });
        menuItem(window, QStringLiteral("&Labels..."))->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(
            listed, (QStringList{QStringLiteral("SPEED"), QStringLiteral("Start"), QStringLiteral("Draw")}), Patience);
        QTRY_COMPARE_WITH_TIMEOUT(window->Text1->caretLine() + 1, 7, Patience);
        QCOMPARE(t.mdi().activeDocument(), window);
    }

    void lineNumbersForEveryWindowAndAcrossARestart()
    {
        QTemporaryDir settings;
        {
            TestEditor::Options options;
            options.settingsFolder = settings.path();
            TestEditor t(options);
            frmNotePad *first = t.activeDocument();
            QAction *item = menuItem(first, QStringLiteral("&Line Numbers"));
            QVERIFY(item && item->isCheckable() && !item->isChecked());
            QVERIFY(!first->Text1->lineNumbersVisible()); // off by default: the look stays as it was
            item->trigger();
            QVERIFY(first->Text1->lineNumbersVisible());
            QVERIFY(first->Text1->marginWidth(0) > 0);
            newDocument(t.mdi());
            frmNotePad *second = t.activeDocument();
            QVERIFY(second != first);
            QVERIFY(second->Text1->lineNumbersVisible());
            QVERIFY(menuItem(second, QStringLiteral("&Line Numbers"))->isChecked());
        }
        {
            TestEditor::Options options;
            options.settingsFolder = settings.path();
            TestEditor t(options);
            frmNotePad *window = t.activeDocument();
            QVERIFY(window->Text1->lineNumbersVisible());
            menuItem(window, QStringLiteral("&Line Numbers"))->trigger();
            QVERIFY(!window->Text1->lineNumbersVisible());
            QCOMPARE(window->Text1->marginWidth(0), 0);
        }
        TestEditor::Options options;
        options.settingsFolder = settings.path();
        TestEditor t(options);
        QVERIFY(!t.activeDocument()->Text1->lineNumbersVisible());
    }

    void listingIsWrittenBesideTheSourceAndShown()
    {
        TestEditor t;
        frmNotePad *window = openGame(t);
        QVERIFY(window);
        // An unsaved change is saved first, as F2 does.
        window->Text1->select(0, 0);
        window->Text1->replaceSelection("; game\r\n");
        menuItem(window, QStringLiteral("&Listing"))->trigger();
        QCOMPARE(readFile(t.path("game.asm")), QByteArray("; game\r\n") + Game);

        QTRY_VERIFY_WITH_TIMEOUT(t.mdi().activeDocument() && t.mdi().activeDocument()->caption() == t.path("game.lst"),
                                 Patience);
        const QByteArray listing = readFile(t.path("game.lst"));
        QVERIFY(listing.contains("0005   9104  3E 03        7         ld a,SPEED\n"));
        QVERIFY(listing.contains("0007   9109  28 F9        12/7      jr z,Start\n"));
        // The include's lines stand between lines naming it.
        QVERIFY(listing.contains("#include \"defs.inc\"\n;;; begin defs.inc\n"));
        QVERIFY(listing.contains(";;; end defs.inc\n"));
        frmNotePad *shown = t.mdi().activeDocument();
        QCOMPARE(shown->caption(), t.path("game.lst"));
        QCOMPARE(shown->Text1->bytes(), listing);
        QVERIFY(t.dialogs().messages().isEmpty());

        // Asked again, the same window shows the new listing.
        t.mdi().activateDocument(window);
        QCOMPARE(t.mdi().activeDocument(), window);
        menuItem(window, QStringLiteral("&Listing"))->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(t.mdi().activeDocument(), shown, Patience);
        QCOMPARE(t.state().documents().openWindows().size(), 3);
    }

    void listingOfASourceWithErrorsIsWrittenAndTold()
    {
        TestEditor t;
        writeFile(t.path("bad.asm"), " ld a,\r\n nop\r\n");
        frmNotePad *window = loadDocument(t.mdi(), t.path("bad.asm"));
        QVERIFY(window);
        t.dialogs().answerMessage(MessageAnswer::Ok);
        menuItem(window, QStringLiteral("&Listing"))->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(t.dialogs().messages().size(), 1, Patience);
        QVERIFY(readFile(t.path("bad.lst")).contains(" nop"));
        QVERIFY(t.dialogs().messages().first().text.startsWith(QStringLiteral("bad.asm has 1 error(s)")));
    }
};

QTEST_MAIN(tst_ProgramKnowledge)
#include "tst_programknowledge.moc"
