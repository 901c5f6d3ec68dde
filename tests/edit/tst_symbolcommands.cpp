// Find All References and Rename Symbol in the real windows: the References
// pane and its entries, a rename written in open windows (one undo step each)
// and in files on disk, and the renames refused with a message.

#include "testeditor.h"

#include "codemodel/documentcodemodel.h"
#include "documents/documenttable.h"
#include "documents/editorstate.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "edit/referencespane.h"
#include "files/documentfiles.h"
#include "files/filecommands.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

// The time limit in milliseconds for the QTRY waits, because the references and rename results are
// checked only after the trigger returns and may arrive later.
constexpr int Patience = 60000;

namespace {

// The trailing numbers are line numbers, matching the "defs.inc(1)" form of the References entries
// below.
const QByteArray Include = "SPEED .equ 3\r\n"    // 1
                           "DrawBoard: ret\r\n"; // 2

const QByteArray Game = "#include \"defs.inc\"\r\n" // 1
                        " .org 9104h\r\n"           // 2
                        "Start:\r\n"                // 3
                        " ld a,SPEED\r\n"           // 4
                        " call Draw\r\n"            // 5
                        " cp SPEED\r\n"             // 6
                        " jr z,Start\r\n"           // 7
                        "Draw: ret\r\n";            // 8

// An unopenable file reads as an empty array, so a comparison with expected contents fails rather
// than crashing.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Matches the whole action text, including the & accelerator marker, across every menu of the
// window; it returns null when nothing matches, which each caller checks or would dereference.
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

// Both files are written into the test folder before game.asm loads, so its #include can find
// defs.inc beside it.
frmNotePad *openGame(TestEditor &t)
{
    writeFile(t.path("defs.inc"), Include);
    writeFile(t.path("game.asm"), Game);
    return loadDocument(t.mdi(), t.path("game.asm"));
}

} // namespace

class tst_SymbolCommands : public QObject {
    Q_OBJECT

private slots:
    void findAllReferences()
    {
        TestEditor t;
        frmNotePad *window = openGame(t);
        QVERIFY(window);
        QAction *item = menuItem(window, QStringLiteral("Find All &References"));
        QVERIFY(item);
        QCOMPARE(item->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F12));
        window->Text1->select(Game.indexOf("SPEED\r\n ca") + 2, 0);
        item->trigger();
        ReferencesPane &pane = t.mdi().referencesPane();
        // Three rows are expected, the definition in the include and the two uses in game.asm.
        QTRY_VERIFY_WITH_TIMEOUT(pane.isVisible() && pane.list()->count() == 3, Patience);
        QStringList rows;
        for (int row = 0; row < pane.list()->count(); ++row)
            rows << pane.list()->item(row)->text();
        // Only the sorted copy is compared, so the row order is not checked; the unsorted list is
        // kept to find each entry's index for open.
        QStringList sorted = rows;
        sorted.sort();
        QCOMPARE(sorted,
                 QStringList({"defs.inc(1): SPEED .equ 3", "game.asm(4): ld a,SPEED", "game.asm(6): cp SPEED"}));
        QVERIFY(pane.windowTitle().contains("SPEED"));

        // An entry in the document selects its line there...
        window->Text1->select(0, 0);
        pane.open(int(rows.indexOf("game.asm(6): cp SPEED")));
        QCOMPARE(t.mdi().activeDocument(), window);
        QCOMPARE(window->Text1->caretLine(), 5);
        QCOMPARE(window->Text1->selectedBytes(), QByteArray(" cp SPEED"));
        // ...one in an include opens its file at the line.
        pane.open(int(rows.indexOf("defs.inc(1): SPEED .equ 3")));
        // The include's window appears some time after open returns, so the test waits until its
        // caption is the include's full path.
        QTRY_VERIFY_WITH_TIMEOUT(t.mdi().activeDocument() && t.mdi().activeDocument()->caption() == t.path("defs.inc"),
                                 Patience);
        QCOMPARE(t.mdi().activeDocument()->Text1->selectedBytes(), QByteArray("SPEED .equ 3"));

