#include "build/buildcommands.h"

#include "app/frmmdi.h"
#include "app/program.h"
#include "app/programtitle.h"
#include "build/batchrun.h"
#include "build/buildpane.h"
#include "build/buildpaths.h"
#include "documents/frmnotepad.h"
#include "files/filecommands.h"
#include "files/safewrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

void tell(Program &program, const QString &text)
{
    program.dialogs().showMessage({text, ProgramTitle(), MessageIcon::Exclamation, MessageButtons::Ok});
}

QString lastLines(const QByteArray &output, int count)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = QString::fromLocal8Bit(output).split(lineEnd, Qt::SkipEmptyParts);
    if (lines.size() > count)
        lines = lines.mid(lines.size() - count);
    return lines.join(QLatin1Char('\n'));
}

// A failure report with what the batch printed last, where the cause usually is.
QString withOutput(const QString &text, const BatchRun &run, const BuildSettings &settings)
{
    const QString printed = lastLines(run.output(), settings.reportedLines);
    return printed.isEmpty() ? text : text + QStringLiteral("\n\n") + printed;
}

// Copies a whole file through the program's one writer; on failure returns
// what to tell the user, with the system's words for the cause.
QString copyFile(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return QStringLiteral("Can't read file: %1\n%2").arg(from, source.errorString());
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return QStringLiteral("Can't read file: %1\n%2").arg(from, source.errorString());
    QString error;
    if (!writeFileAtomically(to, bytes, &error))
        return QStringLiteral("Can't write file: %1\n%2").arg(to, error);
    return {};
}

QString seconds(std::chrono::milliseconds span)
{
    return QString::number(double(span.count()) / 1000.0);
}

} // namespace

void CompileSave(frmNotePad &document, const BuildSettings &settings)
{
    // Building the old file after a cancelled or failed save would hand the
    // user a program of text they believe was replaced.
    if (!SaveDocument(document))
        return;
    RunBuild(document, settings);
}

void CompileWithoutSaving(frmNotePad &document, const BuildSettings &settings)
{
    Program &program = document.program();
    // A folder that cannot be made is reported by RunBuild, after the question.
    QString problem;
    const QString buildFolder = program.buildFolder().prepare(&problem);
    if (!buildFolder.isEmpty())
        QDir::setCurrent(buildFolder);
    const MessageAnswer answer = program.dialogs().showMessage(
        {QStringLiteral("This will only work if you have saved at least once.  If you do not save before "
                        "compiling, whatever the state of the file when you last saved will be compiled.  "
                        "Continue?"),
         QStringLiteral("No save!"), MessageIcon::None, MessageButtons::YesNo});
    if (answer != MessageAnswer::Yes)
        return;
    RunBuild(document, settings);
}

