#include "recovery/recoverykeeper.h"

#include "documents/documenthost.h"
#include "documents/editorstate.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "files/filecommands.h"
#include "platform/programtitle.h"
#include "recovery/boundedread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QMdiSubWindow>
#include <QRandomGenerator>
#include <QTimer>

#include <chrono>

namespace {

QString lockName(const QString &folder, const QString &editor)
{
    return folder + QLatin1Char('/') + editor + QStringLiteral(".lock");
}

std::unique_ptr<QLockFile> tryLock(const QString &folder, const QString &editor)
{
    auto lock = std::make_unique<QLockFile>(lockName(folder, editor));
    // Held for the editor's whole run: a lock is free only when its editor is gone, never for its age.
    lock->setStaleLockTime(std::chrono::milliseconds::zero());
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

// "<editor>-<serial>.recovery": the editor is the part before the last dash.
QString editorOf(const QString &fileName)
{
    const QString base = fileName.chopped(RecoveryFile::suffix().size());
    const qsizetype dash = base.lastIndexOf(QLatin1Char('-'));
    return dash > 0 ? base.left(dash) : QString();
}

} // namespace

RecoveryKeeper::RecoveryKeeper(DocumentHost &host, QString folder, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_folder(std::move(folder))
{
    m_editorId = QStringLiteral("%1_%2")
                     .arg(QCoreApplication::applicationPid())
                     .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    // Without a lock (a folder that can't be written) the files can't be
    // written either; each write then says why, once, in the status bar.
    if (QDir().mkpath(m_folder)) {
        QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_lock = tryLock(m_folder, m_editorId);
    }
    connect(&m_writer, &RecoveryWriter::written, this, &RecoveryKeeper::writeEnded, Qt::QueuedConnection);
}

RecoveryKeeper::~RecoveryKeeper()
{
    m_writer.waitForDone();
}

QString RecoveryKeeper::standardFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // XDG says a relative XDG_STATE_HOME is to be ignored.
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/quillon82/recovery");
}

void RecoveryKeeper::setDelay(int milliseconds)
{
    m_delay = milliseconds;
    for (const Watched &watched : std::as_const(m_watched))
        watched.timer->setInterval(milliseconds);
}

RecoveryKeeper::Watched *RecoveryKeeper::find(frmNotePad *window)
{
    const auto it = m_watched.find(window);
    return it == m_watched.end() ? nullptr : &it.value();
}

QString RecoveryKeeper::fileOf(frmNotePad *window) const
{
    return m_watched.value(window).fileName;
}

void RecoveryKeeper::watch(frmNotePad *window)
{
    Watched watched;
    watched.window = window;
    watched.fileName =
        QStringLiteral("%1/%2-%3%4").arg(m_folder, m_editorId).arg(++m_serial).arg(RecoveryFile::suffix());
    watched.timer = new QTimer(this);
    watched.timer->setSingleShot(true);
    watched.timer->setInterval(m_delay);
    connect(watched.timer, &QTimer::timeout, this, [this, window] { keep(window); });
    m_watched.insert(window, watched);

    connect(window->Text1, &TextBox::changed, watched.timer, qOverload<>(&QTimer::start));
    connect(window, &frmNotePad::saved, this, [this, window] {
        textIsFile(window);
        discard(window);
    });
    connect(window, &frmNotePad::unloaded, this, [this, window] {
        discard(window);
        forget(window);
    });
    // Gone without closing (the main window is being torn down): the file stays.
    connect(window, &QObject::destroyed, this, [this, window] { forget(window); });
}

void RecoveryKeeper::textIsFile(frmNotePad *window)
{
    Watched *watched = find(window);
    if (watched && !window->isUntitled())
        watched->disk = DiskState::of(window->caption(), window->Text1->bytes());
}

void RecoveryKeeper::keep(frmNotePad *window)
{
    Watched *watched = find(window);
    if (!watched || !watched->window)
        return;
    if (!m_host.state().documents().state(window->slot()).changed) {
        m_writer.remove(watched->fileName);
        return;
    }
    writeNow(*watched);
}

void RecoveryKeeper::writeNow(Watched &watched, const QString &replaces)
{
    frmNotePad *window = watched.window;
    RecoveryFile file;
    file.editor = m_editorId;
    file.caption = window->caption();
    file.path = window->isUntitled() ? QString() : window->caption();
    if (!file.path.isEmpty())
        file.disk = watched.disk;
    // A copy of a few milliseconds even for megabytes; the writer's thread does the rest.
    file.text = window->Text1->bytes();
    m_writer.write(watched.fileName, file, replaces);
}

void RecoveryKeeper::discard(frmNotePad *window)
{
    if (Watched *watched = find(window)) {
        watched->timer->stop();
        m_writer.remove(watched->fileName);
    }
}

void RecoveryKeeper::forget(frmNotePad *window)
{
    const auto it = m_watched.find(window);
    if (it == m_watched.end())
        return;
    it->timer->stop();
    it->timer->deleteLater();
    m_watched.erase(it);
}

void RecoveryKeeper::writeEnded(const QString &fileName, bool succeeded, const QString &error)
{
    emit written(succeeded);
    if (succeeded) {
        m_failureShown = false;
        return;
    }
    // Said once until a write succeeds again: a message per pause in typing helps nobody.
    if (m_failureShown)
        return;
    m_failureShown = true;
    m_host.showStatus(tr("Unsaved work can't be kept for recovery (%1): %2").arg(fileName, error));
}

void RecoveryKeeper::removeDeadLocks(const QStringList &busyEditors)
{
    const QString lockSuffix = QStringLiteral(".lock");
    const QStringList locks = QDir(m_folder).entryList({QLatin1Char('*') + lockSuffix}, QDir::Files, QDir::Name);
    for (const QString &name : locks) {
        const QString editor = name.chopped(lockSuffix.size());
        if (editor == m_editorId || busyEditors.contains(editor))
            continue;
        // Free: its editor is gone and left nothing to offer. Unlocking removes it.
        if (std::unique_ptr<QLockFile> lock = tryLock(m_folder, editor))
            lock->unlock();
    }
}

void RecoveryKeeper::offerRecovery()
{
    const QStringList names = QDir(m_folder).entryList({QLatin1Char('*') + RecoveryFile::suffix()},
                                                       QDir::Files | QDir::System, QDir::Name);
    QMap<QString, QStringList> byEditor;
    for (const QString &name : names) {
        const QString editor = editorOf(name);
        if (!editor.isEmpty() && editor != m_editorId)
            byEditor[editor] << m_folder + QLatin1Char('/') + name;
    }
    removeDeadLocks(byEditor.keys());

    QList<Found> found;
    QStringList unusable;
    QStringList unusableFiles;
    for (auto it = byEditor.cbegin(); it != byEditor.cend(); ++it) {
        // A running editor's files are its own; a dead one's lock is taken and
        // kept, so that no other editor starting now offers them again.
        std::unique_ptr<QLockFile> lock = tryLock(m_folder, it.key());
        if (!lock)
            continue;
        m_takenLocks.push_back(std::move(lock));
        for (const QString &fileName : it.value()) {
            // A link or a device named like a recovery file must not make the
            // start read forever.
            QByteArray contents;
            QString problem;
            Found one;
            one.fileName = fileName;
            RecoveryFile::Reading reading = RecoveryFile::Reading::Unusable;
            if (readBoundedFile(fileName, RecoveryFile::largestFile(), false, &contents, &problem))
                reading = one.file.read(contents, &problem);
            if (reading == RecoveryFile::Reading::Whole && one.file.editor != it.key()) {
                reading = RecoveryFile::Reading::Damaged;
                problem = tr("It names another editor.");
            }
            if (reading == RecoveryFile::Reading::Unusable) {
                unusable << QStringLiteral("%1: %2").arg(fileName, problem);
                unusableFiles << fileName;
                continue;
            }
            if (reading == RecoveryFile::Reading::Damaged)
                one.damage = problem;
            found.append(one);
        }
    }

    Dialogs &dialogs = m_host.state().dialogs();
    if (!unusable.isEmpty()) {
        const MessageAnswer answer = dialogs.showMessage(
            {tr("These recovery files can't be read:\n%1\n\nRemove them? No keeps them, and "
                "they are named again at the next start.")
                 .arg(unusable.join(QLatin1Char('\n'))),
             programTitle(), MessageIcon::Exclamation, MessageButtons::YesNo, MessageAnswer::No});
        if (answer == MessageAnswer::Yes) {
            for (const QString &fileName : std::as_const(unusableFiles))
                QFile::remove(fileName);
        }
    }
    if (found.isEmpty())
        return;

    const int count = int(found.size());
    QString question = count == 1 ? tr("Quillon 82 was not closed properly. Recover 1 unsaved document?")
                                  : tr("Quillon 82 was not closed properly. Recover %1 unsaved documents?").arg(count);
    QStringList damaged;
    for (const Found &one : std::as_const(found)) {
        if (!one.damage.isEmpty())
            damaged << QStringLiteral("%1: %2").arg(one.fileName, one.damage);
    }
    if (!damaged.isEmpty())
        question += QLatin1String("\n\n")
                    + tr("The text of these may be damaged, and comes back as a new document:\n%1")
                          .arg(damaged.join(QLatin1Char('\n')));
    question += QLatin1String("\n\n") + tr("No throws them away; Cancel keeps them for the next start.");
    const MessageAnswer answer = dialogs.showMessage(
        {question, programTitle(), MessageIcon::Question, MessageButtons::YesNoCancel, MessageAnswer::Yes});
    if (answer == MessageAnswer::Cancel)
        return;
    for (const Found &one : std::as_const(found)) {
        if (answer != MessageAnswer::Yes)
            QFile::remove(one.fileName);
        else if (!reopen(one))
            break;
    }
}

bool RecoveryKeeper::reopen(const Found &found)
{
    const RecoveryFile &file = found.file;
    EditorState &state = m_host.state();
    const int slot = state.documents().allocateDocument();
    // A full table leaves this file and the rest where they are, for the next start.
    if (slot == 0) {
        state.dialogs().showMessage({tr("Too many documents are open to recover the rest. Their recovery files "
                                        "are kept in %1.")
                                         .arg(m_folder),
                                     programTitle(), MessageIcon::Exclamation, MessageButtons::Ok});
        return false;
    }
    // The text goes back under its file's name only while the file holds
    // what the text was last read from or saved as: a file changed since
    // (or of unknown state, from an older editor) is left as it is, and the
    // text comes back as a new document, as does a text that may be damaged.
    const bool titled = !file.path.isEmpty();
    const bool fileChanged = titled
                             && (file.disk.isKnown() ? !file.disk.stillHolds(file.path) : QFileInfo::exists(file.path));
    const bool apart = !found.damage.isEmpty() || (titled && (fileChanged || windowOfFile(m_host, file.path)));
    QString caption = file.caption;
    if (apart) {
        const QString from = titled ? file.path : file.caption;
        caption = QStringLiteral("Untitled:%1 ").arg(slot)
                  + (found.damage.isEmpty() ? tr("(recovered from %1)").arg(from)
                                            : tr("(recovered from %1, may be damaged)").arg(from));
    }

    frmNotePad *window = m_host.createDocumentWindow(slot);
    window->setCaption(caption);
    // Set apart from its file, the text still reads its includes from beside it.
    if (apart && titled)
        window->setIncludeFolder(QFileInfo(file.path).absolutePath());
    window->Text1->loadBytes(file.text);
    if (window->Text1->textLength() != file.text.size()) {
        state.documents().state(slot).closed = true;
        delete window->subWindow();
        state.dialogs().showMessage(
            {tr("There is not enough memory to recover %1. Its recovery file is kept: %2").arg(caption, found.fileName),
             programTitle(), MessageIcon::Exclamation, MessageButtons::Ok});
        return true;
    }
    state.documents().state(slot).changed = true;
    m_host.showDocumentWindow(window);
    state.editButtons().show();
    Watched *watched = find(window);
    if (watched && !apart)
        watched->disk = file.disk;
    if (apart && titled && fileChanged)
        m_host.showStatus(tr("%1 changed after Quillon 82 last read or saved it: it is left as it is, and the "
                             "recovered text is a new document.")
                              .arg(file.path));
    // From now on the text is this editor's: its own file replaces the dead editor's.
    if (watched) {
        watched->timer->stop();
        writeNow(*watched, found.fileName);
    }
    return true;
}
