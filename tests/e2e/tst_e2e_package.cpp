// The Debian package as a user gets it: unpacked into a root that no user
// may write, and run from there by an unprivileged user with a fresh home,
// two copies at once, each building its own DEMO.ASM.

#include "xsession.h"

#include "../build/programfilecheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    QCOMPARE(file.write(data), data.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs program to its end; output gets what it printed (standard error too
// unless onlyOutput). True when it ended with status 0.
bool run(const QString &program, const QStringList &arguments, QString *output = nullptr, int timeoutMs = 120000,
         bool onlyOutput = false)
{
    QProcess process;
    if (onlyOutput)
        process.setStandardErrorFile(QProcess::nullDevice());
    else
        process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool ended = process.waitForFinished(timeoutMs);
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    if (!ended)
        process.kill();
    return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// An account of the test's own, made for this run and removed after it:
// useradd hands each run (two copies of the suite side by side, say) a user
// id of its own, so every file of that user that appears was made by this
// run's programs.
class RunUser {
public:
    RunUser()
    {
        m_name = QStringLiteral("q82test%1x%2")
                     .arg(QCoreApplication::applicationPid())
                     .arg(QRandomGenerator::global()->bounded(1 << 20), 5, 16, QLatin1Char('0'));
        QProcess add;
        add.setProcessChannelMode(QProcess::MergedChannels);
        add.start("useradd", {"--system", "--user-group", "--no-create-home", "--home-dir", "/nonexistent", "--shell",
                              "/usr/sbin/nologin", m_name});
        const bool made = add.waitForFinished(60000) && add.exitStatus() == QProcess::NormalExit && add.exitCode() == 0;
        m_output = QString::fromLocal8Bit(add.readAll());
        const passwd *account = made ? getpwnam(m_name.toLocal8Bit().constData()) : nullptr;
        if (!account) {
            m_name.clear();
            return;
        }
        m_user = account->pw_uid;
        m_group = account->pw_gid;
    }
    ~RunUser()
    {
        if (!m_name.isEmpty())
            QProcess::execute("userdel", {m_name});
    }
    bool isMade() const { return m_user != 0; }
    QString why() const { return "useradd failed: " + m_output; }
    uint user() const { return m_user; }
    uint group() const { return m_group; }

private:
    QString m_name;
    QString m_output;
    uint m_user = 0;
    uint m_group = 0;
};

// The first file or folder under root that is not root's or that a user
// other than root may write; empty when there is none.
QString writableByUsers(const QString &root)
{
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QStringList paths{root};
    while (it.hasNext())
        paths << it.next();
    for (const QString &path : paths) {
        struct stat info;
        if (lstat(QFile::encodeName(path).constData(), &info) != 0 || info.st_uid != 0
            || (!S_ISLNK(info.st_mode) && (info.st_mode & (S_IWGRP | S_IWOTH))))
            return path;
    }
    return {};
}

// Sizes and times of everything under root, to see that nothing changed.
QStringList listing(const QString &root)
{
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        lines << QStringLiteral("%1 %2 %3")
                     .arg(info.filePath())
                     .arg(info.size())
                     .arg(info.lastModified().toMSecsSinceEpoch());
    }
    lines.sort();
    return lines;
}

} // namespace

class tst_E2ePackage : public QObject {
    Q_OBJECT

    QTemporaryDir m_base;
    QString m_root; // the unpacked package
    std::unique_ptr<RunUser> m_runUser;
    uint m_user = 0;
    uint m_group = 0;

    bool chown(const QString &path) const { return ::chown(QFile::encodeName(path).constData(), m_user, m_group) == 0; }

    QString home() const { return m_base.filePath("home"); }

    // The program from the unpacked package, started as the test's user in
    // folder with arguments, on x's display.
    std::unique_ptr<QProcess> start(const XSession &x, const QString &folder, const QStringList &arguments)
    {
        QProcessEnvironment env;
        env.insert("PATH", "/usr/bin:/bin");
        env.insert("HOME", home());
        env.insert("XDG_CONFIG_HOME", home() + "/.config");
        env.insert("XDG_DATA_HOME", home() + "/.local/share");
        env.insert("XDG_CACHE_HOME", home() + "/.cache");
        env.insert("XDG_RUNTIME_DIR", home() + "/.runtime");
        env.insert("DISPLAY", x.display());
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("LANG", "C.UTF-8");
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(folder);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        // setpriv replaces itself with the program: its process is the program's.
        process->start("setpriv",
                       QStringList{"--reuid=" + QString::number(m_user), "--regid=" + QString::number(m_group),
                                   "--clear-groups", "--", m_root + "/usr/bin/quillon82"}
                           + arguments);
        return process;
    }

