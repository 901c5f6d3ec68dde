/*
 * Tests loading a file into a document window and writing it back unchanged byte for byte,
 * together with the failures that must leave no window behind. Each test builds a TestEditor with
 * its own folder and uses the file helpers to write and read that folder. Tests call loadDocument,
 * writeDocument and saveDocument directly, then check the caption, the slot's changed flag, the
 * queued message requests and the files on disk. Unix runs add checks on a save's effect on mode,
 * owner and symbolic links.
 */
#include "testeditor.h"

#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "files/documentfiles.h"
#include "files/filecommands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiArea>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Counts MDI sub windows, so a test can compare the count before and after a failed load.
int windowCount(TestEditor &t)
{
    return int(t.mdi().mdiArea()->subWindowList().size());
}

// Each value from 0 to 255 once in order, including NUL, CR and LF.
QByteArray allByteValues()
{
    QByteArray bytes;
    for (int value = 0; value < 256; ++value)
        bytes.append(char(value));
    return bytes;
}

} // namespace

// Reading files into documents and writing them back, byte for byte.
class tst_DocumentFiles : public QObject {
    Q_OBJECT

private slots:
    void readAndSaveKeepEveryByte_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("no final line end") << QByteArray("\tld a,1\r\n\tret");
        QTest::newRow("CR LF") << QByteArray("start:\r\n\tret\r\n");
        QTest::newRow("lone LF") << QByteArray("start:\n\tret\n");
        QTest::newRow("lone CR") << QByteArray("start:\r\tret\r");
        // "\n\r" is an LF followed by a lone CR and "\r\r\n" a lone CR followed by CR LF, so any
        // change to line ends shows as a byte difference.
        QTest::newRow("mixed") << QByteArray("a\r\nb\nc\rd\n\re\r\r\n");
        // The length 9 is given because the literal starts with NUL and would otherwise read as
        // empty.
        QTest::newRow("NUL bytes") << QByteArray("\0a\0\0b\r\n\0", 9);
        QTest::newRow("all 256 byte values") << allByteValues();
    }

    void readAndSaveKeepEveryByte()
    {
        QFETCH(QByteArray, bytes);
        TestEditor t;
        const QString source = t.path("source.asm");
        writeFile(source, bytes);

        frmNotePad *window = loadDocument(t.mdi(), source);
        QVERIFY(window);
        QCOMPARE(t.activeDocument(), window);
        QCOMPARE(window->Text1->bytes(), bytes);
        QCOMPARE(window->Text1->wrapMode(), QsciScintilla::WrapWord); // off only while loading
        QCOMPARE(window->caption(), source);
        QVERIFY(!t.state().documents().state(window->slot()).changed);

        // Written to another name, so that a save that wrote nothing cannot pass.
        const QString copy = t.path("copy.asm");
        // Writing to a new name also renames the document, as the caption check below shows.
        QVERIFY(writeDocument(*window, copy));
        QCOMPARE(readFile(copy), bytes);
        QCOMPARE(QFileInfo(copy).size(), qint64(bytes.size()));
        QCOMPARE(window->caption(), copy);
        QCOMPARE(readFile(source), bytes);
        QVERIFY(t.dialogs().messages().isEmpty());
        // A busy cursor set during load or write must be removed again.
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void captionIsTheFullPathInItsOwnCase()
    {
        TestEditor t;
        writeFile(t.path("Demo.Asm"), "old");
        // The start-up made the test's folder the working directory.
        frmNotePad *window = loadDocument(t.mdi(), QStringLiteral("./Demo.Asm"));
        QVERIFY(window);
        QCOMPARE(window->caption(), t.path("Demo.Asm"));

        // The build changes the working directory; Save must still find the file.
        QVERIFY(QDir::setCurrent(QDir::tempPath()));
        // The caret is at offset 0 after loading, so this puts "new " before the old text.
        window->Text1->replaceSelection("new ");
        QVERIFY(saveDocument(*window));
        QCOMPARE(readFile(t.path("Demo.Asm")), QByteArray("new old"));
        QVERIFY(!QFile::exists(QDir::temp().filePath(QStringLiteral("Demo.Asm"))));
    }

    void unreadableFileMakesNoWindow_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::addColumn<MessageIcon>("icon");
        // Every row fails in its own way; all but the last give "Can't open file" with no icon,
        // while a file that opens but fails to read gives "Can't read file", the system error and
        // an exclamation icon.
        QTest::newRow("no such file") << QStringLiteral("/nonexistent/demo.asm")
                                      << QStringLiteral("Can't open file: /nonexistent/demo.asm") << MessageIcon::None;
        QTest::newRow("a folder") << QDir::tempPath() << QStringLiteral("Can't open file: ") + QDir::tempPath()
                                  << MessageIcon::None;
        // Reading would wait for a writer for ever.
        QTest::newRow("a pipe") << QStringLiteral("%1/pipe") << QStringLiteral("Can't open file: %1/pipe")
                                << MessageIcon::None;
        QTest::newRow("a device that never ends")
            << QStringLiteral("/dev/zero") << QStringLiteral("Can't open file: /dev/zero") << MessageIcon::None;
        // Opens, but reading its first byte fails with EIO.
        QTest::newRow("opens but cannot be read")
            << QStringLiteral("/proc/self/mem") << QStringLiteral("Can't read file: /proc/self/mem\nInput/output error")
            << MessageIcon::Exclamation;
    }

    void unreadableFileMakesNoWindow()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        QFETCH(MessageIcon, icon);
        // The last row needs a file that exists but cannot be read, so it is skipped where that
        // file is missing.
        if (path.startsWith(QLatin1String("/proc/")) && !QFile::exists(path))
            QSKIP("this system has no /proc/self/mem to fail a read with");
        TestEditor t;
        // The pipe row's %1 becomes the test folder, and a named pipe is made there before the
        // load is tried.
        if (path.contains(QLatin1String("%1"))) {
            path = path.arg(t.folder());
            message = message.arg(t.folder());
#ifdef Q_OS_UNIX
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
#else
            QSKIP("pipes in the file system are a Unix thing");
#endif
        }
        // The slot and window counts are taken first, so the checks can show the failed load kept
        // neither.
        const int slotCount = t.state().documents().count();
        const int windows = windowCount(t);

        QVERIFY(!loadDocument(t.mdi(), path));
        QCOMPARE(t.dialogs().messages().size(), 1);
        const MessageRequest shown = t.dialogs().messages().constFirst();
        QCOMPARE(shown.text, message);
        QCOMPARE(shown.icon, icon);
        QCOMPARE(shown.buttons, MessageButtons::Ok);
        QCOMPARE(shown.title, QStringLiteral("Quillon 82"));
        QCOMPARE(t.state().documents().count(), slotCount);
        QCOMPARE(windowCount(t), windows);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void fullTableOpensNothing()
    {
        TestEditor t;
        writeFile(t.path("demo.asm"), "ret");
        // allocateDocument returns 0 once no slot is free, so the loop fills the whole table.
        while (t.state().documents().allocateDocument() != 0) {
        }
        const int windows = windowCount(t);
        QVERIFY(!loadDocument(t.mdi(), t.path("demo.asm")));
        QCOMPARE(windowCount(t), windows);
        QCOMPARE(t.dialogs().messages().size(), 1);
        QVERIFY(t.dialogs().messages().constFirst().text.startsWith(QLatin1String("Too many documents")));
    }

