#include "build/buildfolder.h"

#include "files/safewrite.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#ifndef QUILLON_INSTALLED_BATCH_FOLDER
#define QUILLON_INSTALLED_BATCH_FOLDER "../libexec/quillon82"
#endif

namespace {

// More running editors than this for one user is a runaway script, not work.
constexpr int MostCopies = 64;

QString cannotMake(const QString &folder, const QString &why)
{
    return QStringLiteral("The build folder %1 cannot be made:\n%2").arg(QDir::toNativeSeparators(folder), why);
}

// What the installed batch's folder holds: every file's name, run bits and
// contents, so that any change to it (an upgrade, another installation)
// gives another stamp. Empty, with problem set, when a file cannot be read.
QByteArray stampOf(const QString &installed, QList<BuildFolder::InstalledFile> *files, QString *problem)
{
    QStringList names;
    QDirIterator it(installed, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(installed).relativeFilePath(it.next());
    names.sort();

    QByteArray stamp = "from " + QFile::encodeName(QDir::cleanPath(installed)) + '\n';
    for (const QString &name : names) {
        QFile file(installed + QLatin1Char('/') + name);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
            *problem = QStringLiteral("Can't read file: %1\n%2").arg(file.fileName(), file.errorString());
            return {};
        }
        const bool runnable = file.permissions() & QFileDevice::ExeOwner;
        stamp += hash.result().toHex() + (runnable ? " x " : " - ") + QFile::encodeName(name) + '\n';
        files->append({name, file.permissions(), hash.result()});
    }
    return stamp;
}

// The names of the batch's files a stamp lists (the lines after the first).
QStringList namesIn(const QByteArray &stamp)
{
    QStringList names;
    const QList<QByteArray> lines = stamp.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        if (line.size() > 67)
            names << QFile::decodeName(line.mid(67));
    }
    return names;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the file at path holds the bytes whose hash is sha256.
bool holds(const QString &path, const QByteArray &sha256)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) && hash.result() == sha256;
}

} // namespace

QString BuildFolder::installedBatchFolder()
{
    return QStringLiteral(QUILLON_INSTALLED_BATCH_FOLDER);
}

QString BuildFolder::stampName()
{
    return QStringLiteral(".installed-batch");
}

BuildFolder::BuildFolder(QString programFolder, QString userFolder)
    : m_programFolder(std::move(programFolder))
    , m_userFolder(std::move(userFolder))
{
}

BuildFolder::~BuildFolder() = default;

QString BuildFolder::installedBatch() const
{
    // A read-only exec/ beside the program, or one another running editor
    // builds in, is copied like an installed one.
    const QString beside = m_programFolder + QStringLiteral("/exec");
    if (QFileInfo(beside + QStringLiteral("/crasm.bat")).isFile())
        return beside;
    const QString folder = QDir::cleanPath(m_programFolder + QLatin1Char('/') + installedBatchFolder());
    if (QFileInfo(folder + QStringLiteral("/crasm.bat")).isFile())
        return folder;
    return {};
}

QString BuildFolder::includeFolder() const
{
    if (!m_copy.isEmpty())
        return m_copy;
    const QString beside = m_programFolder + QStringLiteral("/exec");
    const QFileInfo besideInfo(beside);
    if (besideInfo.isDir() && besideInfo.isWritable())
        return beside;
    const QString installed = installedBatch();
    return installed.isEmpty() ? beside : installed;
}

QStringList BuildFolder::shippedNames() const
{
    const QString folder = includeFolder();
    if (!m_copy.isEmpty() && folder == m_copy)
        return namesIn(readAll(m_copy + QLatin1Char('/') + stampName()));
    QStringList names;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(folder).relativeFilePath(it.next());
    return names;
}

QString BuildFolder::prepare(QString *problem)
{
    const QString beside = m_programFolder + QStringLiteral("/exec");
    const QFileInfo besideInfo(beside);
    if (besideInfo.isDir() && besideInfo.isWritable() && holdBeside())
        return beside;

    const QString installed = installedBatch();
    if (installed.isEmpty())
        return beside;

    if (m_copy.isEmpty()) {
        m_copy = claimCopy(problem);
        if (m_copy.isEmpty())
            return {};
    }

    QList<InstalledFile> files;
    const QByteArray stamp = stampOf(installed, &files, problem);
    if (stamp.isEmpty())
        return {};
    // A copied file changed behind the editor's back (even to the same size)
    // would build with something the installation never shipped.
    bool current = readAll(m_copy + QLatin1Char('/') + stampName()) == stamp;
    for (qsizetype i = 0; current && i < files.size(); ++i)
        current = holds(m_copy + QLatin1Char('/') + files.at(i).name, files.at(i).sha256);
    if (!current && !renew(installed, m_copy, stamp, files, problem))
        return {};
    return m_copy;
}

