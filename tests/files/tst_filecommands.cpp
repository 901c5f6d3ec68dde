/*
 * Tests Open, Save, Save As and closing, driven through the test's scripted dialogs, which record
 * each file dialog and message request. Answers are queued before a command runs and used in
 * order. A test then checks what was asked, with mode, filter, starting name and default
 * extension, along with captions, changed flags, open slots and file contents. Closing is reached
 * through a sub window's close or the main window's close, which prompt for each changed document
 * before anything closes. The last test opens a list of files through openFiles, the same way Open
 * opens the file picked in its dialog.
 */
#include "testeditor.h"

#include "app/imagebutton.h"
#include "app/toolbar.h"
#include "documents/frmnotepad.h"
#include "documents/newdocument.h"
#include "documents/textbox.h"
#include "files/documentfiles.h"
#include "files/filecommands.h"

#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

namespace {

// These are the two filters the recorded dialogs are compared with: the assembly one, and the text
// one used before the first Open.
const QString assemblyFilter = QStringLiteral("ASM Files |*.asm| Header Files |*.inc *.h| All Files |*.*|");
const QString textFilter = QStringLiteral("Text Files (*.txt)|*.txt|All Files (*.*)|*.*");

int windowCount(TestEditor &t)
{
    return int(t.mdi().mdiArea()->subWindowList().size());
}

// The exact prompt asked before a changed document closes, with CR LF between its two sentences.
QString promptText(const QString &caption)
{
    return QStringLiteral("The text in [") + caption
           + QStringLiteral("] has changed.\r\nDo you want to save the changes?");
}

// A slot counts as open only when its state is not closed and the editor still has a window for
// it.
bool isOpen(TestEditor &t, int slot)
{
    return !t.state().documents().state(slot).closed && t.document(slot);
}

// A document read from a file and then edited: "new " before the file's text.
frmNotePad *editedDocument(TestEditor &t, const QString &path)
{
    frmNotePad *window = loadDocument(t.mdi(), path);
    if (window)
        window->Text1->replaceSelection("new ");
    return window;
}

// Chooses how the save dialog is reached: Save, Save As, or closing with Yes answered to the
// prompt.
enum class Command { Save, SaveAs, CloseAnsweringYes };

} // namespace

