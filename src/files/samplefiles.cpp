/*
 * Finds the installed sample folder and opens its sample program, either from there or, when the
 * user has a data folder, from a copy made there first. Only files the copy lacks are copied. The
 * file is opened through openFiles, so a window already showing the sample is just brought
 * forward.
 */
#include "files/samplefiles.h"

#include "documents/documenthost.h"
#include "documents/editorstate.h"
#include "files/filecommands.h"
#include "files/safewrite.h"
#include "platform/dialogs.h"
#include "platform/programtitle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const char *const SampleProgram = "checker.asm";

void showProblem(EditorState &state, const QString &text)
{
    state.dialogs().showMessage({text, programTitle(), MessageIcon::Exclamation, MessageButtons::Ok});
}

// Copies every file of the sample folder that the user's copy lacks; false
// (with the user told) when one could not be copied.
bool copyMissingFiles(EditorState &state, const QString &from, const QString &to)
{
    if (!QDir().mkpath(to)) {
        showProblem(state, QObject::tr("Can't make the folder %1 for the sample program.").arg(to));
        return false;
    }
    const QFileInfoList files = QDir(from).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo &file : files) {
        const QString target = QDir(to).filePath(file.fileName());
        // exists() follows links and is false for a dangling one, so that case is tested as well:
        // any name already taken in the copy is left untouched.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            continue;
        QFile source(file.filePath());
        QString error;
        // Each failing step sets error and falls through to the message. Only a finished write
        // continues the loop, so the first failure ends the copy and later files are not tried.
        if (!source.open(QIODevice::ReadOnly))
            error = source.errorString();
        else if (const QByteArray bytes = source.readAll(); source.error() != QFileDevice::NoError)
            error = source.errorString();
        else if (writeFileAtomically(target, bytes, &error))
            continue;
        showProblem(state, QObject::tr("Can't copy the sample program to %1\n%2").arg(to, error));
        return false;
    }
    return true;
}

} // namespace

QString sampleFolder(const QString &programFolder)
{
    const QDir program(programFolder);
    // samples/ beside the program is tried first, so a build folder's own samples win over those
    // of an installed package.
    for (const QString &folder : {program.filePath(QStringLiteral("samples")),
                                  program.filePath(QStringLiteral(QUILLON_INSTALLED_SAMPLE_FOLDER))}) {
        if (QFileInfo(QDir(folder).filePath(QLatin1String(SampleProgram))).isFile())
            return QDir::cleanPath(folder);
    }
    return {};
}

void openSampleProgram(DocumentHost &host)
{
    EditorState &state = host.state();
    const QString installed = sampleFolder(state.programFolder());
    if (installed.isEmpty()) {
        showProblem(state, QObject::tr("The sample program is not installed."));
        return;
    }
    QString folder = installed;
    if (!state.userFolder().isEmpty()) {
        folder = QDir(state.userFolder()).filePath(QStringLiteral("samples"));
        if (!copyMissingFiles(state, installed, folder))
            return;
    }
    openFiles(host, {QDir(folder).filePath(QLatin1String(SampleProgram))});
}