bool BuildFolder::holdBeside()
{
    // An editor that once built in a copy stays there: its sources are there.
    if (!m_copy.isEmpty())
        return false;
    if (m_lock)
        return true;
    // Beside exec/, not in it: a lock file in the folder would be copied
    // and stamped with the batch when another editor copies it.
    auto lock = std::make_unique<QLockFile>(m_programFolder + QStringLiteral("/exec.lock"));
    lock->setStaleLockTime(std::chrono::milliseconds::zero());
    if (!lock->tryLock(0))
        return false;
    m_lock = std::move(lock);
    return true;
}

QString BuildFolder::claimCopy(QString *problem)
{
    if (m_userFolder.isEmpty()) {
        *problem = QStringLiteral("There is no folder of your own to build in: the program's folder is "
                                  "read-only and no data folder is known for you.");
        return {};
    }
    if (!QDir().mkpath(m_userFolder)) {
        *problem = cannotMake(m_userFolder, QStringLiteral("Can't create the folder."));
        return {};
    }
    // Sources and programs under way are nobody else's business.
    QFile::setPermissions(m_userFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    for (int number = 1; number <= MostCopies; ++number) {
        const QString copy = m_userFolder + QStringLiteral("/build-%1").arg(number);
        auto lock = std::make_unique<QLockFile>(copy + QStringLiteral(".lock"));
        // Held for the editor's whole run: only a lock whose editor is gone is stale, never an old one.
        lock->setStaleLockTime(std::chrono::milliseconds::zero());
        if (lock->tryLock(0)) {
            if (!QDir().mkpath(copy)) {
                *problem = cannotMake(copy, QStringLiteral("Can't create the folder."));
                return {};
            }
            m_lock = std::move(lock);
            return copy;
        }
        if (lock->error() != QLockFile::LockFailedError) {
            *problem = cannotMake(copy, QStringLiteral("Can't create its lock file %1.lock.").arg(copy));
            return {};
        }
    }
    *problem =
        QStringLiteral("%1 editors are building already; close one of them, then compile again.").arg(MostCopies);
    return {};
}

bool BuildFolder::renew(const QString &installed, const QString &copy, const QByteArray &stamp,
                        const QList<InstalledFile> &files, QString *problem)
{
    // Without its stamp a copy left half-renewed is renewed again next time.
    const QString stampPath = copy + QLatin1Char('/') + stampName();
    const QByteArray oldStamp = readAll(stampPath);
    if (QFile::exists(stampPath) && !QFile::remove(stampPath)) {
        *problem = cannotMake(copy, QStringLiteral("Can't remove %1.").arg(stampPath));
        return false;
    }

    QStringList names;
    for (const InstalledFile &file : files)
        names << file.name;
    // Files an older batch had and this one has not; the user's copies stay.
    for (const QString &old : namesIn(oldStamp)) {
        if (!names.contains(old) && !old.contains(QStringLiteral("..")))
            QFile::remove(copy + QLatin1Char('/') + old);
    }

    for (const InstalledFile &file : files) {
        const QString from = installed + QLatin1Char('/') + file.name;
        const QString to = copy + QLatin1Char('/') + file.name;
        QDir().mkpath(QFileInfo(to).path());
        QFile source(from);
        if (!source.open(QIODevice::ReadOnly)) {
            *problem = cannotMake(copy, QStringLiteral("Can't read file: %1\n%2").arg(from, source.errorString()));
            return false;
        }
        const QByteArray bytes = source.readAll();
        QString error;
        if (source.error() != QFileDevice::NoError || !writeFileAtomically(to, bytes, &error)
            || !QFile::setPermissions(to, file.permissions | QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            *problem = cannotMake(copy, error.isEmpty() ? QStringLiteral("Can't write file: %1").arg(to) : error);
            return false;
        }
    }
    QString error;
    if (!writeFileAtomically(stampPath, stamp, &error)) {
        *problem = cannotMake(copy, error);
        return false;
    }
    return true;
}
