#include "recovery/recoverywriter.h"

#include "files/safewrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions OwnerOnlyFolder = OwnerOnly | QFileDevice::ExeOwner;

// Unsaved work may be private: the folder lets nobody else in, so a file is
// never readable by others even in the moment before it gets its own mode.
bool makeFolder(const QString &folder)
{
    if (QFileInfo::exists(folder))
        return true;
    if (!QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder, OwnerOnlyFolder);
    return true;
}

// On a busy machine the copy's checksum and write would take turns with the
// typing for the processor; the typing comes first.
void yieldToTyping()
{
#ifdef Q_OS_LINUX
    static thread_local bool lowered = false;
    if (!lowered)
        lowered = ::setpriority(PRIO_PROCESS, ::gettid(), 10) == 0;
#endif
}

} // namespace

RecoveryWriter::RecoveryWriter(QObject *parent)
    : QObject(parent)
{
    m_pool.setMaxThreadCount(1);
    // The thread stays for the editor's run: a write comes every few seconds of typing.
    m_pool.setExpiryTimeout(-1);
}

RecoveryWriter::~RecoveryWriter()
{
    m_pool.waitForDone();
}

quint64 RecoveryWriter::nextGeneration(const QString &fileName)
{
    QMutexLocker locker(&m_mutex);
    return ++m_latest[fileName];
}

bool RecoveryWriter::isLatest(const QString &fileName, quint64 generation)
{
    QMutexLocker locker(&m_mutex);
    return m_latest.value(fileName) == generation;
}

QString RecoveryWriter::takeReplaced(const QString &fileName)
{
    QMutexLocker locker(&m_mutex);
    return m_replaces.take(fileName);
}

void RecoveryWriter::write(const QString &fileName, const RecoveryFile &file, const QString &replaces)
{
    const quint64 generation = nextGeneration(fileName);
    // Kept apart from the job: a job that is overtaken is dropped, and the
    // one that overtakes it removes the file this one was to replace.
    if (!replaces.isEmpty()) {
        QMutexLocker locker(&m_mutex);
        m_replaces.insert(fileName, replaces);
    }
    m_pool.start([this, fileName, file, generation] {
        if (!isLatest(fileName, generation))
            return;
        yieldToTyping();
        QString error;
        const QString folder = QFileInfo(fileName).absolutePath();
        bool succeeded = makeFolder(folder);
        if (!succeeded)
            error = tr("Can't create the folder %1.").arg(folder);
        else
            succeeded = writeFileAtomically(fileName, file.encode(), &error);
        if (succeeded) {
            QFile::setPermissions(fileName, OwnerOnly);
            const QString replaced = takeReplaced(fileName);
            if (!replaced.isEmpty())
                QFile::remove(replaced);
        }
        emit written(fileName, succeeded, error);
    });
}

void RecoveryWriter::remove(const QString &fileName)
{
    nextGeneration(fileName);
    m_pool.start([this, fileName] {
        QFile::remove(fileName);
        const QString replaced = takeReplaced(fileName);
        if (!replaced.isEmpty())
            QFile::remove(replaced);
    });
}

void RecoveryWriter::waitForDone()
{
    m_pool.waitForDone();
}
