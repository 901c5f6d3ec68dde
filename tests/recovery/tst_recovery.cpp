/*
 * Tests crash recovery end to end: each test points XDG_STATE_HOME at a fresh temporary folder,
 * starts one or more TestEditor instances with a short write delay, and then either types into
 * documents so the recovery keeper writes its files, or plants files as a dead editor would have
 * left them and calls offerRecovery. Answers to message and file dialogs are set on the editor's
 * dialogs before the call that asks, and the recorded requests are checked afterwards.
 * waitForWrites is called before a file is decoded or its absence is checked, so no write is still
 * pending. The checks cover file contents and mode, which files are removed, taken over or kept,
 * and which windows open with what text.
 */
#include "app/documentstatusbar.h"
#include "app/frmmdi.h"
#include "documents/frmnotepad.h"
#include "documents/newdocument.h"
#include "documents/textbox.h"
#include "files/documentfiles.h"
#include "files/filecommands.h"
#include "immutable.h"
#include "recovery/recoveryfile.h"
#include "recovery/recoverykeeper.h"
#include "testeditor.h"

#include <QDateTime>
#include <QDir>
#include <QLockFile>
#include <QMdiSubWindow>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <memory>

namespace {

// A pause in typing that the tests need not wait long for.
constexpr int TestDelay = 20;

// Matches only plain files ending in the recovery suffix and sorts them by name, so lock files and
// subfolders are never counted; a folder that does not exist yet gives an empty list.
QStringList recoveryFiles(const QString &folder)
{
    return QDir(folder).entryList({QLatin1Char('*') + RecoveryFile::suffix()}, QDir::Files, QDir::Name);
}

// Returns the object even when decoding fails, after a warning naming the file and the problem, so
// the caller's field comparisons report the mismatch.
RecoveryFile readRecoveryFile(const QString &fileName)
{
    RecoveryFile file;
    QString problem;
    if (!file.decode(readFile(fileName), &problem))
        qWarning("%s: %s", qPrintable(fileName), qPrintable(problem));
    return file;
}

// One planted recovery file, brace-initialised in the order caption, path, text, disk; disk stays
// default-constructed unless a test passes one, and changedFileIsLeftAlone uses that default to
// mean no disk state was recorded.
struct Fixture {
    QString caption;
    QString path;
    QByteArray text;
    DiskState disk = {};
};

// The question's first line, as asked for count documents.
QString questionFor(int count)
{
    // These texts are compared exactly against the editor's question; the count replaces %1 only
    // in the plural form, so questionFor(3) ends in "Recover 3 unsaved documents?".
    return count == 1 ? QStringLiteral("Quillon 82 was not closed properly. Recover 1 unsaved document?")
                      : QStringLiteral("Quillon 82 was not closed properly. Recover %1 unsaved documents?").arg(count);
}

} // namespace

// QTest runs each private slot as a test; a slot ending in _data supplies the rows for the slot of
// the same name without the suffix.
class tst_Recovery : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function, and before each data row of a data-driven one.
    void init();

    void keepsTextAfterPause_data();
    void keepsTextAfterPause();
    void keepsFilePathAwayFromFile();
    void removesFile_data();
    void removesFile();
    void asksAndRecovers_data();
    void asksAndRecovers();
    void noRemovesFiles();
    void leavesLiveEditorsFiles();
    void reportsDamagedFile_data();
    void reportsDamagedFile();
    void unwritableFolderSaidOnce();
    void changedFileIsLeftAlone_data();
    void changedFileIsLeftAlone();
    void readsOnlyRegularFiles_data();
    void readsOnlyRegularFiles();
    void unreadableFileCanBeForgotten();
    void cancelKeepsFilesForNextStart();
    void commandLineFileOpensOnce();
    void deadEditorsLocksRemoved();

private:
    // Every editor in these tests is started through here, so its recovery writes follow a short
    // pause.
    std::unique_ptr<TestEditor> startEditor();
    // Only builds the path; the folder exists once an editor or writeDeadEditorsFile has created
    // it.
    QString recoveryFolder() const { return m_state->filePath(QStringLiteral("quillon82/recovery")); }
    // A recovery file as a dead editor left it.
    QString writeDeadEditorsFile(const QString &editor, int serial, const Fixture &fixture);

    // Owns the state folder; replacing or destroying it deletes the folder with everything the
    // editors left in it.
    std::unique_ptr<QTemporaryDir> m_state;
};

void tst_Recovery::init()
{
    // Assigning a new directory destroys the previous one, so each run starts with an empty state
    // folder.
    m_state = std::make_unique<QTemporaryDir>();
    // Must be set before any editor starts, because the editors place their recovery folder under
    // this variable.
    qputenv("XDG_STATE_HOME", m_state->path().toLocal8Bit());
}