    // Presses Continue... on the splash of the program with process id pid
    // and returns its main window (empty when a step did not come).
    static QString continueToMainWindow(const XSession &x, qint64 pid)
    {
        const QString id = QString::number(pid);
        QString splash, main;
        XSession::waitUntil(
            [&] {
                splash = x.xdotool({"search", "--all", "--onlyvisible", "--pid", id, "--name", "^Quillon$"})
                             .section('\n', 0, 0);
                return !splash.isEmpty();
            },
            20000);
        if (splash.isEmpty())
            return {};
        x.xdotool({"mousemove", "--window", splash, "200", "288", "click", "1"});
        XSession::waitUntil(
            [&] {
                main = x.xdotool({"search", "--all", "--onlyvisible", "--pid", id, "--name", "^Quillon 82$"})
                           .section('\n', 0, 0);
                return !main.isEmpty();
            },
            20000);
        return main;
    }

    // What a failure report needs: the windows shown and the build folders' files.
    QString state(const XSession &x) const
    {
        QStringList names;
        for (const QString &id : x.programWindows())
            names << x.xdotool({"getwindowname", id});
        QStringList files;
        QDirIterator it(home() + "/.local/share/quillon82", QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next().mid(home().size());
        return "windows: " + names.join(", ") + "; files: " + files.join(", ");
    }

private slots:
    void initTestCase()
    {
        if (geteuid() != 0)
            QSKIP("runs the program as another user, which needs root");
        const QString folder = qEnvironmentVariable("QUILLON_PACKAGE_DIR");
        const QStringList debs = QDir(folder).entryList({"quillon82_*.deb"}, QDir::Files, QDir::Time);
        QVERIFY2(!debs.isEmpty(), qPrintable("no quillon82_*.deb in " + folder + " (run through CTest)"));
        QVERIFY(m_base.isValid());
        QVERIFY(QFile::setPermissions(m_base.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                         | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                         | QFileDevice::ExeOther | QFileDevice::ReadGroup
                                                         | QFileDevice::ExeGroup));
        m_root = m_base.filePath("root");
        QString output;
        QVERIFY2(run("dpkg-deb", {"-x", folder + '/' + debs.first(), m_root}, &output), qPrintable(output));
        QCOMPARE(writableByUsers(m_root), QString());

        m_runUser = std::make_unique<RunUser>();
        QVERIFY2(m_runUser->isMade(), qPrintable(m_runUser->why()));
        m_user = m_runUser->user();
        m_group = m_runUser->group();
        for (const char *name : {"home", "home/.runtime", "work1", "work2"}) {
            QVERIFY(QDir().mkpath(m_base.filePath(name)));
            QVERIFY(chown(m_base.filePath(name)));
        }
        // Files an earlier account of the same id left behind are older than this.
        writeFile(m_base.filePath("started"), "");
        QVERIFY(QFile::setPermissions(home() + "/.runtime",
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
#ifdef QUILLON_HAVE_TIFILES
        tifiles_library_init();
#endif
    }

    void cleanupTestCase()
    {
#ifdef QUILLON_HAVE_TIFILES
        if (m_user != 0)
            tifiles_library_exit();
#endif
        // The account goes before the folder it owned files in.
        m_runUser.reset();
    }

    void twoCopiesBuildTheirOwnSources()
    {
        const QString work1 = m_base.filePath("work1");
        const QString work2 = m_base.filePath("work2");
        // The first source takes the assembler a few seconds (each line
        // expands to 16384 terms), so that the second copy's build starts
        // and ends while the first one runs.
        QByteArray slow = "#define M0 1\n";
        for (int i = 1; i <= 14; ++i)
            slow += "#define M" + QByteArray::number(i) + " M" + QByteArray::number(i - 1) + "+M"
                    + QByteArray::number(i - 1) + "\n";
        for (int i = 0; i < 500; ++i)
            slow += "V" + QByteArray::number(i) + " .equ M14\n";
        writeFile(work1 + "/slow.inc", slow);
        writeFile(work1 + "/DEMO.ASM", " .org 9104h\n ld a,1\n ret\n#include \"slow.inc\"\n");
        // The second as CrASH sources are written: the shell's include, which
        // comes with the package, sets the origin and the key codes.
        writeFile(work2 + "/DEMO.ASM", "#include \"crash82.inc\"\n ld a,2\n ld b,K_N\n ret\n");
        for (const QString &file : {work1 + "/slow.inc", work1 + "/DEMO.ASM", work2 + "/DEMO.ASM"})
            QVERIFY(chown(file));
        const QStringList rootBefore = listing(m_root);

        XSession x;
        QUILLON_REQUIRE_DISPLAY(x);
        // Relative names: the program takes them from the folder it was started in.
        // One after the other: both splashes show at the same place.
        auto first = start(x, work1, {"DEMO.ASM"});
        const auto stop = qScopeGuard([&] {
            first->kill();
            first->waitForFinished(5000);
        });
        QVERIFY2(first->waitForStarted(5000), "setpriv did not start");
        const QString main1 = continueToMainWindow(x, first->processId());
        QVERIFY2(!main1.isEmpty(), "the first copy's main window did not show");
        auto second = start(x, work2, {"--", "DEMO.ASM"});
        const auto stopSecond = qScopeGuard([&] {
            second->kill();
            second->waitForFinished(5000);
        });
        QVERIFY2(second->waitForStarted(5000), "setpriv did not start");
        const QString main2 = continueToMainWindow(x, second->processId());
        QVERIFY2(!main2.isEmpty(), "the second copy's main window did not show");

        // F2 in each, the second while the first still builds.
        const QString target1 = work1 + "/DEMO.82p";
        const QString target2 = work2 + "/DEMO.82p";
        x.xdotool({"windowactivate", "--sync", main1});
        x.xdotool({"key", "F2"});
        x.xdotool({"windowactivate", "--sync", main2});
        x.xdotool({"key", "F2"});
        QVERIFY2(XSession::waitUntil([&] { return QFileInfo(target2).size() > 0; }, 20000),
                 qPrintable("no DEMO.82p beside the second source after F2; " + state(x)));
        QVERIFY2(!QFileInfo::exists(target1), "the first build ended before the second: they did not overlap");
        QVERIFY2(XSession::waitUntil([&] { return QFileInfo(target1).size() > 0; }, 90000),
                 qPrintable("no DEMO.82p beside the first source after F2; " + state(x)));

        QCOMPARE(crashProgramProblem(target1, "Demo", QByteArray::fromHex("3E01 C9")), QString());
        QCOMPARE(crashProgramProblem(target2, "Demo", QByteArray::fromHex("3E02 06A8 C9")), QString());
        // No message box (they carry the program's title) came up in either.
        QCOMPARE(x.windows(QStringLiteral("^Quillon 82$")).size(), 2);

        // Each copy built in a folder of its own, made from the installed batch.
        const QString data = home() + "/.local/share/quillon82";
        QStringList copies{QString::fromLatin1(readFile(data + "/build-1/DEMO.ASM")),
                           QString::fromLatin1(readFile(data + "/build-2/DEMO.ASM"))};
        QStringList sources{QString::fromLatin1(readFile(work1 + "/DEMO.ASM")),
                            QString::fromLatin1(readFile(work2 + "/DEMO.ASM"))};
        copies.sort();
        sources.sort();
        QCOMPARE(copies, sources);
        QVERIFY(QFileInfo(data + "/build-1/z80tasm").isExecutable());

        first->terminate();
        second->terminate();
        QVERIFY(first->waitForFinished(5000));
        QVERIFY(second->waitForFinished(5000));

        // Nothing of the user's anywhere but in the home and the sources' folders,
        // and the installation as it was. The user is this run's alone; files
        // changed before the run began are not its programs'.
        // (find's status is ignored: other programs' files may vanish while it looks.)
        QString found;
        run("find", {"/",       "(",
                     "-path",   "/proc",
                     "-o",      "-path",
                     "/sys",    "-o",
                     "-path",   "/dev",
                     "-o",      "-path",
                     home(),    "-o",
                     "-path",   work1,
                     "-o",      "-path",
                     work2,     ")",
                     "-prune",  "-o",
                     "-uid",    QString::number(m_user),
                     "-cnewer", m_base.filePath("started"),
                     "-print"},
            &found, 300000, true);
        QCOMPARE(found.trimmed(), QString());
        QCOMPARE(listing(m_root), rootBefore);
    }
};

QTEST_GUILESS_MAIN(tst_E2ePackage)
#include "tst_e2e_package.moc"
