#pragma once

#include "recovery/recoveryfile.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>

// Writes and removes recovery files on a thread of its own, one job after
// the other in the order they were asked for, so that typing never waits
// for the disk, not even in a long document. A write that a newer write or a
// removal of the same file has overtaken before it started is dropped.
// Owns its thread; the jobs hold their own copies of the text.
class RecoveryWriter : public QObject {
    Q_OBJECT
public:
    explicit RecoveryWriter(QObject *parent = nullptr);
    ~RecoveryWriter() override;

    // Replaces the recovery file at fileName with file, through the atomic
    // writer, readable by its owner alone; then removes replaces, if given
    // (also when a later write or removal of fileName overtakes this one).
    void write(const QString &fileName, const RecoveryFile &file, const QString &replaces = QString());
    // Removes the recovery file at fileName, after any write of it asked for earlier.
    void remove(const QString &fileName);
    // Blocks until every job asked for so far is done.
    void waitForDone();

signals:
    // A write ended; error is the system's reason when it failed. Sent from
    // the writer's thread.
    void written(const QString &fileName, bool succeeded, const QString &error);

private:
    quint64 nextGeneration(const QString &fileName);
    bool isLatest(const QString &fileName, quint64 generation);
    // The file that the next finished job on fileName is to remove; empty when none.
    QString takeReplaced(const QString &fileName);

    QMutex m_mutex;
    QHash<QString, quint64> m_latest;   // guarded by m_mutex
    QHash<QString, QString> m_replaces; // guarded by m_mutex
    QThreadPool m_pool;
};