std::unique_ptr<TestEditor> tst_Recovery::startEditor()
{
    auto editor = std::make_unique<TestEditor>();
    // Without this the tests would wait for the keeper's normal pause after each edit before a
    // file appears.
    editor->mdi().recovery().setDelay(TestDelay);
    return editor;
}

QString tst_Recovery::writeDeadEditorsFile(const QString &editor, int serial, const Fixture &fixture)
{
    RecoveryFile file;
    file.editor = editor;
    file.caption = fixture.caption;
    file.path = fixture.path;
    file.text = fixture.text;
    file.disk = fixture.disk;
    // A planted file may be the first thing in the state folder, before any editor has created the
    // recovery folder.
    QDir().mkpath(recoveryFolder());
    // The first arg fills %1 and %2, the next two fill %3 and %4; editor "999999_dead" with serial
    // 1 gives the folder, "/999999_dead-1" and then the suffix, the same layout the editor's own
    // files use.
    const QString fileName =
        QStringLiteral("%1/%2-%3%4").arg(recoveryFolder(), editor).arg(serial).arg(RecoveryFile::suffix());
    writeFile(fileName, file.encode());
    return fileName;
}

void tst_Recovery::keepsTextAfterPause_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("plain") << QByteArray("\tld a,1\r\n");
    // The length is given because a string literal would end at the NUL, keeping only "a".
    QTest::newRow("NUL") << QByteArray("a\0b", 3);
    // Mixed line endings must come back byte for byte, with nothing converted.
    QTest::newRow("CR LF and lone CR") << QByteArray("one\r\ntwo\rthree\n");
    // Text that looks like a file header checks that the text is stored so it cannot be mistaken
    // for header fields.
    QTest::newRow("recovery header inside") << QByteArray("Quillon 82 recovery file 1\n\nlength 3\n");
}

void tst_Recovery::keepsTextAfterPause()
{
    QFETCH(QByteArray, text);
    auto editor = startEditor();
    frmNotePad *document = editor->activeDocument();
    // The name is known before anything is typed; the file itself only appears after the pause.
    const QString fileName = editor->mdi().recovery().fileOf(document);
    document->Text1->replaceSelection(text);
    // Polls for up to five seconds for the delayed write.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(fileName), 5000);
    // The file may exist while a write is still under way; waiting first means the whole file is
    // decoded.
    editor->mdi().recovery().waitForWrites();

    const RecoveryFile kept = readRecoveryFile(fileName);
    QCOMPARE(kept.text, text);
    QCOMPARE(kept.caption, QStringLiteral("Untitled"));
    QCOMPARE(kept.path, QString());
    QCOMPARE(kept.editor, editor->mdi().recovery().editorId());
    // The permission bits are read with stat so that the octal 0600 check (owner read and write
    // only) is made on the raw mode.
    struct stat status = {};
    QCOMPARE(::stat(QFile::encodeName(fileName).constData(), &status), 0);
    QCOMPARE(status.st_mode & 0777, mode_t(0600));
    QCOMPARE(QFileInfo(fileName).absolutePath(), recoveryFolder());

    // More typing replaces the file's text with what the box now holds.
    document->Text1->replaceSelection("x");
    // The macro re-reads and decodes the file until the text matches or five seconds pass.
    QTRY_COMPARE_WITH_TIMEOUT(readRecoveryFile(fileName).text, text + 'x', 5000);
}

// Keeping an opened file records its path and caption, yet touches neither the file nor its
// folder.
void tst_Recovery::keepsFilePathAwayFromFile()
{
    auto editor = startEditor();
    const QString path = editor->path(QStringLiteral("prog.asm"));
    writeFile(path, "old\r\n");
    frmNotePad *document = loadDocument(editor->mdi(), path);
    QVERIFY(document);
    // Hidden entries are listed too, so a hidden temporary or backup file beside the document
    // would change the list.
    const QStringList before = QDir(editor->folder()).entryList(QDir::AllEntries | QDir::Hidden);
    document->Text1->replaceSelection("new ");
    const QString fileName = editor->mdi().recovery().fileOf(document);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(fileName), 5000);
    editor->mdi().recovery().waitForWrites();

    const RecoveryFile kept = readRecoveryFile(fileName);
    QCOMPARE(kept.path, path);
    QCOMPARE(kept.caption, path);
    // The typed bytes land before the loaded text, giving "new old\r\n", while the file on disk
    // still holds "old\r\n".
    QCOMPARE(kept.text, QByteArray("new old\r\n"));
    QCOMPARE(readFile(path), QByteArray("old\r\n"));
    QCOMPARE(QDir(editor->folder()).entryList(QDir::AllEntries | QDir::Hidden), before);
}

