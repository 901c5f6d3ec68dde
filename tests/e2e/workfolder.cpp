/*
 * Gives a test a temporary folder holding an installed copy of the program and a work/ subfolder
 * for its files. The constructor stops at its first failure and leaves the message in m_problem,
 * which write() also sets.
 */
#include "workfolder.h"

#include "xsession.h"

#include <QDir>
#include <QFile>

WorkFolder::WorkFolder(const QString &binary)
{
    if (!m_folder.isValid()) {
        m_problem = QStringLiteral("no temporary folder: %1").arg(m_folder.errorString());
        return;
    }
    QString why;
    if (!XSession::installProgram(m_folder.filePath(QStringLiteral("program")), binary, &why)) {
        m_problem = why;
        return;
    }
    // path({}) is work/ itself, made only once the program copy has succeeded.
    if (!QDir().mkpath(path({})))
        m_problem = QStringLiteral("%1: cannot make the folder").arg(path({}));
}

QString WorkFolder::path(const QString &name) const
{
    return m_folder.filePath(QStringLiteral("work/") + name);
}

bool WorkFolder::write(const QString &name, const QByteArray &bytes)
{
    QFile file(path(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        m_problem = QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}