// Open, Save, Save As and the prompt before a changed document closes.
class tst_FileCommands : public QObject {
    Q_OBJECT

private slots:
    void openKeepsToTheSizeLimit_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("opens");
        QTest::newRow("empty file") << 0 << true;
        // The size limit is 65000 bytes, so a file of that size opens and one byte more is
        // refused.
        QTest::newRow("65000 bytes") << 65000 << true;
        QTest::newRow("65001 bytes") << 65001 << false;
    }

    void openKeepsToTheSizeLimit()
    {
        QFETCH(int, size);
        QFETCH(bool, opens);
        TestEditor t;
        const QString path = t.path("demo.asm");
        const QByteArray bytes(size, 'x');
        writeFile(path, bytes);
        // The counts are taken first, so a refused file is seen to take neither a slot nor a
        // window.
        const int slotCount = t.state().documents().count();
        const int windows = windowCount(t);

        t.dialogs().answerFileDialog(path);
        openWithDialog(t.mdi());

        QCOMPARE(t.dialogs().fileDialogs().size(), 1);
        const FileDialogRequest dialog = t.dialogs().fileDialogs().constFirst();
        QCOMPARE(dialog.mode, FileDialogMode::Open);
        QCOMPARE(dialog.filter, assemblyFilter);
        QCOMPARE(dialog.fileName, QString());
        // The default extension stays TXT even though the filter is the assembly one.
        QCOMPARE(dialog.defaultExtension, QStringLiteral("TXT"));
        if (opens) {
            QVERIFY(t.dialogs().messages().isEmpty());
            frmNotePad *window = t.activeDocument();
            QVERIFY(window);
            QCOMPARE(window->caption(), path);
            QCOMPARE(window->Text1->bytes(), bytes);
            QVERIFY(!t.state().documents().state(window->slot()).changed);
            QCOMPARE(windowCount(t), windows + 1);
        } else {
            QCOMPARE(t.dialogs().messages().size(), 1);
            const MessageRequest shown = t.dialogs().messages().constFirst();
            QCOMPARE(shown.text, QStringLiteral("The file is too large to open."));
            QCOMPARE(shown.icon, MessageIcon::None);
            QCOMPARE(shown.buttons, MessageButtons::Ok);
            QCOMPARE(shown.title, QStringLiteral("Quillon 82"));
            QCOMPARE(windowCount(t), windows);
            QCOMPARE(t.state().documents().count(), slotCount);
        }
    }

    void openANameThatNamesNoFile()
    {
        TestEditor t;
        const QString path = t.path("typed.asm");
        t.dialogs().answerFileDialog(path);
        openWithDialog(t.mdi());
        QCOMPARE(t.dialogs().messages().size(), 1);
        QCOMPARE(t.dialogs().messages().constFirst().text, QStringLiteral("Can't open file: ") + path);
        QCOMPARE(t.dialogs().messages().constFirst().icon, MessageIcon::None);
        // Only the untitled document from start-up remains, in one window and one slot.
        QCOMPARE(windowCount(t), 1);
        QCOMPARE(t.state().documents().count(), 1);
    }

    void firstOpenSwitchesTheFilterEvenWhenCancelled()
    {
        TestEditor t;
        t.activeDocument()->Text1->replaceSelection("x");
        // The Open dialog in this sequence is cancelled, yet the Save As dialog after it already
        // uses the assembly filter, while the one before it still used the text filter.
        saveDocumentAs(*t.activeDocument());
        openWithDialog(t.mdi());
        saveDocumentAs(*t.activeDocument());

        const QList<FileDialogRequest> dialogs = t.dialogs().fileDialogs();
        QCOMPARE(dialogs.size(), 3);
        QCOMPARE(dialogs.at(0).filter, textFilter);
        QCOMPARE(dialogs.at(1).mode, FileDialogMode::Open);
        QCOMPARE(dialogs.at(1).filter, assemblyFilter);
        QCOMPARE(dialogs.at(2).mode, FileDialogMode::Save);
        QCOMPARE(dialogs.at(2).filter, assemblyFilter);
        QCOMPARE(windowCount(t), 1);
    }

    void saveDialogStartsAtTheRightName_data()
    {
        QTest::addColumn<Command>("command");
        QTest::addColumn<bool>("titled");
        QTest::addColumn<QString>("initial"); // "%1" stands for the document's file
        // An untitled Save starts with an empty name, Save As with "Untitled.txt", the close
        // prompt with lower case "untitled.txt", and Save As on a titled document with its full
        // path.
        QTest::newRow("Save, untitled") << Command::Save << false << QString();
        QTest::newRow("Save As, untitled") << Command::SaveAs << false << QStringLiteral("Untitled.txt");
        QTest::newRow("Save As, titled") << Command::SaveAs << true << QStringLiteral("%1");
        QTest::newRow("close prompt, untitled")
            << Command::CloseAnsweringYes << false << QStringLiteral("untitled.txt");
    }

    void saveDialogStartsAtTheRightName()
    {
        QFETCH(Command, command);
        QFETCH(bool, titled);
        QFETCH(QString, initial);
        TestEditor t;
        const QString path = t.path("demo.asm");
        writeFile(path, "old");
        newDocument(t.mdi());
        // The extra untitled document from newDocument is the active one in the untitled rows.
        frmNotePad *window = titled ? loadDocument(t.mdi(), path) : t.activeDocument();
        QVERIFY(window);
        const QString caption = window->caption();
        window->Text1->replaceSelection("new ");

        // The dialog is cancelled: nothing may be written and nothing lost.
        switch (command) {
        case Command::Save: QVERIFY(!saveDocument(*window)); break;
        case Command::SaveAs: QVERIFY(!saveDocumentAs(*window)); break;
        case Command::CloseAnsweringYes:
            t.dialogs().answerMessage(MessageAnswer::Yes);
            // The close is refused because the save dialog it opened was cancelled.
            QVERIFY(!window->subWindow()->close());
            break;
        }

        QCOMPARE(t.dialogs().fileDialogs().size(), 1);
        const FileDialogRequest dialog = t.dialogs().fileDialogs().constFirst();
        QCOMPARE(dialog.mode, FileDialogMode::Save);
        // The %1 row expects the document's own path.
        QCOMPARE(dialog.fileName, initial.contains(QLatin1String("%1")) ? initial.arg(path) : initial);
        QCOMPARE(dialog.defaultExtension, QStringLiteral("TXT"));
        QVERIFY(isOpen(t, window->slot()));
        QCOMPARE(window->caption(), caption);
        QVERIFY(t.state().documents().state(window->slot()).changed);
        QVERIFY(window->Text1->bytes().startsWith("new "));
        QCOMPARE(readFile(path), QByteArray("old"));
    }

    void saveWritesATitledDocumentWithoutADialog()
    {
        TestEditor t;
        const QString path = t.path("demo.asm");
        writeFile(path, "old\r\n");
        frmNotePad *window = editedDocument(t, path);
        QVERIFY(window);
        QVERIFY(saveDocument(*window));
        QVERIFY(t.dialogs().fileDialogs().isEmpty());
        QVERIFY(t.dialogs().messages().isEmpty());
        QCOMPARE(readFile(path), QByteArray("new old\r\n"));
        QVERIFY(!t.state().documents().state(window->slot()).changed);
    }

    void saveGivesTheDocumentTheChosenName_data()
    {
        QTest::addColumn<Command>("command");
        QTest::newRow("Save") << Command::Save;
        QTest::newRow("Save As") << Command::SaveAs;
    }

    void saveGivesTheDocumentTheChosenName()
    {
        QFETCH(Command, command);
        TestEditor t;
        newDocument(t.mdi());
        frmNotePad *window = t.activeDocument();
        window->Text1->replaceSelection("ld a,1\r\n");
        const QString path = t.path("new.asm");
        t.dialogs().answerFileDialog(path);
        // Both commands give an untitled document the chosen name, write it and clear its changed
        // flag.
        QVERIFY(command == Command::Save ? saveDocument(*window) : saveDocumentAs(*window));
        QCOMPARE(window->caption(), path);
        QVERIFY(!t.state().documents().state(window->slot()).changed);
        QCOMPARE(readFile(path), QByteArray("ld a,1\r\n"));

        // Save As on a titled document moves it and leaves the old file alone.
        window->Text1->replaceSelection("ret\r\n");
        const QString other = t.path("other.asm");
        t.dialogs().answerFileDialog(other);
        QVERIFY(saveDocumentAs(*window));
        QCOMPARE(window->caption(), other);
        QCOMPARE(readFile(other), QByteArray("ld a,1\r\nret\r\n"));
        QCOMPARE(readFile(path), QByteArray("ld a,1\r\n"));
        // Every queued answer must have been used, so no dialog was skipped.
        QCOMPARE(t.dialogs().unanswered(), 0);
    }

    void closePrompt_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("titled");
        QTest::addColumn<MessageAnswer>("answer");
        QTest::addColumn<bool>("nameChosen"); // in the save dialog of an untitled document
        QTest::addColumn<bool>("writeFails"); // the document's folder is gone
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QByteArray>("file"); // the document's file afterwards
        // The columns: changed, titled, prompt answer, name chosen, write fails, closes, and the
        // file's bytes afterwards.
        QTest::newRow("unchanged closes unasked")
            << false << true << MessageAnswer::Cancel << false << false << true << QByteArray("old");
        QTest::newRow("No closes without saving")
            << true << true << MessageAnswer::No << false << false << true << QByteArray("old");
        QTest::newRow("Cancel keeps it open")
            << true << true << MessageAnswer::Cancel << false << false << false << QByteArray("old");
        QTest::newRow("Yes saves a titled document")
            << true << true << MessageAnswer::Yes << false << false << true << QByteArray("new old");
        QTest::newRow("Yes saves an untitled document")
            << true << false << MessageAnswer::Yes << true << false << true << QByteArray("new ");
        // An empty FileDialogAnswer cancels the save dialog, so chosen.asm is never written and
        // reads as empty.
        QTest::newRow("Yes then the save dialog cancelled keeps it open")
            << true << false << MessageAnswer::Yes << false << false << false << QByteArray();
        QTest::newRow("Yes then the write failing keeps it open")
            << true << true << MessageAnswer::Yes << false << true << false << QByteArray();
    }

    void closePrompt()
    {
        QFETCH(bool, changed);
        QFETCH(bool, titled);
        QFETCH(MessageAnswer, answer);
        QFETCH(bool, nameChosen);
        QFETCH(bool, writeFails);
        QFETCH(bool, closes);
        QFETCH(QByteArray, file);
        TestEditor t;
        // The titled document lives in its own work folder, so deleting that folder makes the save
        // fail.
        QVERIFY(QDir(t.folder()).mkdir(QStringLiteral("work")));
        const QString path = titled ? t.path("work/demo.asm") : t.path("chosen.asm");
        if (titled)
            writeFile(path, "old");
        frmNotePad *window = titled ? loadDocument(t.mdi(), path) : t.activeDocument();
        QVERIFY(window);
        const int slot = window->slot();
        const QString caption = window->caption();
        if (changed)
            window->Text1->replaceSelection("new ");
        if (writeFails)
            QVERIFY(QDir(t.path("work")).removeRecursively());
        t.dialogs().answerMessage(answer);
        // Only an untitled document reaches the save dialog, so only then is a file answer queued.
        if (!titled)
            t.dialogs().answerFileDialog(nameChosen ? FileDialogAnswer(path) : FileDialogAnswer());

        QCOMPARE(window->subWindow()->close(), closes);

        QCOMPARE(isOpen(t, slot), !closes);
        if (changed) {
            // The prompt is always the first message, and it comes only when there are changes.
            const MessageRequest prompt = t.dialogs().messages().constFirst();
            QCOMPARE(prompt.text, promptText(caption));
            QCOMPARE(prompt.icon, MessageIcon::Exclamation);
            QCOMPARE(prompt.buttons, MessageButtons::YesNoCancel);
            QCOMPARE(prompt.title, QStringLiteral("Quillon 82"));
        } else {
            QVERIFY(t.dialogs().messages().isEmpty());
        }
        // A failed write adds a second message with an exclamation icon after the prompt.
        if (writeFails) {
            QCOMPARE(t.dialogs().messages().size(), 2);
            QCOMPARE(t.dialogs().messages().at(1).icon, MessageIcon::Exclamation);
        }
        if (!closes) {
            QVERIFY(t.state().documents().state(slot).changed);
            QCOMPARE(window->caption(), caption);
            QVERIFY(window->Text1->bytes().startsWith("new "));
        }
        // A file that was never written, or whose folder is gone, reads as an empty array.
        QCOMPARE(readFile(path), file);
    }

    void shutdownAsksEveryChangedDocument_data()
    {
        QTest::addColumn<QList<MessageAnswer>>("answers");
        QTest::addColumn<int>("prompts");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Cancel on the second keeps everything open")
            << QList<MessageAnswer>{MessageAnswer::No, MessageAnswer::Cancel} << 2 << false;
        // Yes opens the save dialog, and with no name queued it is cancelled, so shutdown stops
        // before the second prompt.
        QTest::newRow("a cancelled save dialog on the first stops at once")
            << QList<MessageAnswer>{MessageAnswer::Yes} << 1 << false;
        QTest::newRow("No to both closes everything")
            << QList<MessageAnswer>{MessageAnswer::No, MessageAnswer::No} << 2 << true;
    }

    void shutdownAsksEveryChangedDocument()
    {
        QFETCH(QList<MessageAnswer>, answers);
        QFETCH(int, prompts);
        QFETCH(bool, closes);
        TestEditor t;
        newDocument(t.mdi());
        newDocument(t.mdi()); // unchanged: asks nothing
        // Slots 1 and 2 are changed and slot 3 is not, so at most two prompts come, in slot order.
        t.document(1)->Text1->replaceSelection("one");
        t.document(2)->Text1->replaceSelection("two");
        for (MessageAnswer answer : answers)
            t.dialogs().answerMessage(answer);

        QCOMPARE(t.mdi().close(), closes);

        // mid keeps only as many prompts as the row expects, since shutdown may stop after the
        // first.
        const QStringList expected = {promptText("Untitled"), promptText("Untitled:2")};
        QStringList asked;
        for (const MessageRequest &prompt : t.dialogs().messages())
            asked << prompt.text;
        QCOMPARE(asked, expected.mid(0, prompts));
        for (int slot = 1; slot <= 3; ++slot)
            QCOMPARE(isOpen(t, slot), !closes);
        // When everything closes, the main window is hidden as well.
        QCOMPARE(t.mdi().isVisible(), !closes);
        if (!closes) {
            QCOMPARE(t.document(1)->Text1->bytes(), QByteArray("one"));
            QCOMPARE(t.document(2)->Text1->bytes(), QByteArray("two"));
        }
    }

    void closePromptOfAMaximisedDocument()
    {
        // The frame shows "Quillon 82 - [Untitled]" while a document is
        // maximised; the prompt still carries the program title.
        TestEditor t;
        frmNotePad *window = t.activeDocument();
        t.mdi().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&t.mdi()));
        window->subWindow()->showMaximized();
        QTRY_COMPARE_WITH_TIMEOUT(t.mdi().windowTitle(), QStringLiteral("Quillon 82 - [Untitled]"), 5000);
        window->Text1->replaceSelection("changed");
        t.dialogs().answerMessage(MessageAnswer::Cancel);
        QVERIFY(!window->subWindow()->close());
        QCOMPARE(t.dialogs().messages().size(), 1);
        QCOMPARE(t.dialogs().messages().constFirst().title, QStringLiteral("Quillon 82"));
    }

    void openShowsTheEditButtonsAgain_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("file read") << QString();
        // Passes the size check (its size is 0) but fails to read.
        QTest::newRow("file unreadable") << QStringLiteral("/proc/self/mem");
    }

    void openShowsTheEditButtonsAgain()
    {
        QFETCH(QString, path);
        TestEditor t;
        if (path.isEmpty()) {
            path = t.path("demo.asm");
            writeFile(path, "ret");
        } else if (!QFile::exists(path)) {
            QSKIP("this system has no /proc/self/mem to fail a read with");
        }
        // Closing the only document hides the edit buttons, so the test can see Open show them
        // again.
        t.activeDocument()->closeAnswered();
        Toolbar &toolbar = t.mdi().picToolbar();
        QVERIFY(t.state().editButtons().editButtonsHidden());
        QVERIFY(toolbar.imgCutButton->isHidden());

        t.dialogs().answerFileDialog(path);
        openWithDialog(t.mdi());
        // The buttons come back even in the row where the file could not be read.
        QVERIFY(!t.state().editButtons().editButtonsHidden());
        QVERIFY(!toolbar.imgCutButton->isHidden());
        QVERIFY(!toolbar.imgCopyButton->isHidden());
        QVERIFY(!toolbar.imgPasteButton->isHidden());
    }

    // The files named on the command line (or dropped on the main window):
    // each opens as File > Open opens the file chosen in its dialog.
    void openFilesOpensEachAsOpenWould()
    {
        TestEditor t;
        const QString first = t.path("demo.asm");
        const QString spaced = t.path("my prog.inc");
        const QString missing = t.path("gone.asm");
        const QString large = t.path("large.asm");
        writeFile(first, "ld a,5\r\n");
        writeFile(spaced, "ret\n");
        writeFile(large, QByteArray(65001, 'x'));

        // The missing and too large files sit between and after the good ones, to show that a
        // failure neither stops nor reorders the rest.
        openFiles(t.mdi(), {first, missing, spaced, large});

        QStringList captions;
        for (frmNotePad *window : t.state().documents().openWindows())
            captions << window->caption();
        QCOMPARE(captions, (QStringList{"Untitled", first, spaced}));
        // The last file opened becomes the active document.
        QCOMPARE(t.activeDocument()->caption(), spaced);
        QCOMPARE(t.activeDocument()->Text1->bytes(), QByteArray("ret\n"));
        QCOMPARE(t.dialogs().messages().size(), 2);
        QCOMPARE(t.dialogs().messages().at(0).text, "Can't open file: " + missing);
        QCOMPARE(t.dialogs().messages().at(1).text, QStringLiteral("The file is too large to open."));
        // No dialog asked for a name, and only the files that exist are remembered.
        QVERIFY(t.dialogs().fileDialogs().isEmpty());
        // The newest entry comes first; the too large file exists on disk yet is not remembered
        // either.
        QCOMPARE(t.state().recent().entries(), (QStringList{spaced, first}));
    }
};

QTEST_MAIN(tst_FileCommands)
#include "tst_filecommands.moc"