void tst_Recovery::removesFile_data()
{
    // Each row is one way a document stops needing its recovery file; all must leave the recovery
    // folder without it.
    QTest::addColumn<QString>("how");
    QTest::newRow("saved") << QStringLiteral("save");
    QTest::newRow("closed, Yes at the prompt") << QStringLiteral("yes");
    QTest::newRow("closed, No at the prompt") << QStringLiteral("no");
    QTest::newRow("closed after saving (unchanged)") << QStringLiteral("unchanged");
    QTest::newRow("clean exit") << QStringLiteral("exit");
}

void tst_Recovery::removesFile()
{
    QFETCH(QString, how);
    auto editor = startEditor();
    const QString path = editor->path(QStringLiteral("prog.asm"));
    writeFile(path, "old");
    frmNotePad *document = loadDocument(editor->mdi(), path);
    QVERIFY(document);
    document->Text1->replaceSelection("typed ");
    // Exactly one file must exist before the action, so an empty list afterwards shows that it was
    // removed.
    QTRY_COMPARE_WITH_TIMEOUT(recoveryFiles(recoveryFolder()).size(), 1, 5000);

    if (how == QLatin1String("save")) {
        QVERIFY(writeDocument(*document, path));
    } else if (how == QLatin1String("yes") || how == QLatin1String("no")) {
        // The answer is set before closing because closing a changed document asks once whether to
        // save.
        editor->dialogs().answerMessage(how == QLatin1String("yes") ? MessageAnswer::Yes : MessageAnswer::No);
        document->subWindow()->close();
        QCOMPARE(editor->dialogs().messages().size(), 1);
    } else if (how == QLatin1String("unchanged")) {
        // After a save the document is unchanged, so closing must ask nothing.
        QVERIFY(writeDocument(*document, path));
        document->subWindow()->close();
        QVERIFY(editor->dialogs().messages().isEmpty());
    } else {
        // Destroying the editor is the clean exit.
        editor.reset();
    }
    // After exit the whole folder, hidden entries included and "." and ".." excluded, must be
    // empty.
    if (!editor) {
        // The editor's lock goes with it.
        QCOMPARE(QDir(recoveryFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        return;
    }
    // The keeper may still be working when the window closes; the check waits until it is done.
    editor->mdi().recovery().waitForWrites();
    QCOMPARE(recoveryFiles(recoveryFolder()), QStringList());
    // Only No at the prompt leaves the file as it was; a save or Yes wrote "typed old".
    QCOMPARE(readFile(path), how == QLatin1String("no") ? QByteArray("old") : QByteArray("typed old"));
}

void tst_Recovery::asksAndRecovers_data()
{
    QTest::addColumn<QList<Fixture>>("fixtures");
    // No file exists under this folder, and the fixtures record no disk state, so these documents
    // come back under their own paths, as the last row of changedFileIsLeftAlone also expects.
    const QString path = QStringLiteral("/nonexistent/quillon82-recovery/prog.asm");
    QTest::newRow("one untitled") << QList<Fixture>{{QStringLiteral("Untitled:2"), QString(), "ld a,1"}};
    // The third fixture has empty text, to check that an empty document is recovered and saved as
    // zero bytes.
    QTest::newRow("three") << QList<Fixture>{{QStringLiteral("Untitled:1"), QString(), QByteArray("x\0y", 3)},
                                             {path, path, "one\r\ntwo\rthree\n"},
                                             {path + QStringLiteral("2"), path + QStringLiteral("2"), ""}};
}

void tst_Recovery::asksAndRecovers()
{
    QFETCH(QList<Fixture>, fixtures);
    QStringList deadFiles;
    // Serials start at 1 and give the files the same order as the fixtures.
    for (int index = 0; index < fixtures.size(); ++index)
        deadFiles << writeDeadEditorsFile(QStringLiteral("999999_dead"), index + 1, fixtures.at(index));
    auto editor = startEditor();
    // The answer must be set before offerRecovery, which asks its question synchronously.
    editor->dialogs().answerMessage(MessageAnswer::Yes);
    editor->mdi().recovery().offerRecovery();

    QCOMPARE(editor->dialogs().messages().size(), 1);
    const MessageRequest &question = editor->dialogs().messages().constFirst();
    // The question's first line is followed by a blank line and a sentence on what No and Cancel
    // do.
    QCOMPARE(question.text,
             questionFor(int(fixtures.size())) + "\n\nNo throws them away; Cancel keeps them for the next start.");
    QCOMPARE(question.title, QStringLiteral("Quillon 82"));
    QCOMPARE(question.buttons, MessageButtons::YesNoCancel);
    QVERIFY(question.defaultAnswer.has_value());
    // Yes is the default, so Enter recovers.
    QCOMPARE(*question.defaultAnswer, MessageAnswer::Yes);

    // The first, empty document of the start and the recovered ones after it.
    const QList<frmNotePad *> windows = editor->state().documents().openWindows();
    QCOMPARE(windows.size(), 1 + fixtures.size());
    for (int index = 0; index < fixtures.size(); ++index) {
        frmNotePad *window = windows.at(index + 1);
        QCOMPARE(window->caption(), fixtures.at(index).caption);
        QCOMPARE(window->isUntitled(), fixtures.at(index).path.isEmpty());
        QCOMPARE(window->Text1->bytes(), fixtures.at(index).text);
        // Recovered documents count as changed, so closing them asks whether to save and the
        // keeper writes them again.
        QVERIFY(editor->state().documents().state(window->slot()).changed);
        // Taken over: the new editor's own file replaces the dead one's.
        const QString own = editor->mdi().recovery().fileOf(window);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(own), 5000);
    }
    editor->mdi().recovery().waitForWrites();
    // Once taken over, the dead editor's files are gone and will not be offered again.
    for (const QString &dead : deadFiles)
        QVERIFY2(!QFileInfo::exists(dead), qPrintable(dead));

    // Save writes the recovered bytes where the document came from.
    frmNotePad *last = windows.constLast();
    // Only the "three" row ends with a titled document; its empty text checks that saving writes
    // exactly the recovered bytes, here zero of them.
    if (!last->isUntitled()) {
        const QString target = editor->path(QStringLiteral("saved.asm"));
        QVERIFY(writeDocument(*last, target));
        QCOMPARE(readFile(target), fixtures.constLast().text);
    }
}

void tst_Recovery::noRemovesFiles()
{
    const QString dead = writeDeadEditorsFile(QStringLiteral("999999_dead"), 1,
                                              {QStringLiteral("Untitled:1"), QString(), "text"});
    auto editor = startEditor();
    // No discards: the dead file is deleted and only the start document stays open.
    editor->dialogs().answerMessage(MessageAnswer::No);
    editor->mdi().recovery().offerRecovery();
    QCOMPARE(editor->dialogs().messages().size(), 1);
    QVERIFY(!QFileInfo::exists(dead));
    QCOMPARE(editor->state().documents().openWindows().size(), 1);

    // Asked once: nothing is left to offer.
    editor->mdi().recovery().offerRecovery();
    QCOMPARE(editor->dialogs().messages().size(), 1);
}

// A running editor's files are never offered to another editor; only files of editors that are not
// running are.
void tst_Recovery::leavesLiveEditorsFiles()
{
    auto first = startEditor();
    frmNotePad *document = first->activeDocument();
    document->Text1->replaceSelection("first's");
    const QString firstsFile = first->mdi().recovery().fileOf(document);
    // The first editor's file must exist before the second starts, so it is there to be passed
    // over.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(firstsFile), 5000);
    const QString dead = writeDeadEditorsFile(QStringLiteral("999999_dead"), 1,
                                              {QStringLiteral("Untitled:1"), QString(), "dead's"});

    auto second = startEditor();
    second->dialogs().answerMessage(MessageAnswer::Yes);
    second->mdi().recovery().offerRecovery();
    QCOMPARE(second->dialogs().messages().size(), 1);
    QVERIFY(second->dialogs().messages().constFirst().text.startsWith(questionFor(1)));
    const QList<frmNotePad *> windows = second->state().documents().openWindows();
    QCOMPARE(windows.size(), 2);
    // The second editor recovers only the dead editor's text.
    QCOMPARE(windows.constLast()->Text1->bytes(), QByteArray("dead's"));
    first->mdi().recovery().waitForWrites();
    // The second editor left the first one's file untouched.
    QCOMPARE(readRecoveryFile(firstsFile).text, QByteArray("first's"));

    // A third editor finds nothing of either running editor's to offer.
    auto third = startEditor();
    third->mdi().recovery().offerRecovery();
    QVERIFY(third->dialogs().messages().isEmpty());
}

void tst_Recovery::reportsDamagedFile_data()
{
    QTest::addColumn<int>("cut");            // bytes cut from the end
    QTest::addColumn<int>("flipAt");         // a byte changed from the end (0: none)
    QTest::addColumn<QByteArray>("raw");     // the file's contents instead, when given
    QTest::addColumn<QByteArray>("offered"); // the text offered back; null: none
    // Two bytes cut from the end leave "damaged te"; the text sits at the end of the encoded file.
    QTest::newRow("cut short") << 2 << 0 << QByteArray() << QByteArray("damaged te");
    // Changing the second byte from the end turns the text's "x" into "X".
    QTest::newRow("a byte of the text altered") << 0 << 2 << QByteArray() << QByteArray("damaged teXt");
    // "length" is a marker, not contents: the recorded length 12 is raised to 13, yet the full
    // text still comes back.
    QTest::newRow("the length altered") << 0 << 0 << QByteArray("length") << QByteArray("damaged text");
    QTest::newRow("not a recovery file") << 0 << 0 << QByteArray("hello\n") << QByteArray();
    // QByteArray("") is empty but not null, so this row writes an empty file, while a null raw
    // leaves the damaged contents in place.
    QTest::newRow("empty") << 0 << 0 << QByteArray("") << QByteArray();
}

// One wrong byte loses nothing else: the text comes back as a new document
// said to be perhaps damaged; what has no text is named, and can be removed.
void tst_Recovery::reportsDamagedFile()
{
    QFETCH(int, cut);
    QFETCH(int, flipAt);
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, offered);
    const QString damaged = writeDeadEditorsFile(QStringLiteral("999999_dead"), 1,
                                                 {QStringLiteral("Untitled:1"), QString(), "damaged text"});
    // The file is first written whole so that the damage is applied to its real encoding.
    QByteArray contents = readFile(damaged);
    contents.chop(cut);
    if (flipAt > 0)
        contents[contents.size() - flipAt] = 'X';
    if (raw == "length")
        contents.replace("length 12", "length 13");
    else if (!raw.isNull())
        contents = raw;
    writeFile(damaged, contents);
    // A good file beside the damaged one shows that one bad file does not stop the others being
    // offered.
    const QString good = writeDeadEditorsFile(QStringLiteral("999999_dead"), 2,
                                              {QStringLiteral("Untitled:2"), QString(), "good text"});

    auto editor = startEditor();
    // For an unreadable file two questions come: the report (No keeps the file), then the recovery
    // question; the answers are given in that order.
    if (offered.isNull())
        editor->dialogs().answerMessage(MessageAnswer::No); // keep it
    editor->dialogs().answerMessage(MessageAnswer::Yes);
    editor->mdi().recovery().offerRecovery();
    const QList<MessageRequest> &messages = editor->dialogs().messages();
    const QList<frmNotePad *> windows = editor->state().documents().openWindows();
    if (offered.isNull()) {
        // The report comes first, names only the damaged file, warns, and defaults to No so Enter
        // keeps the file.
        QCOMPARE(messages.size(), 2);
        const MessageRequest &report = messages.constFirst();
        QVERIFY2(report.text.contains(damaged), qPrintable(report.text));
        QVERIFY(!report.text.contains(good));
        QCOMPARE(report.icon, MessageIcon::Exclamation);
        QCOMPARE(report.buttons, MessageButtons::YesNo);
        QCOMPARE(*report.defaultAnswer, MessageAnswer::No);
        QVERIFY(messages.constLast().text.startsWith(questionFor(1)));
        QCOMPARE(windows.size(), 2);
        QCOMPARE(windows.constLast()->Text1->bytes(), QByteArray("good text"));
        editor->mdi().recovery().waitForWrites();
        // Answering No leaves the damaged bytes as they were.
        QCOMPARE(readFile(damaged), contents);
        return;
    }
    QCOMPARE(messages.size(), 1);
    const QString &question = messages.constFirst().text;
    // A damaged file that still yields text is counted in the question, which names it as perhaps
    // damaged, so two documents are offered.
    QVERIFY2(question.startsWith(questionFor(2)), qPrintable(question));
    QVERIFY2(question.contains(QStringLiteral("may be damaged")) && question.contains(damaged), qPrintable(question));
    QVERIFY(!question.contains(good));
    QCOMPARE(windows.size(), 3);
    // Windows follow the files' serial order, so the damaged file's text is at index 1 after the
    // start document.
    frmNotePad *recovered = windows.at(1);
    QCOMPARE(recovered->Text1->bytes(), offered);
    // A perhaps damaged text always comes back untitled, with a caption naming where it came from.
    QVERIFY(recovered->isUntitled());
    QVERIFY2(recovered->caption().endsWith(QStringLiteral("(recovered from Untitled:1, may be damaged)")),
             qPrintable(recovered->caption()));
    QVERIFY(editor->state().documents().state(recovered->slot()).changed);
    QCOMPARE(windows.at(2)->Text1->bytes(), QByteArray("good text"));
    // Taken over like the rest: it is not offered again.
    editor->mdi().recovery().waitForWrites();
    QVERIFY(!QFileInfo::exists(damaged));
    // The new editor's own file now holds the recovered, possibly shortened, text.
    QCOMPARE(readRecoveryFile(editor->mdi().recovery().fileOf(recovered)).text, offered);
}

