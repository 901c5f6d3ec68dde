#include "pack/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// The writer every file of the editor and its tools goes through, on its
// own: what it does with permissions, owners and links, and what it refuses.
// (The editor's saves through it are tested in tests/files.)

namespace {

// Counts calls of the C library's umask; tests zero it just before a write and expect it still
// zero after.
std::atomic<int> umaskCalls{0};
// While set, fchmod and fchown are refused as on a file system without
// owners or modes (FAT), with this error.
std::atomic<int> refuseModes{0};

// The first argument that makes main act as the child writer instead of running the tests.
const char writeAsChild[] = "--write";

} // namespace

// Reaches the kernel through syscall, because calling fchmod here would land in this same function
// again.
extern "C" int fchmod(int fd, mode_t mode) noexcept
{
    if (refuseModes) {
        errno = refuseModes;
        return -1;
    }
    return int(::syscall(SYS_fchmod, fd, mode));
}

// Shares the refusal switch with fchmod, so both fail together, as on FAT.
extern "C" int fchown(int fd, uid_t owner, gid_t group) noexcept
{
    if (refuseModes) {
        errno = refuseModes;
        return -1;
    }
    return int(::syscall(SYS_fchown, fd, owner, group));
}

// Every call of umask in this process lands here first: the writer must
// never change the umask, which belongs to every thread of the process.
extern "C" mode_t umask(mode_t mask) noexcept
{
    // Counted even when the call sets the mask it already had.
    ++umaskCalls;
    return mode_t(::syscall(SYS_umask, mask));
}

namespace {

// Sets the process's umask for as long as it lives.
class Umask {
public:
    // Swaps the mask in and puts the old one back on destruction; it goes through syscall, not
    // umask, so umaskCalls never moves.
    explicit Umask(mode_t mask)
        : m_old(mode_t(::syscall(SYS_umask, mask)))
    {
    }
    ~Umask() { ::syscall(SYS_umask, m_old); }
    // The mask can only be read by setting it, so this sets 0 and at once restores the mask it got
    // back.
    static mode_t current()
    {
        const mode_t mask = mode_t(::syscall(SYS_umask, 0));
        ::syscall(SYS_umask, mask);
        return mask;
    }

private:
    mode_t m_old;
};

std::string native(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// reason, when given, receives the writer's refusal text, which the tests compare with strerror
// texts.
bool write(const QString &path, const QByteArray &bytes, std::string *reason = nullptr)
{
    std::string error;
    return ti82::writeFileAtomically(native(path), reinterpret_cast<const uint8_t *>(bytes.constData()),
                                     size_t(bytes.size()), error, reason);
}

// An unreadable file reads as (unreadable), so the comparison that fails shows it.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// lstat does not follow a final link, so a link reports itself, as the S_ISLNK check needs; on
// failure the struct stays zeroed and a warning is printed.
struct stat statusOf(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        qWarning("cannot stat %s", qPrintable(path));
    return status;
}

// Lists hidden and system entries too, so any file left beside the target would spoil the
// comparisons.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// exitCode stays -1 when the child times out or does not exit normally.
struct ChildWrite {
    int exitCode = -1;
    QString error;
};

// Writes bytes to path in a process of nobody's (uid and gid 65534), for
// whom permissions count, as this test run as root.
ChildWrite writeAsNobody(const QString &path, const QByteArray &bytes)
{
    // setpriv drops to nobody with no extra groups and runs this executable again as --write PATH
    // BYTES; the bytes travel as Latin-1 text on the command line.
    QProcess child;
    child.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                            QCoreApplication::applicationFilePath(), writeAsChild, path, QString::fromLatin1(bytes)});
    ChildWrite result;
    // After 60 s the child is killed and waited for, and the result keeps exitCode -1.
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        return result;
    }
    result.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    result.error = QString::fromLocal8Bit(child.readAllStandardError()).trimmed();
    return result;
}

} // namespace