void RunBuild(frmNotePad &document, const BuildSettings &settings)
{
    // The window may close while the batch runs; the build needs only the
    // main window and the program, which outlive the wait, and the paths
    // worked out here: the program file is built from this source, so it
    // belongs beside this source even if the window is saved elsewhere meanwhile.
    frmMDI &mdi = document.mdi();
    Program &program = mdi.program();

    // Two batches in one build folder would read each other's sources and
    // take each other's program files.
    if (mdi.findChild<BatchRun *>(QString(), Qt::FindDirectChildrenOnly)) {
        tell(program, QStringLiteral("A build is still running. Wait for it to end, then compile again."));
        return;
    }

    QString problem;
    const QString buildFolder = program.buildFolder().prepare(&problem);
    if (buildFolder.isEmpty()) {
        tell(program, problem);
        return;
    }
    const BuildPaths paths = BuildPaths::inFolder(buildFolder, document.caption());
    if (!QFileInfo(paths.buildFolder).isDir() || !QDir::setCurrent(paths.buildFolder)) {
        tell(program, QStringLiteral("The build folder %1 is missing, so nothing can be compiled.")
                          .arg(QDir::toNativeSeparators(paths.buildFolder)));
        return;
    }
    if (document.isUntitled()) {
        tell(program, QStringLiteral("This document has never been saved, so there is no file to compile. "
                                     "Save it first."));
        return;
    }
    if (paths.base.isEmpty()) {
        tell(program, QStringLiteral("%1 has no name before its extension, so the program file cannot be "
                                     "named after it. Save it under another name, then compile.")
                          .arg(paths.fileName));
        return;
    }
    // BASE.82p is its own target: its copy would be removed as an old program
    // file, and whatever the batch built would replace the document's file.
    if (paths.fileName.compare(QFileInfo(paths.programFile).fileName(), Qt::CaseInsensitive) == 0) {
        tell(program, QStringLiteral("%1 has the name of the program file the build writes, so the build would "
                                     "replace it. Save it under another name, then compile.")
                          .arg(paths.fileName));
        return;
    }
    if (!QFileInfo(paths.batch).isFile()) {
        tell(program, QStringLiteral("The build batch %1 is missing.").arg(QDir::toNativeSeparators(paths.batch)));
        return;
    }
    // The copy must never replace the batch or a tool it runs.
    const QFileInfo copy(paths.sourceCopy);
    if (copy.exists() && (copy.isExecutable() || copy.isDir())) {
        tell(program, QStringLiteral("%1 has the name of one of the build batch's own files in %2. "
                                     "Save it under another name, then compile.")
                          .arg(paths.fileName, QDir::toNativeSeparators(paths.buildFolder)));
        return;
    }

    if (const QString failure = copyFile(paths.source, paths.sourceCopy); !failure.isEmpty()) {
        tell(program, failure);
        return;
    }
    // Only a program file this build writes may go beside the source.
    QFile oldProgram(paths.programFile);
    if (oldProgram.exists() && !oldProgram.remove()) {
        tell(program, QStringLiteral("Can't remove the old program file %1\n%2")
                          .arg(paths.programFile, oldProgram.errorString()));
        return;
    }

    // A child of the main window while the batch runs (the main window
    // lives until the program's event loop has ended, so past this wait).
    std::unique_ptr<BatchRun> run(new BatchRun(program.processes(), &mdi));
    BuildPane &pane = mdi.buildPane();
    pane.beginBuild(paths);
    QObject::connect(run.get(), &BatchRun::outputArrived, &pane, &BuildPane::appendOutput);
    const BatchRun::End end = run->run(paths, settings.waitBound);
    run->setParent(nullptr);
    if (end == BatchRun::End::Interrupted)
        return;

    // What the message box says (nothing on success), and the pane's last line.
    QString failure;
    QString outcome;
    const QString programName = QFileInfo(paths.programFile).fileName();
    if (end == BatchRun::End::FailedToStart) {
        failure = QStringLiteral("The build batch %1 could not be started:\n%2")
                      .arg(QDir::toNativeSeparators(paths.batch), run->startError());
        outcome = QStringLiteral("Build failed: the batch could not be started (%1)").arg(run->startError());
    } else if (end == BatchRun::End::TimedOut) {
        failure = withOutput(QStringLiteral("The build of %1 did not finish within %2 seconds, so it was "
                                            "stopped. No program file was copied.")
                                 .arg(paths.fileName, seconds(settings.waitBound)),
                             *run, settings);
        outcome = QStringLiteral("Build stopped: not finished within %1 seconds").arg(seconds(settings.waitBound));
    } else if (run->crashed()) {
        failure = withOutput(QStringLiteral("The build batch stopped unexpectedly while building %1. "
                                            "No program file was copied.")
                                 .arg(paths.fileName),
                             *run, settings);
        outcome = QStringLiteral("Build failed: the batch stopped unexpectedly");
    } else if (run->exitCode() != 0) {
        failure = withOutput(QStringLiteral("The build of %1 failed (exit status %2). No program file was "
                                            "copied.")
                                 .arg(paths.fileName)
                                 .arg(run->exitCode()),
                             *run, settings);
        outcome = QStringLiteral("Build failed: exit status %1").arg(run->exitCode());
    } else if (!QFileInfo(paths.programFile).isFile()) {
        failure = withOutput(QStringLiteral("The build batch ended without writing %1.").arg(programName), *run,
                             settings);
        outcome = QStringLiteral("Build failed: the batch wrote no %1").arg(programName);
    } else {
        failure = copyFile(paths.programFile, paths.target);
        outcome = failure.isEmpty()
            ? QStringLiteral("Build succeeded: %1, %2 bytes, copied to %3")
                  .arg(programName)
                  .arg(QFileInfo(paths.target).size())
                  .arg(QDir::toNativeSeparators(paths.target))
            : QStringLiteral("Build failed: %1 could not be copied beside the source").arg(programName);
    }
    pane.endBuild(QStringLiteral("%1 (%2 s).").arg(outcome, QString::number(run->elapsedMs() / 1000.0, 'f', 2)),
                  failure.isEmpty());
    // The pane has the whole story before the box covers it.
    if (!failure.isEmpty())
        tell(program, failure);
}