void tst_Recovery::unwritableFolderSaidOnce()
{
    // Making a folder immutable needs root, so other users skip the test.
    if (::geteuid() != 0)
        QSKIP("An immutable folder needs root (chattr +i).");
    auto editor = startEditor();
    // isSet reports whether the flag took; it fails on file systems without immutable files.
    Immutable immutable(recoveryFolder());
    if (!immutable.isSet())
        QSKIP("chattr +i failed: the file system has no immutable files.");
    int messages = 0;
    // Counts only status messages that mention recovery, to show the failure is said once and not
    // at every pause.
    connect(&editor->mdi().statusLine(), &QStatusBar::messageChanged, this, [&messages](const QString &text) {
        if (text.contains(QLatin1String("recovery")))
            ++messages;
    });

    // written carries a success flag as its first argument; each failed attempt emits it with
    // false.
    QSignalSpy writes(&editor->mdi().recovery(), &RecoveryKeeper::written);
    frmNotePad *document = editor->activeDocument();
    int pauses = 0;
    for (const char *typed : {"one ", "two ", "three"}) {
        document->Text1->replaceSelection(typed);
        // Each pause tries again, and fails again.
        ++pauses;
        // Each pause must bring exactly one more attempt, so the count follows the number of
        // edits.
        QTRY_COMPARE_WITH_TIMEOUT(writes.count(), pauses, 5000);
        QCOMPARE(writes.constLast().constFirst().toBool(), false);
    }
    // Three failures, one status message and no dialog: the user is told once without being
    // interrupted.
    QCOMPARE(messages, 1);
    QVERIFY(editor->dialogs().messages().isEmpty());
    QCOMPARE(document->Text1->bytes(), QByteArray("one two three"));
    QVERIFY(editor->state().documents().state(document->slot()).changed);
    // Nothing could be written, yet the typed text stays in the document and the document stays
    // changed.
    QCOMPARE(recoveryFiles(recoveryFolder()), QStringList());
}