        // Where no name stands, the status bar says so and the list stays.
        window->Text1->select(Game.indexOf(" .org") + 1, 0);
        // Opening the include made its window active, so the game window is brought back before
        // the command runs again.
        t.mdi().activateDocument(window);
        item->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!t.mdi().statusBar()->currentMessage().isEmpty(), Patience);
        // A failed search leaves the three entries of the earlier search in place.
        QCOMPARE(pane.list()->count(), 3);
    }

    void renameWritesEveryPlaceAsOneUndoStep_data()
    {
        QTest::addColumn<bool>("includeOpen");
        QTest::newRow("include on disk") << false;
        QTest::newRow("include in a window") << true;
    }

    void renameWritesEveryPlaceAsOneUndoStep()
    {
        QFETCH(bool, includeOpen);
        TestEditor t;
        frmNotePad *include = nullptr;
        if (includeOpen) {
            writeFile(t.path("defs.inc"), Include);
            include = loadDocument(t.mdi(), t.path("defs.inc"));
            QVERIFY(include);
        }
        frmNotePad *window = openGame(t);
        QVERIFY(window);
        QAction *item = menuItem(window, QStringLiteral("Rena&me Symbol..."));
        QVERIFY(item);
        QCOMPARE(item->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F2));
        // The places Find All References listed before.
        ReferencesPane &pane = t.mdi().referencesPane();
        // Seeds the pane with one entry so the test can see the rename clear it.
        pane.showReferences("SPEED", {ReferencesPane::Entry{{}, window, 4, " ld a,SPEED"}});
        window->Text1->select(Game.indexOf("SPEED") + 1, 0);
        t.dialogs().answerText(QStringLiteral("PACE"));
        item->trigger();
        // The rename is applied after trigger returns, so the test waits until the new name shows.
        QTRY_VERIFY_WITH_TIMEOUT(window->Text1->bytes().contains("PACE"), Patience);
        QCOMPARE(pane.list()->count(), 0);
        QVERIFY(!pane.windowTitle().contains("SPEED"));
        QCOMPARE(t.dialogs().textRequests().size(), 1);
        // The name dialog starts from the symbol under the caret.
        QCOMPARE(t.dialogs().textRequests().first().value, QStringLiteral("SPEED"));
        QByteArray renamed = Game;
        // Every SPEED in the file is expected to change, both uses.
        renamed.replace("SPEED", "PACE");
        QCOMPARE(window->Text1->bytes(), renamed);
        // A closed include is opened with the change: nothing is written
        // until the user saves, and its own Undo takes the change back.
        const QByteArray includeRenamed = QByteArray(Include).replace("SPEED", "PACE");
        // When the include was closed, the rename opened a window for it, found here by its path.
        if (!includeOpen)
            include = windowOfFile(t.mdi(), t.path("defs.inc"));
        QVERIFY(include);
        QCOMPARE(t.mdi().activeDocument(), window);
        QCOMPARE(include->Text1->bytes(), includeRenamed);
        // The include's window carries the change as unsaved while the file on disk keeps the old
        // text.
        QVERIFY(t.state().documents().state(include->slot()).changed);
        QCOMPARE(contentsOf(t.path("defs.inc")), Include);
        include->Text1->undo();
        QCOMPARE(include->Text1->bytes(), Include);
        // A single Undo in the game window restores both renamed uses, so all edits in one window
        // form one undo step.
        window->Text1->undo();
        QCOMPARE(window->Text1->bytes(), Game);
        QVERIFY(t.dialogs().messages().isEmpty());
    }

    void renameRefused_data()
    {
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("why");
        // Each row pairs a refused name with a word its refusal message must contain; Start is a
        // label already in Game.
        QTest::newRow("taken") << "Start"
                               << "already defined";
        QTest::newRow("register") << "hl"
                                  << "register";
        // Upper case LD is refused as an instruction even though the source writes ld.
        QTest::newRow("mnemonic") << "LD"
                                  << "instruction";
        QTest::newRow("not a label") << "9lives"
                                     << "not a valid label";
    }

    void renameRefused()
    {
        QFETCH(QString, newName);
        QFETCH(QString, why);
        TestEditor t;
        frmNotePad *window = openGame(t);
        QVERIFY(window);
        // The first Draw in Game is the one in " call Draw", and the caret is placed one byte
        // inside it.
        window->Text1->select(Game.indexOf("Draw") + 1, 0);
        t.dialogs().answerText(newName);
        menuItem(window, QStringLiteral("Rena&me Symbol..."))->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(t.dialogs().messages().size(), 1, Patience);
        // On failure the actual message text is printed, so a reworded refusal shows what was
        // said.
        QVERIFY2(t.dialogs().messages().first().text.contains(why), qPrintable(t.dialogs().messages().first().text));
        QCOMPARE(window->Text1->bytes(), Game);
        QCOMPARE(contentsOf(t.path("defs.inc")), Include);
        // A refused rename leaves no undo step behind.
        QVERIFY(!window->Text1->isUndoAvailable());
    }

    // The include that ships with the build is the program's, not the user's.
    void aNameOfTheShippedIncludeIsNotRenamed()
    {
        // The test reads a build folder from the environment and fails at once when it is missing.
        const QString built = qEnvironmentVariable("QUILLON_EXEC_DIR");
        QVERIFY2(!built.isEmpty(), "QUILLON_EXEC_DIR is not set (run through CTest)");
        QTemporaryDir installed;
        // Builds an installed layout in a temporary folder, a bin folder and this libexec folder,
        // with the two files copied from the build and the include written beside them.
        const QString batch = installed.filePath(QStringLiteral("libexec/quillon82"));
        QVERIFY(QDir().mkpath(installed.filePath(QStringLiteral("bin"))) && QDir().mkpath(batch));
        for (const QString &name : {QStringLiteral("crasm.bat"), QStringLiteral("z80tasm")})
            QVERIFY(QFile::copy(built + QLatin1Char('/') + name, batch + QLatin1Char('/') + name));
        writeFile(batch + QStringLiteral("/crash82.inc"), "MAGIC = 7\r\n");
        TestEditor::Options options;
        // Pointing the program folder at bin makes the editor use the layout built above, whose
        // include folder shippedIncludeFolder returns below.
        options.programFolder = installed.filePath(QStringLiteral("bin"));
        TestEditor t(options);
        const QByteArray source = "#include \"crash82.inc\"\r\n .org 9104h\r\n ld a,MAGIC\r\n ret\r\n";
        writeFile(t.path("magic.asm"), source);
        frmNotePad *window = loadDocument(t.mdi(), t.path("magic.asm"));
        QVERIFY(window);
        window->Text1->select(source.indexOf("MAGIC") + 1, 0);
        t.dialogs().answerText(QStringLiteral("WONDER"));
        menuItem(window, QStringLiteral("Rena&me Symbol..."))->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(t.dialogs().messages().size(), 1, Patience);
        QVERIFY2(t.dialogs().messages().first().text.contains("ships"),
                 qPrintable(t.dialogs().messages().first().text));
        QCOMPARE(window->Text1->bytes(), source);
        const QString shipped = t.mdi().shippedIncludeFolder() + QStringLiteral("/crash82.inc");
        // The shipped include must keep its bytes after the refused rename.
        QCOMPARE(contentsOf(shipped), QByteArray("MAGIC = 7\r\n"));
    }
};

QTEST_MAIN(tst_SymbolCommands)
#include "tst_symbolcommands.moc"
