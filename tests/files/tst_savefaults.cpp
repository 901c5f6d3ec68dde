/*
 * Checks that a save the system refuses leaves the file on disk, the open document and its changed
 * flag as they were, and shows one exclamation message with the system's error text. It also
 * checks that, when root acts as nobody, reading and writing follow the file's permissions. Most
 * faults are tried in this process. The size limit is tried in a child: main sees the extra
 * argument, runChild saves under the limit and prints a JSON report on standard output, and
 * runChildSave parses it. Both paths fill one outcome object, built by report, so the same checks
 * apply to every row.
 */
#include "immutable.h"
#include "testeditor.h"

#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "files/documentfiles.h"
#include "files/filecommands.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMdiArea>
#include <QProcess>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

// Saving and opening where the system says no. As root a file's permissions
// stop nothing, so the unreadable file is opened as nobody; a file size
// limit needs a process of its own, so the test starts itself again with the
// argument below and reads back what the program did.

namespace {

const char saveUnderSizeLimit[] = "--save-under-file-size-limit";

// The bytes written before each test. Every check compares the file byte for byte with them, so
// the CRLF must come back unchanged after a failed save.
const QByteArray oldText = "old text\r\n";

// Turns an errno value into the text the expected message must match, for example EPERM into the
// string strerror gives for it.
QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Icon and buttons are stored as ints so the object survives the JSON trip out of the child.
// Caption, changed flag and text are added only when a window is given.
QJsonObject report(TestEditor &t, frmNotePad *window)
{
    QJsonArray messages;
    for (const MessageRequest &shown : t.dialogs().messages()) {
        messages.append(QJsonObject{
            {"text", shown.text}, {"title", shown.title}, {"icon", int(shown.icon)}, {"buttons", int(shown.buttons)}});
    }
    QJsonObject result{{"messages", messages},
                       {"slots", t.state().documents().count()},
                       {"windows", int(t.mdi().mdiArea()->subWindowList().size())}};
    if (window) {
        result["caption"] = window->caption();
        result["changed"] = t.state().documents().state(window->slot()).changed;
        // fromLatin1 maps each byte to one character, so the caller's toLatin1 gives back exactly
        // the document's bytes.
        result["text"] = QString::fromLatin1(window->Text1->bytes());
    }
    return result;
}

// The save of a file whose text outgrows the file size limit.
int runChild(const QString &path)
{
    // Past the limit a write fails with EFBIG, as on a full disk, instead of
    // the signal ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // The soft and hard limits are both 4096 bytes, far below the 20000 bytes written, so the save
    // must pass the limit.
    const rlimit limit{4096, 4096};
    // Exit codes 2, 3 and 4 tell apart where the child stopped. runChildSave treats any nonzero
    // code as a failure and prints the child's standard error.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 2;
    int argc = 1;
    char name[] = "child";
    char *argv[] = {name, nullptr};
    // QApplication gets a one-word argument list of its own, so the flag and the path are never
    // handed to it.
    QApplication application(argc, argv);
    TestEditor t;
    frmNotePad *window = loadDocument(t.mdi(), path);
    if (!window)
        return 3;
    // The expectation puts the new bytes before the old text: 20000 'x' followed by oldText.
    window->Text1->replaceSelection(QByteArray(20000, 'x'));
    const bool saved = saveDocument(*window);
    QJsonObject outcome = report(t, window);
    outcome["saved"] = saved;
    // Opens QFile on the C stdout stream, so the report reaches the parent's
    // readAllStandardOutput.
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 4;
    out.write(QJsonDocument(outcome).toJson());
    return 0;
}

// Starts this test again to save path under the file size limit; fails the
// test unless it ends well, else gives its report.
QJsonObject runChildSave(const QString &path)
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QLatin1String(saveUnderSizeLimit), path});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the child build its windows without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.start();
    // The timeout is in milliseconds: 60000 is the 60 s the warning names.
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        qWarning("the child process did not end within 60 s");
        // An empty object makes the caller's QVERIFY(!outcome.isEmpty()) fail the row.
        return {};
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        qWarning("the child process failed (exit code %d): %s", child.exitCode(),
                 child.readAllStandardError().constData());
        return {};
    }
    // Output that is not a JSON object also yields an empty object, so it fails the same way.
    return QJsonDocument::fromJson(child.readAllStandardOutput()).object();
}