void tst_Recovery::changedFileIsLeftAlone_data()
{
    // A null onDisk means the file is removed before the new start.
    QTest::addColumn<QByteArray>("onDisk"); // the file's bytes at the new start; null: removed
    QTest::addColumn<bool>("knownState");   // the recovery file says what the file held
    QTest::addColumn<bool>("apart");        // the text comes back as a new document
    QTest::newRow("file as it was") << QByteArray("old\n") << true << false;
    // Same bytes with a newer time stamp are not apart, so the contents decide, not the time.
    QTest::newRow("file only touched") << QByteArray("old\n") << true << false;
    QTest::newRow("changed, same size") << QByteArray("new\n") << true << true;
    QTest::newRow("changed, longer") << QByteArray("newer text\n") << true << true;
    QTest::newRow("removed") << QByteArray() << true << true;
    // With no recorded disk state, an existing file cannot be shown to match, so the text comes
    // back apart; with no file there it keeps the path.
    QTest::newRow("older editor's file, file there") << QByteArray("old\n") << false << true;
    QTest::newRow("older editor's file, no file") << QByteArray() << false << false;
}

// A file changed on disk after the editor died keeps its newer text: the
// recovered text comes back as a document of its own, and Save asks for a name.
void tst_Recovery::changedFileIsLeftAlone()
{
    QFETCH(QByteArray, onDisk);
    QFETCH(bool, knownState);
    QFETCH(bool, apart);
    QTemporaryDir work;
    const QString path = work.filePath(QStringLiteral("notes.asm"));
    writeFile(path, "old\n");
    // Records what the file held when the text was read, for the planted recovery file.
    const DiskState then = DiskState::of(path, "old\n");
    QVERIFY(then.isKnown());
    if (onDisk.isNull()) {
        QVERIFY(QFile::remove(path));
    } else if (QByteArray(QTest::currentDataTag()) != "file as it was") {
        writeFile(path, onDisk);
        QFile touched(path);
        QVERIFY(touched.open(QIODevice::ReadWrite));
        QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    }
    const QString dead = writeDeadEditorsFile(QStringLiteral("999999_dead"), 1,
                                              {path, path, "typed old\n", knownState ? then : DiskState{}});

    auto editor = startEditor();
    editor->dialogs().answerMessage(MessageAnswer::Yes);
    editor->mdi().recovery().offerRecovery();
    frmNotePad *recovered = editor->activeDocument();
    QCOMPARE(recovered->Text1->bytes(), QByteArray("typed old\n"));
    QVERIFY(editor->state().documents().state(recovered->slot()).changed);
    QCOMPARE(recovered->isUntitled(), apart);
    // Apart, the recovered text becomes an untitled document whose caption names the original
    // path.
    if (apart)
        QCOMPARE(recovered->caption(), QStringLiteral("Untitled:2 (recovered from %1)").arg(path));
    else
        QCOMPARE(recovered->caption(), path);

    // Save: over the file only when it held what the text was read from.
    editor->dialogs().answerFileDialog(std::nullopt);
    // Only a document kept under its path saves without a dialog; apart, one dialog is shown and
    // nothing is written, so the file keeps onDisk.
    const bool saved = saveDocument(*recovered);
    QCOMPARE(saved, !apart);
    QCOMPARE(editor->dialogs().fileDialogs().size(), apart ? 1 : 0);
    if (apart)
        QCOMPARE(readFile(path), onDisk);
    else
        QCOMPARE(readFile(path), QByteArray("typed old\n"));
    editor->mdi().recovery().waitForWrites();
    QVERIFY(!QFileInfo::exists(dead));

    // Kept again, the new recovery file says what the file held when the text last matched it.
    recovered->Text1->replaceSelection("more ");
    const QString own = editor->mdi().recovery().fileOf(recovered);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(own), 5000);
    editor->mdi().recovery().waitForWrites();
    const RecoveryFile kept = readRecoveryFile(own);
    // Apart, the new file has no path and no disk state; otherwise the disk state is that of the
    // saved "typed old\n", 10 bytes, not of the newer typed text.
    if (apart) {
        QVERIFY(kept.path.isEmpty());
        QVERIFY(!kept.disk.isKnown());
    } else {
        QCOMPARE(kept.path, path);
        QCOMPARE(kept.disk.sha256, DiskState::hashOf("typed old\n"));
        QCOMPARE(kept.disk.size, 10);
    }
}