#ifdef Q_OS_UNIX
    void saveKeepsPermissionsAndOwner()
    {
        TestEditor t;
        const QString path = t.path("demo.asm");
        writeFile(path, "old");
        // The save must keep this mode instead of giving the file a fresh default one.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
        const bool root = ::geteuid() == 0;
        // Only root may give the file another owner, so the owner checks run only then.
        if (root)
            QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);

        frmNotePad *window = loadDocument(t.mdi(), path);
        QVERIFY(window);
        window->Text1->replaceSelection("new ");
        QVERIFY(saveDocument(*window));
        QCOMPARE(readFile(path), QByteArray("new old"));

        struct stat saved;
        QVERIFY(::stat(QFile::encodeName(path).constData(), &saved) == 0);
        // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type
        // bits.
        QCOMPARE(saved.st_mode & 07777, mode_t(0640));
        if (root) {
            QCOMPARE(saved.st_uid, uid_t(65534));
            QCOMPARE(saved.st_gid, gid_t(65534));
        }
    }
#endif

    void saveThroughALinkReplacesTheFileItNames()
    {
        TestEditor t;
        QVERIFY(QDir(t.folder()).mkdir(QStringLiteral("real")));
        const QString target = t.path("real/demo.asm");
        const QString link = t.path("demo.asm");
        writeFile(target, "old");
        if (!QFile::link(target, link))
            QSKIP("this file system has no symbolic links");

        frmNotePad *window = loadDocument(t.mdi(), link);
        QVERIFY(window);
        QCOMPARE(window->caption(), link);
        window->Text1->replaceSelection("new ");
        QVERIFY(saveDocument(*window));

        // After the save the link is still a link to the same target, and the new text is in the
        // target.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo(link).symLinkTarget(), target);
        QCOMPARE(readFile(target), QByteArray("new old"));
        QCOMPARE(window->caption(), link);
        // Hidden files count too, so a temporary or backup file left beside the target would fail
        // this check.
        QCOMPARE(QDir(t.path("real")).entryList(QDir::Files | QDir::Hidden), QStringList{"demo.asm"});
    }
};

QTEST_MAIN(tst_DocumentFiles)
#include "tst_documentfiles.moc"