// When the test runs as root: acts as nobody (uid and gid 65534) for as
// long as it lives, so that permissions count.
class AsNobody {
public:
    // The group is changed before the user: once the effective uid is no longer 0, setegid back to
    // or away from root would be refused. The destructor restores in the reverse order for the
    // same reason.
    AsNobody()
        : m_root(::geteuid() == 0)
    {
        if (m_root)
            m_ok = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
    }
    ~AsNobody()
    {
        if (m_root) {
            (void)::seteuid(0);
            (void)::setegid(0);
        }
    }
    // Not being root counts as success, since there is nothing to drop.
    bool ok() const { return !m_root || m_ok; }

private:
    bool m_root;
    bool m_ok = false;
};

QStringList filesIn(const QString &folder)
{
    // Hidden and System are included so that any extra file a failed save leaves beside the
    // document is counted.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

void verifyProblemShown(const QJsonObject &message, const QString &text)
{
    QCOMPARE(message["text"].toString(), text);
    QCOMPARE(message["title"].toString(), QStringLiteral("Quillon 82"));
    QCOMPARE(message["icon"].toInt(), int(MessageIcon::Exclamation));
    QCOMPARE(message["buttons"].toInt(), int(MessageButtons::Ok));
}

enum class Fault { FolderMissing, FolderImmutable, FileImmutable, FileSizeLimit };

} // namespace