void tst_Recovery::readsOnlyRegularFiles_data()
{
    // Each row plants something named like a recovery file that must be reported without being
    // read or followed.
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to /dev/zero") << QStringLiteral("zero");
    QTest::newRow("link to a good recovery file") << QStringLiteral("link");
    QTest::newRow("FIFO") << QStringLiteral("fifo");
    QTest::newRow("larger than any document") << QStringLiteral("large");
}

// What is named like a recovery file but is no regular file of a sane size
// is named as unreadable at once: never read without end, never followed.
void tst_Recovery::readsOnlyRegularFiles()
{
    QFETCH(QString, kind);
    QDir().mkpath(recoveryFolder());
    const QString target = writeDeadEditorsFile(QStringLiteral("888888_other"), 1,
                                                {QStringLiteral("Untitled:1"), QString(), "elsewhere"});
    // The good file is moved out of the recovery folder so that it is reached only through the
    // link.
    const QString moved = m_state->filePath(QStringLiteral("elsewhere.txt"));
    QVERIFY(QFile::rename(target, moved));
    // Named as the dead editor's first file, so it is found by the scan like any recovery file.
    const QString odd = recoveryFolder() + QStringLiteral("/999999_dead-1") + RecoveryFile::suffix();
    if (kind == QLatin1String("zero"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), odd));
    else if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(moved, odd));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(odd).constData(), 0600), 0);
    else {
        QFile large(odd);
        QVERIFY(large.open(QIODevice::WriteOnly));
        // The size is one byte over the largest file accepted; the file is sparse, so no data is
        // written.
        QVERIFY(large.resize(RecoveryFile::largestFile() + 1)); // sparse: nothing written
    }
    const QString good = writeDeadEditorsFile(QStringLiteral("999999_dead"), 2,
                                              {QStringLiteral("Untitled:2"), QString(), "good text"});

    auto editor = startEditor();
    // The first Yes answers the report and removes the odd entry; the second answers the recovery
    // question.
    editor->dialogs().answerMessage(MessageAnswer::Yes); // remove it
    editor->dialogs().answerMessage(MessageAnswer::Yes);
    editor->mdi().recovery().offerRecovery();
    const QList<MessageRequest> &messages = editor->dialogs().messages();
    QCOMPARE(messages.size(), 2);
    QVERIFY2(messages.constFirst().text.contains(odd), qPrintable(messages.constFirst().text));
    QVERIFY(messages.constLast().text.startsWith(questionFor(1)));
    QCOMPARE(editor->state().documents().openWindows().constLast()->Text1->bytes(), QByteArray("good text"));
    // Removing a link leaves what it pointed at.
    QVERIFY(!QFileInfo(odd).exists() && !QFileInfo(odd).isSymLink());
    // Only the link was removed; what it pointed at is left in place.
    QVERIFY(QFileInfo::exists(moved));
    QVERIFY(QFileInfo::exists(QStringLiteral("/dev/zero")));
}

