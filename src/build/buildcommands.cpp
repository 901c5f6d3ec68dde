#include "build/buildcommands.h"

#include "build/batchrun.h"
#include "build/buildfolder.h"
#include "build/buildpane.h"
#include "build/buildpaths.h"
#include "documents/documenthost.h"
#include "documents/editorstate.h"
#include "documents/frmnotepad.h"
#include "files/filecommands.h"
#include "files/safewrite.h"
#include "platform/programtitle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

void tell(EditorState &state, const QString &text)
{
    state.dialogs().showMessage({text, programTitle(), MessageIcon::Exclamation, MessageButtons::Ok});
}

bool isError(const QString &line)
{
    static const QRegularExpression warning(QStringLiteral(":\\s*warning:"), QRegularExpression::CaseInsensitiveOption);
    return BuildPane::parseMessage(line).has_value() && !warning.match(line).hasMatch();
}

// What of the batch's output a failure report quotes. The first errors: the
// cause comes first (an include that is missing), its consequences after it
// (every label it defined, undefined). With no error line at all (a batch
// stopped or crashed), the last lines, where the cause then is.
QString quotedOutput(const QByteArray &output, int count)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = QString::fromLocal8Bit(output).split(lineEnd, Qt::SkipEmptyParts);
    QStringList errors;
    for (const QString &line : std::as_const(lines)) {
        if (isError(line))
            errors << line;
    }
    if (errors.isEmpty()) {
        if (lines.size() > count)
            lines = lines.mid(lines.size() - count);
        return lines.join(QLatin1Char('\n'));
    }
    const qsizetype all = errors.size();
    QString text = errors.mid(0, count).join(QLatin1Char('\n')) + QStringLiteral("\n\n");
    if (all == 1)
        return text + QObject::tr("1 error in all.");
    if (all <= count)
        return text + QObject::tr("%1 errors in all.").arg(all);
    return text
           + QObject::tr("%1 errors in all; the first %2 are above, the Build pane lists every one.")
                 .arg(all)
                 .arg(count);
}

// A failure report with what the batch printed about the cause.
QString withOutput(const QString &text, const BatchRun &run, const BuildSettings &settings)
{
    const QString printed = quotedOutput(run.output(), settings.reportedLines);
    return printed.isEmpty() ? text : text + QStringLiteral("\n\n") + printed;
}

// Copies a whole file through the program's one writer; on failure returns
// what to tell the user, with the system's words for the cause.
QString copyFile(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return QObject::tr("Can't read file: %1\n%2").arg(from, source.errorString());
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return QObject::tr("Can't read file: %1\n%2").arg(from, source.errorString());
    QString error;
    if (!writeFileAtomically(to, bytes, &error))
        return QObject::tr("Can't write file: %1\n%2").arg(to, error);
    return {};
}

QString seconds(std::chrono::milliseconds span)
{
    return QString::number(double(span.count()) / 1000.0);
}

// Why document cannot be built into paths, or nothing when it can. The
// batch is started in the build folder; the editor's own working folder,
// which every relative path of the process depends on, stays as it was.
QString whyNotBuildable(const frmNotePad &document, const BuildPaths &paths)
{
    if (!QFileInfo(paths.buildFolder).isDir())
        return QObject::tr("The build folder %1 is missing, so nothing can be compiled.")
            .arg(QDir::toNativeSeparators(paths.buildFolder));
    if (document.isUntitled())
        return QObject::tr("This document has never been saved, so there is no file to compile. Save it first.");
    if (paths.base.isEmpty())
        return QObject::tr("%1 has no name before its extension, so the program file cannot be named after it. "
                           "Save it under another name, then compile.")
            .arg(paths.fileName);
    // BASE.82p is its own target: its copy would be removed as an old program
    // file, and whatever the batch built would replace the document's file.
    if (paths.fileName.compare(QFileInfo(paths.programFile).fileName(), Qt::CaseInsensitive) == 0)
        return QObject::tr("%1 has the name of the program file the build writes, so the build would replace it. "
                           "Save it under another name, then compile.")
            .arg(paths.fileName);
    if (!QFileInfo(paths.batch).isFile())
        return QObject::tr("The build batch %1 is missing.").arg(QDir::toNativeSeparators(paths.batch));
    // The copy must never replace the batch or a tool it runs.
    const QFileInfo copy(paths.sourceCopy);
    if (copy.exists() && (copy.isExecutable() || copy.isDir()))
        return QObject::tr("%1 has the name of one of the build batch's own files in %2. "
                           "Save it under another name, then compile.")
            .arg(paths.fileName, QDir::toNativeSeparators(paths.buildFolder));
    return {};
}

// Puts the source's copy into the build folder and removes an old program
// file there, so that only a program file this build writes can go beside
// the source. What to tell the user when that fails, or nothing.
QString prepareBuildFolder(const BuildPaths &paths)
{
    if (QString failure = copyFile(paths.source, paths.sourceCopy); !failure.isEmpty())
        return failure;
    QFile oldProgram(paths.programFile);
    if (oldProgram.exists() && !oldProgram.remove())
        return QObject::tr("Can't remove the old program file %1\n%2").arg(paths.programFile, oldProgram.errorString());
    return {};
}

// How a finished batch run went: what the message box says (nothing on
// success) and the pane's last line. A run that succeeded copies its
// program file beside the source here.
struct BuildOutcome {
    QString failure;
    QString summary;
};