class tst_SaveFaults : public QObject {
    Q_OBJECT

private slots:
    // Each fault is paired with the errno whose strerror text the message must show.
    void failedSaveKeepsFileAndDocument_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("error");
        QTest::newRow("folder does not exist") << Fault::FolderMissing << ENOENT;
        QTest::newRow("folder is immutable") << Fault::FolderImmutable << EPERM;
        QTest::newRow("file is immutable") << Fault::FileImmutable << EPERM;
        QTest::newRow("write runs out of room") << Fault::FileSizeLimit << EFBIG;
    }

    void failedSaveKeepsFileAndDocument()
    {
        QFETCH(Fault, fault);
        QFETCH(int, error);
        TestEditor t;
        const QString folder = t.path("work");
        QVERIFY(QDir().mkdir(folder));
        const QString path = folder + QStringLiteral("/demo.asm");
        writeFile(path, oldText);

        QJsonObject outcome;
        QByteArray edited;
        if (fault == Fault::FileSizeLimit) {
            outcome = runChildSave(path);
            QVERIFY(!outcome.isEmpty());
            // The child starts from a fresh load, so its document holds the inserted bytes in
            // front of the file's old text.
            edited = QByteArray(20000, 'x') + oldText;
        } else {
            frmNotePad *window = loadDocument(t.mdi(), path);
            QVERIFY(window);
            window->Text1->replaceSelection("new ");
            edited = "new " + oldText;
            const Immutable immutable(fault == Fault::FolderImmutable ? folder : path);
            if (fault == Fault::FolderMissing) {
                // The answer names a file in a folder that does not exist, so Save As must fail
                // with ENOENT rather than create the folder.
                t.dialogs().answerFileDialog(t.path("missing/new.asm"));
                outcome["saved"] = saveDocumentAs(*window);
                QVERIFY(!QFileInfo::exists(t.path("missing")));
            } else {
                if (!immutable.isSet())
                    QSKIP("chattr +i failed: it needs root and a file system with immutable files "
                          "(ext4, xfs, btrfs)");
                outcome["saved"] = saveDocument(*window);
            }
            const QJsonObject shown = report(t, window);
            // Copies the report's keys next to "saved", so both branches leave an object of the
            // same shape for the checks below.
            for (auto it = shown.begin(); it != shown.end(); ++it)
                outcome[it.key()] = it.value();
        }

        QVERIFY(!outcome["saved"].toBool());
        QCOMPARE(readFile(path), oldText);
        // Exactly one file in the folder: the failed save left no second file beside it.
        QCOMPARE(filesIn(folder), QStringList{"demo.asm"});
        // The caption still names the old path, even after a Save As to a new name failed.
        QCOMPARE(outcome["caption"].toString(), path);
        QVERIFY(outcome["changed"].toBool());
        QCOMPARE(outcome["text"].toString().toLatin1(), edited);
        const QJsonArray messages = outcome["messages"].toArray();
        QCOMPARE(messages.size(), 1);
        verifyProblemShown(messages.at(0).toObject(), systemError(error));
    }

    void fileTheUserMayNotReadOpensNothing()
    {
        TestEditor t;
        // Only the file's own permissions may stop the reader, not its folder.
        QVERIFY(QFile::setPermissions(t.folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                      | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                      | QFileDevice::ExeOther));
        // Open lists the file even when it cannot be read: nobody must be able
        // to write the recent-files store.
        const QFileDevice::Permissions everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                  | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QVERIFY(QFile::setPermissions(t.settingsFolder(), everyone));
        const QString path = t.path("secret.asm");
        writeFile(path, oldText);
        // Empty permissions: once the effective user is nobody, the open cannot read the file.
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));

        t.dialogs().answerFileDialog(path);
        {
            // The scope ends before the checks, so readFile below runs with the original effective
            // ids.
            const AsNobody nobody;
            QVERIFY2(nobody.ok(), "cannot act as nobody");
            openWithDialog(t.mdi());
        }

        QCOMPARE(t.dialogs().messages().size(), 1);
        const MessageRequest shown = t.dialogs().messages().constFirst();
        QCOMPARE(shown.text, QStringLiteral("Can't open file: ") + path);
        QCOMPARE(shown.icon, MessageIcon::None);
        QCOMPARE(shown.buttons, MessageButtons::Ok);
        QCOMPARE(t.state().documents().count(), 1);
        QCOMPARE(t.mdi().mdiArea()->subWindowList().size(), 1);
        QCOMPARE(readFile(path), oldText);
    }

    // A file the user may write, in a folder the user may not, is saved in
    // place, as other editors save it.
    void writableFileInAFolderTheUserMayNotWrite()
    {
        if (::geteuid() != 0)
            QSKIP("needs root, to act as nobody");
        TestEditor t;
        const QFileDevice::Permissions enter = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                               | QFileDevice::ReadOther | QFileDevice::ExeOther;
        // Others may enter and read both folders. The settings folder is also writable by others,
        // so the recent-files store can still be written.
        QVERIFY(QFile::setPermissions(t.folder(), enter));
        QVERIFY(QFile::setPermissions(t.settingsFolder(), enter | QFileDevice::WriteOther));
        const QString folder = t.path("work");
        QVERIFY(QDir().mkdir(folder));
        // Nobody may not create files in the work folder, but the file itself grants WriteOther.
        // The save therefore has to write into the existing file, and filesIn then proves no other
        // file appeared.
        QVERIFY(QFile::setPermissions(folder, enter));
        const QString path = folder + QStringLiteral("/demo.asm");
        writeFile(path, oldText);
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther
                                                | QFileDevice::WriteOther));
        frmNotePad *window = loadDocument(t.mdi(), path);
        QVERIFY(window);
        window->Text1->replaceSelection("new ");

        bool saved = false;
        {
            const AsNobody nobody;
            QVERIFY2(nobody.ok(), "cannot act as nobody");
            saved = saveDocument(*window);
        }

        QVERIFY(saved);
        QCOMPARE(readFile(path), "new " + oldText);
        QCOMPARE(filesIn(folder), QStringList{"demo.asm"});
        QVERIFY(t.dialogs().messages().isEmpty());
        // A successful save clears the document's changed flag.
        QVERIFY(!t.state().documents().state(window->slot()).changed);
    }
};

int main(int argc, char *argv[])
{
    // The child is chosen before QApplication and QTest see the arguments, so they never parse the
    // child's flag.
    if (argc == 3 && qstrcmp(argv[1], saveUnderSizeLimit) == 0)
        return runChild(QString::fromLocal8Bit(argv[2]));
    QApplication application(argc, argv);
    tst_SaveFaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_savefaults.moc"