void tst_Recovery::unreadableFileCanBeForgotten()
{
    QDir().mkpath(recoveryFolder());
    const QString odd = recoveryFolder() + QStringLiteral("/999999_dead-1") + RecoveryFile::suffix();
    // Text that does not decode, so starting an editor brings only the report and no recovery
    // question.
    writeFile(odd, "not mine\n");
    {
        auto editor = startEditor();
        // No keeps the file; the editor is destroyed at the end of this block.
        editor->dialogs().answerMessage(MessageAnswer::No);
        editor->mdi().recovery().offerRecovery();
        QCOMPARE(editor->dialogs().messages().size(), 1);
        QVERIFY(QFileInfo::exists(odd));
    }
    // Kept: named again at the next start, until the user removes it.
    auto editor = startEditor();
    // Yes at the next start's report removes the file, and a further start finds nothing to
    // report.
    editor->dialogs().answerMessage(MessageAnswer::Yes);
    editor->mdi().recovery().offerRecovery();
    QCOMPARE(editor->dialogs().messages().size(), 1);
    QVERIFY(editor->dialogs().messages().constFirst().text.contains(odd));
    QVERIFY(!QFileInfo::exists(odd));
    auto next = startEditor();
    next->mdi().recovery().offerRecovery();
    QVERIFY(next->dialogs().messages().isEmpty());
}

