#pragma once

#include "recovery/recoverywriter.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class DocumentHost;
class QLockFile;
class QTimer;
class frmNotePad;

// Keeps the unsaved text of every document in a recovery file of its own, so
// that an editor that is killed loses nothing typed, and offers a dead
// editor's files back at the next start. A document's file is written a
// moment after typing pauses and removed when the document is saved or
// closed; with the text it keeps what the document's file held on disk when
// the text last matched it, so that a recovered text never goes back over
// a file changed since. Each running editor holds a lock in the recovery
// folder for as long as it runs; only the files of editors whose lock is
// free are offered, so two editors never take each other's files.
//
// Owned by the main window; holds non-owning pointers to the document
// windows it watches, its own timers, its writer and its locks (its own and
// those of the dead editors whose files it took over).
class RecoveryKeeper : public QObject {
    Q_OBJECT
public:
    // folder: where the recovery files go (see standardFolder()).
    RecoveryKeeper(DocumentHost &host, QString folder, QObject *parent = nullptr);
    ~RecoveryKeeper() override;

    // $XDG_STATE_HOME/quillon82/recovery, by default ~/.local/state/quillon82/recovery.
    static QString standardFolder();
    const QString &folder() const { return m_folder; }
    // The name of this editor's lock, and the start of its files' names.
    const QString &editorId() const { return m_editorId; }

    // Keeps window's text from now on until the window closes.
    void watch(frmNotePad *window);
    // window's text is what its file holds on disk: it was just read.
    void textIsFile(frmNotePad *window);
    // The recovery file of window (it may not exist yet).
    QString fileOf(frmNotePad *window) const;
    // How long typing must pause before the text is written.
    void setDelay(int milliseconds);
    int delay() const { return m_delay; }
    // Asks whether to bring back the documents of editors that ended without
    // closing them, and does as answered (Cancel keeps them for the next
    // start); offers to remove files that can't be read, and removes the
    // locks of dead editors that left no files.
    void offerRecovery();
    // Blocks until every write and removal asked for so far is done.
    void waitForWrites() { m_writer.waitForDone(); }

signals:
    // A write of a recovery file ended (it says once when writes fail).
    void written(bool succeeded);

private:
    struct Watched {
        QPointer<frmNotePad> window;
        QString fileName;
        QTimer *timer = nullptr;
        DiskState disk;
    };
    // A dead editor's file that can be offered.
    struct Found {
        RecoveryFile file;
        QString fileName;
        QString damage; // why its text may not be what was typed; empty when whole
    };

    Watched *find(frmNotePad *window);
    void keep(frmNotePad *window);
    void discard(frmNotePad *window);
    void forget(frmNotePad *window);
    void writeNow(Watched &watched, const QString &replaces = QString());
    void writeEnded(const QString &fileName, bool succeeded, const QString &error);
    bool reopen(const Found &found);
    void removeDeadLocks(const QStringList &busyEditors);

    DocumentHost &m_host;
    QString m_folder;
    QString m_editorId;
    int m_delay = 2000;
    int m_serial = 0;
    bool m_failureShown = false;
    std::unique_ptr<QLockFile> m_lock;
    std::vector<std::unique_ptr<QLockFile>> m_takenLocks;
    QHash<frmNotePad *, Watched> m_watched;
    RecoveryWriter m_writer;
};