BuildOutcome finishBuild(BatchRun::End end, const BatchRun &run, const BuildPaths &paths, const BuildSettings &settings)
{
    const QString programName = QFileInfo(paths.programFile).fileName();
    if (end == BatchRun::End::FailedToStart)
        return {QObject::tr("The build batch %1 could not be started:\n%2")
                    .arg(QDir::toNativeSeparators(paths.batch), run.startError()),
                QObject::tr("Build failed: the batch could not be started (%1)").arg(run.startError())};
    if (end == BatchRun::End::TimedOut)
        return {withOutput(QObject::tr("The build of %1 did not finish within %2 seconds, so it was stopped. "
                                       "No program file was copied.")
                               .arg(paths.fileName, seconds(settings.waitBound)),
                           run, settings),
                QObject::tr("Build stopped: not finished within %1 seconds").arg(seconds(settings.waitBound))};
    if (run.crashed())
        return {withOutput(QObject::tr("The build batch stopped unexpectedly while building %1. "
                                       "No program file was copied.")
                               .arg(paths.fileName),
                           run, settings),
                QObject::tr("Build failed: the batch stopped unexpectedly")};
    if (run.exitCode() != 0)
        return {withOutput(QObject::tr("The build of %1 failed (exit status %2). No program file was copied.")
                               .arg(paths.fileName)
                               .arg(run.exitCode()),
                           run, settings),
                QObject::tr("Build failed: exit status %1").arg(run.exitCode())};
    if (!QFileInfo(paths.programFile).isFile())
        return {withOutput(QObject::tr("The build batch ended without writing %1.").arg(programName), run, settings),
                QObject::tr("Build failed: the batch wrote no %1").arg(programName)};
    if (QString failure = copyFile(paths.programFile, paths.target); !failure.isEmpty())
        return {failure, QObject::tr("Build failed: %1 could not be copied beside the source").arg(programName)};
    return {QString(), QObject::tr("Build succeeded: %1, %2 bytes, copied to %3")
                           .arg(programName)
                           .arg(QFileInfo(paths.target).size())
                           .arg(QDir::toNativeSeparators(paths.target))};
}

// EditorState::buildRunning() for as long as one batch runs, however the run ends.
class RunningBuild {
public:
    explicit RunningBuild(EditorState &state)
        : m_state(state)
    {
        m_state.setBuildRunning(true);
    }
    ~RunningBuild() { m_state.setBuildRunning(false); }
    RunningBuild(const RunningBuild &) = delete;
    RunningBuild &operator=(const RunningBuild &) = delete;

private:
    EditorState &m_state;
};

} // namespace

void compileSave(frmNotePad &document, const BuildSettings &settings)
{
    // Building the old file after a cancelled or failed save would hand the
    // user a program of text they believe was replaced.
    if (!saveDocument(document))
        return;
    runBuild(document, settings);
}

void compileWithoutSaving(frmNotePad &document, const BuildSettings &settings)
{
    EditorState &state = document.state();
    // Nothing is made or renewed before the user said Yes: runBuild prepares
    // the build folder.
    const MessageAnswer answer = state.dialogs().showMessage(
        {QObject::tr("This will only work if you have saved at least once.  If you do not save before "
                     "compiling, whatever the state of the file when you last saved will be compiled.  "
                     "Continue?"),
         QObject::tr("No save!"), MessageIcon::None, MessageButtons::YesNo});
    if (answer != MessageAnswer::Yes)
        return;
    runBuild(document, settings);
}

void runBuild(frmNotePad &document, const BuildSettings &settings)
{
    // The window may close while the batch runs; the build needs only the
    // host and the program, which outlive the wait, and the paths worked out
    // here: the program file is built from this source, so it belongs beside
    // this source even if the window is saved elsewhere meanwhile.
    DocumentHost &host = document.host();
    EditorState &state = host.state();

    if (state.buildRunning()) {
        tell(state, QObject::tr("A build is still running. Wait for it to end, then compile again."));
        return;
    }
    QString problem;
    const QString buildFolder = host.buildFolder().prepare(&problem);
    if (buildFolder.isEmpty()) {
        tell(state, problem);
        return;
    }
    const BuildPaths paths = BuildPaths::inFolder(buildFolder, document.caption());
    if (const QString refusal = whyNotBuildable(document, paths); !refusal.isEmpty()) {
        tell(state, refusal);
        return;
    }
    if (const QString failure = prepareBuildFolder(paths); !failure.isEmpty()) {
        tell(state, failure);
        return;
    }

    const RunningBuild running(state);
    BatchRun run(state.processes());
    BuildPane &pane = host.buildPane();
    pane.beginBuild(paths);
    QObject::connect(&run, &BatchRun::outputArrived, &pane, &BuildPane::appendOutput);
    const BatchRun::End end = run.run(paths, settings.waitBound);
    if (end == BatchRun::End::Interrupted)
        return;

    const BuildOutcome outcome = finishBuild(end, run, paths, settings);
    pane.endBuild(QObject::tr("%1 (%2 s).").arg(outcome.summary, QString::number(run.elapsedMs() / 1000.0, 'f', 2)),
                  outcome.failure.isEmpty());
    // The pane has the whole story before the box covers it.
    if (!outcome.failure.isEmpty())
        tell(state, outcome.failure);
}