class tst_AtomicFile : public QObject {
    Q_OBJECT

private slots:
    // Each mode is 0666 with the mask's bits cleared: 022 gives 0644, 077 gives 0600, 002 gives
    // 0664 and 000 leaves 0666.
    void newFileGetsTheModeTheUmaskGives_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("mode");
        QTest::newRow("022") << 022 << 0644;
        QTest::newRow("077, restrictive") << 077 << 0600;
        QTest::newRow("002, permissive") << 002 << 0664;
        QTest::newRow("000") << 0 << 0666;
    }

    void newFileGetsTheModeTheUmaskGives()
    {
        QFETCH(int, mask);
        QFETCH(int, mode);
        QTemporaryDir folder;
        const Umask withMask{mode_t(mask)};
        // Zeroed after the mask is set, so only a call made during the write can count.
        umaskCalls = 0;
        QVERIFY(write(folder.filePath("new.82p"), "bytes"));
        QCOMPARE(umaskCalls.load(), 0);
        // The process mask must still be the one set, so the write left it as it was.
        QCOMPARE(int(Umask::current()), mask);
        QCOMPARE(int(statusOf(folder.filePath("new.82p")).st_mode & 07777), mode);
        QCOMPARE(contents(folder.filePath("new.82p")), QByteArray("bytes"));
        // Exactly one entry, the new file, with nothing left beside it.
        QCOMPARE(entries(folder.path()), QStringList{"new.82p"});
    }

    void existingFileKeepsPermissionsAndOwner_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("group may read") << 0640;
        QTest::newRow("runnable") << 0755;
        QTest::newRow("set-user-id") << 04750;
        QTest::newRow("writable by everyone") << 0666;
    }

    void existingFileKeepsPermissionsAndOwner()
    {
        QFETCH(int, mode);
        QTemporaryDir folder;
        const QString path = folder.filePath("demo.asm");
        put(path, "old");
        // As root the file is handed to 65534, so a kept owner reads 65534 rather than root;
        // without root, owners are not checked.
        const bool root = ::geteuid() == 0;
        if (root)
            QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);

        // The umask is for new files only.
        const Umask restrictive{077};
        umaskCalls = 0;
        // Under 077 a new file would be 0600, so getting back each row's mode, set-user-id bit
        // included, shows the old permissions were kept.
        QVERIFY(write(path, "new text"));
        QCOMPARE(umaskCalls.load(), 0);

        const struct stat written = statusOf(path);
        QCOMPARE(int(written.st_mode & 07777), mode);
        if (root) {
            QCOMPARE(written.st_uid, uid_t(65534));
            QCOMPARE(written.st_gid, gid_t(65534));
        }
        QCOMPARE(contents(path), QByteArray("new text"));
        QCOMPARE(entries(folder.path()), QStringList{"demo.asm"});
    }

    // Rows have link.asm name an absolute path, a relative one, real/other.asm (itself a link to
    // demo.asm), or a missing real/new.asm.
    void aLinkKeepsPointingAtTheFileItNames_data()
    {
        QTest::addColumn<QString>("linkTarget"); // what link.asm names; %1 is the test's folder
        QTest::addColumn<QString>("replaced");   // the file written, relative to that folder
        QTest::newRow("absolute") << "%1/real/demo.asm"
                                  << "real/demo.asm";
        QTest::newRow("relative") << "real/demo.asm"
                                  << "real/demo.asm";
        QTest::newRow("a link to a link") << "real/other.asm"
                                          << "real/demo.asm";
        QTest::newRow("dangling: makes the file") << "real/new.asm"
                                                  << "real/new.asm";
    }

    void aLinkKeepsPointingAtTheFileItNames()
    {
        QFETCH(QString, linkTarget);
        QFETCH(QString, replaced);
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir("real"));
        put(folder.filePath("real/demo.asm"), "old");
        QVERIFY(::chmod(QFile::encodeName(folder.filePath("real/demo.asm")).constData(), 0640) == 0);
        // real/other.asm names demo.asm beside it.
        QVERIFY(::symlink("demo.asm", QFile::encodeName(folder.filePath("real/other.asm")).constData()) == 0);
        // Only the absolute row holds %1; relative targets stand as they are, resolved from the
        // link's folder.
        const QString named = linkTarget.contains("%1") ? linkTarget.arg(folder.path()) : linkTarget;
        const QString link = folder.filePath("link.asm");
        QVERIFY(::symlink(QFile::encodeName(named).constData(), QFile::encodeName(link).constData()) == 0);

        QVERIFY(write(link, "new"));

        // The link itself must still name the same target; symLinkTarget gives it resolved, so the
        // expected value is made absolute too.
        QCOMPARE(QFileInfo(link).symLinkTarget(), QDir(folder.path()).absoluteFilePath(named));
        QCOMPARE(contents(folder.filePath(replaced)), QByteArray("new"));
        if (replaced == "real/demo.asm")
            QCOMPARE(int(statusOf(folder.filePath(replaced)).st_mode & 07777), 0640);
        // The link in the middle of the chain stays a link, not a copy.
        QVERIFY(S_ISLNK(statusOf(folder.filePath("real/other.asm")).st_mode));
        QCOMPARE(entries(folder.path()), QStringList({"link.asm", "real"}));
        QStringList real = {"demo.asm", "other.asm"};
        // new.asm sorts between demo.asm and other.asm, hence index 1.
        if (replaced == "real/new.asm")
            real.insert(1, "new.asm");
        QCOMPARE(entries(folder.filePath("real")), real);
    }

    void whatIsRefusedStaysAsItWas_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        // Expected refusal texts: the strerror text of EISDIR, ENOENT or ELOOP, and a fixed
        // sentence for a pipe.
        QTest::newRow("a folder") << "folder" << QString::fromLocal8Bit(std::strerror(EISDIR));
        QTest::newRow("a pipe") << "pipe"
                                << "It is not a plain file.";
        QTest::newRow("a missing folder") << "missing" << QString::fromLocal8Bit(std::strerror(ENOENT));
        QTest::newRow("a link round in a circle") << "circle" << QString::fromLocal8Bit(std::strerror(ELOOP));
    }

    void whatIsRefusedStaysAsItWas()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        const QString path = folder.filePath(kind == "missing" ? "missing/demo.82p" : "demo.82p");
        if (kind == "folder")
            QVERIFY(QDir(folder.path()).mkdir("demo.82p"));
        if (kind == "pipe")
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        if (kind == "circle") {
            // demo.82p and other.82p name each other, a circle of two links.
            QVERIFY(::symlink("other.82p", QFile::encodeName(path).constData()) == 0);
            QVERIFY(::symlink("demo.82p", QFile::encodeName(folder.filePath("other.82p")).constData()) == 0);
        }
        // Taken before the write, so the comparison after shows the refusal created and removed
        // nothing.
        const QStringList before = entries(folder.path());

        std::string why;
        QVERIFY(!write(path, "bytes", &why));
        QCOMPARE(QString::fromLocal8Bit(why.c_str()), reason);
        QCOMPARE(entries(folder.path()), before);
    }

    // A file system without owners or modes refuses to set them; the file
    // is saved all the same.
    void modesRefusedAsOnFat_data()
    {
        QTest::addColumn<int>("refusal");
        QTest::newRow("EPERM") << EPERM;
        QTest::newRow("ENOTSUP") << ENOTSUP;
    }

    void modesRefusedAsOnFat()
    {
        QFETCH(int, refusal);
        QTemporaryDir folder;
        const QString path = folder.filePath("demo.asm");
        put(path, "old");
        refuseModes = refusal;
        std::string why;
        const bool written = write(path, "new text", &why);
        // Reset before QVERIFY2, which returns on failure, so later tests never run with fchmod
        // and fchown refusing.
        refuseModes = 0;
        QVERIFY2(written, why.c_str());
        QCOMPARE(contents(path), QByteArray("new text"));
        QCOMPARE(entries(folder.path()), QStringList{"demo.asm"});
    }

    // In a folder the user may not write, a file the user may write there is
    // written in place; nothing else is.
    void folderTheUserMayNotWrite_data()
    {
        QTest::addColumn<QString>("file"); // writable, readonly or missing for nobody
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("cause"); // empty: written
        QTest::newRow("a file nobody may write, longer") << "writable" << QByteArray("a longer new text") << "";
        QTest::newRow("a file nobody may write, shorter") << "writable" << QByteArray("new") << "";
        QTest::newRow("a file nobody may write, empty") << "writable" << QByteArray() << "";
        QTest::newRow("a file nobody may not write") << "readonly" << QByteArray("new") << "Permission denied";
        QTest::newRow("a new file") << "missing" << QByteArray("new") << "Permission denied";
    }

    void folderTheUserMayNotWrite()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, cause);
        // Acting as nobody needs root, and setpriv must be on the PATH.
        if (::geteuid() != 0)
            QSKIP("needs root, to act as nobody");
        if (QStandardPaths::findExecutable("setpriv").isEmpty())
            QSKIP("setpriv is missing (Debian: util-linux)");
        QTemporaryDir folder;
        // nobody may enter the folder and read in it, not write.
        QVERIFY(::chmod(QFile::encodeName(folder.path()).constData(), 0755) == 0);
        const QString path = folder.filePath("demo.asm");
        const QByteArray old = "the old text";
        if (file != "missing") {
            put(path, old);
            // 0646 lets others, nobody among them, write the file; 0644 does not.
            QVERIFY(::chmod(QFile::encodeName(path).constData(), file == "writable" ? 0646 : 0644) == 0);
        }
        // The same inode after the write shows the file was written in place, not replaced by a
        // new one.
        const ino_t inode = file == "missing" ? 0 : statusOf(path).st_ino;

        const ChildWrite child = writeAsNobody(path, bytes);

        if (cause.isEmpty()) {
            QVERIFY2(child.exitCode == 0, qPrintable(child.error));
            // For the shorter and empty rows, this also shows the old text was cut off, not only
            // overwritten at its start.
            QCOMPARE(contents(path), bytes);
            QCOMPARE(statusOf(path).st_ino, inode);
            QCOMPARE(int(statusOf(path).st_mode & 07777), 0646);
        } else {
            QCOMPARE(child.exitCode, 1);
            // The child prints the writer's error text unchanged, which must read PATH: CAUSE.
            QCOMPARE(child.error, path + ": " + cause);
            if (file != "missing")
                QCOMPARE(contents(path), old);
        }
        // A refused new file must leave the folder empty.
        QCOMPARE(entries(folder.path()), file == "missing" ? QStringList() : QStringList{"demo.asm"});
    }
};

// With argc 4 and --write, this process is the child. It writes argv[3] as text to argv[2] and
// exits 0, or 1 with the error on standard error; any other command line runs the tests.
int main(int argc, char **argv)
{
    // The child of folderTheUserMayNotWrite: --write PATH BYTES.
    if (argc == 4 && std::strcmp(argv[1], writeAsChild) == 0) {
        std::string error;
        if (ti82::writeFileAtomically(argv[2], std::string(argv[3]), error))
            return 0;
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // The QCoreApplication gives applicationFilePath, which writeAsNobody uses to start the child.
    QCoreApplication application(argc, argv);
    tst_AtomicFile test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_atomicfile.moc"
