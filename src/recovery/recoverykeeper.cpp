#include "recovery/recoverykeeper.h"

#include "documents/documenthost.h"
#include "documents/editorstate.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "platform/programtitle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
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
    connect(window, &frmNotePad::saved, this, [this, window] { discard(window); });
    connect(window, &frmNotePad::unloaded, this, [this, window] {
        discard(window);
        forget(window);
    });
    // Gone without closing (the main window is being torn down): the file stays.
    connect(window, &QObject::destroyed, this, [this, window] { forget(window); });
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

void RecoveryKeeper::offerRecovery()
{
    const QStringList names = QDir(m_folder).entryList({QLatin1Char('*') + RecoveryFile::suffix()}, QDir::Files,
                                                       QDir::Name);
    QMap<QString, QStringList> byEditor;
    for (const QString &name : names) {
        const QString editor = editorOf(name);
        if (!editor.isEmpty() && editor != m_editorId)
            byEditor[editor] << m_folder + QLatin1Char('/') + name;
    }

    QList<std::pair<RecoveryFile, QString>> recovered;
    QStringList damaged;
    for (auto it = byEditor.cbegin(); it != byEditor.cend(); ++it) {
        // A running editor's files are its own; a dead one's lock is taken and
        // kept, so that no other editor starting now offers them again.
        std::unique_ptr<QLockFile> lock = tryLock(m_folder, it.key());
        if (!lock)
            continue;
        m_takenLocks.push_back(std::move(lock));
        for (const QString &fileName : it.value()) {
            QFile input(fileName);
            RecoveryFile file;
            QString problem;
            if (!input.open(QIODevice::ReadOnly))
                problem = input.errorString();
            else if (file.decode(input.readAll(), &problem) && file.editor != it.key())
                problem = tr("It names another editor.");
            if (problem.isEmpty())
                recovered.append({file, fileName});
            else
                damaged << QStringLiteral("%1: %2").arg(fileName, problem);
        }
    }

    Dialogs &dialogs = m_host.state().dialogs();
    if (!damaged.isEmpty())
        dialogs.showMessage({tr("These recovery files can't be read and are left where they are:\n%1")
                                 .arg(damaged.join(QLatin1Char('\n'))),
                             programTitle(), MessageIcon::Exclamation, MessageButtons::Ok});
    if (recovered.isEmpty())
        return;

    const int count = int(recovered.size());
    const QString question = count == 1
                                 ? tr("Quillon 82 was not closed properly. Recover 1 unsaved document?")
                                 : tr("Quillon 82 was not closed properly. Recover %1 unsaved documents?").arg(count);
    const MessageAnswer answer = dialogs.showMessage(
        {question, programTitle(), MessageIcon::Question, MessageButtons::YesNo, MessageAnswer::Yes});
    for (const auto &[file, fileName] : std::as_const(recovered)) {
        if (answer != MessageAnswer::Yes)
            QFile::remove(fileName);
        else if (!reopen(file, fileName))
            break;
    }
}

bool RecoveryKeeper::reopen(const RecoveryFile &file, const QString &fileName)
{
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
    frmNotePad *window = m_host.createDocumentWindow(slot);
    window->setCaption(file.caption);
    window->Text1->loadBytes(file.text);
    if (window->Text1->textLength() != file.text.size()) {
        state.documents().state(slot).closed = true;
        delete window->subWindow();
        state.dialogs().showMessage(
            {tr("There is not enough memory to recover %1. Its recovery file is kept: %2").arg(file.caption, fileName),
             programTitle(), MessageIcon::Exclamation, MessageButtons::Ok});
        return true;
    }
    state.documents().state(slot).changed = true;
    m_host.showDocumentWindow(window);
    state.editButtons().show();
    // From now on the text is this editor's: its own file replaces the dead editor's.
    if (Watched *watched = find(window)) {
        watched->timer->stop();
        writeNow(*watched, fileName);
    }
    return true;
}