// Escape or the close box on the question answers Cancel: nothing opens, and
// every file is offered again at the next start.
void tst_Recovery::cancelKeepsFilesForNextStart()
{
    const QString dead = writeDeadEditorsFile(QStringLiteral("999999_dead"), 1,
                                              {QStringLiteral("Untitled:1"), QString(), "kept text"});
    {
        auto editor = startEditor();
        // Cancel opens nothing and removes nothing.
        editor->dialogs().answerMessage(MessageAnswer::Cancel);
        editor->mdi().recovery().offerRecovery();
        QCOMPARE(editor->dialogs().messages().size(), 1);
        QCOMPARE(editor->state().documents().openWindows().size(), 1);
        QVERIFY(QFileInfo::exists(dead));
        // Held by this editor while it runs: another one starting now does not offer it.
        auto beside = startEditor();
        beside->mdi().recovery().offerRecovery();
        QVERIFY(beside->dialogs().messages().isEmpty());
    }
    // Once the cancelling editor has gone, the file is offered again and recovered.
    auto editor = startEditor();
    editor->dialogs().answerMessage(MessageAnswer::Yes);
    editor->mdi().recovery().offerRecovery();
    QCOMPARE(editor->dialogs().messages().size(), 1);
    QCOMPARE(editor->state().documents().openWindows().constLast()->Text1->bytes(), QByteArray("kept text"));
}

// A recovered file named on the command line too has one window.
void tst_Recovery::commandLineFileOpensOnce()
{
    QTemporaryDir work;
    const QString path = work.filePath(QStringLiteral("notes.asm"));
    writeFile(path, "old\n");
    // The recorded disk state matches the file, so the text comes back under its path.
    writeDeadEditorsFile(QStringLiteral("999999_dead"), 1, {path, path, "typed old\n", DiskState::of(path, "old\n")});
    auto editor = startEditor();
    editor->dialogs().answerMessage(MessageAnswer::Yes);
    editor->mdi().recovery().offerRecovery();
    newDocument(editor->mdi());
    // Opening the path activates the recovered window and keeps its text, not the disk's "old\n".
    openFiles(editor->mdi(), {path});
    const QList<frmNotePad *> windows = editor->state().documents().openWindows();
    // Start document, recovered document, and the new document from newDocument make three
    // windows.
    QCOMPARE(windows.size(), 3);
    QCOMPARE(windows.at(1)->caption(), path);
    QCOMPARE(editor->activeDocument(), windows.at(1));
    QCOMPARE(windows.at(1)->Text1->bytes(), QByteArray("typed old\n"));
    // The recovery question is the only message; opening the path asked nothing.
    QVERIFY(editor->dialogs().messages().size() == 1);
}

// The lock of an editor that died and left no files goes at the next start;
// those of running editors stay.
void tst_Recovery::deadEditorsLocksRemoved()
{
    QDir().mkpath(recoveryFolder());
    QProcess ended;
    // Starting and waiting for a short process gives the id of a process that has already ended.
    ended.start(QStringLiteral("true"));
    QVERIFY(ended.waitForStarted(10000));
    const qint64 deadPid = ended.processId();
    QVERIFY(ended.waitForFinished(10000));
    const QString deadLock = recoveryFolder() + QStringLiteral("/777_dead.lock");
    // The lock names the ended process, this host and the application, so the ended process is the
    // only thing that makes it stale.
    writeFile(deadLock, QByteArray::number(deadPid) + "\nquillon82\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    auto running = startEditor();
    // A running editor's lock is its editor id followed by ".lock" in the recovery folder.
    const QString runningLock = recoveryFolder() + QLatin1Char('/') + running->mdi().recovery().editorId() + ".lock";
    QVERIFY(QFileInfo::exists(runningLock));

    auto editor = startEditor();
    // With no recovery files left, starting asks nothing, yet the dead lock is still cleared.
    editor->mdi().recovery().offerRecovery();
    QVERIFY(editor->dialogs().messages().isEmpty());
    QVERIFY(!QFileInfo::exists(deadLock));
    QVERIFY(QFileInfo::exists(runningLock));
}

// Creates the application object, runs every private slot with its data rows, and returns the
// failure count; the moc include is needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(tst_Recovery)
#include "tst_recovery.moc"
