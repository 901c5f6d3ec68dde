/*
 * Gathers what one test run needs from a notepad window and hands it to the session as a
 * TestSession::Request: the text as it stands in the editor, the file's path and name, the sibling
 * BASE_test file, and the include folders. When the session is already busy, it only posts a
 * status message.
 */
#include "runtests.h"

#include "testsession.h"

#include "codemodel/codemodel.h"
#include "documents/documenthost.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

void runTests(frmNotePad &document, TestSession &session)
{
    DocumentHost &host = document.host();
    // A run under way keeps its own request; this one is dropped, not queued.
    if (session.running()) {
        host.showStatus(QCoreApplication::translate("runTests", "The tests are still running."));
        return;
    }
    TestSession::Request request;
    request.text = document.Text1->bytes();
    QString path;
    // An untitled document has no path, so path stays empty, no sibling test file is named, and
    // the caption serves as the display name.
    if (!document.isUntitled()) {
        const QFileInfo file(document.caption());
        path = file.absoluteFilePath();
        request.displayName = file.fileName();
        // For "/src/game.z80" this names "/src/game_test.z80": completeBaseName keeps everything
        // before the last dot.
        request.testsBeside = file.absoluteDir().filePath(file.completeBaseName() + QStringLiteral("_test.")
                                                          + file.suffix());
    } else {
        request.displayName = document.caption();
    }
    request.path = path;
    // Includes are found as the build finds them.
    const IncludeSearch includes = IncludeSearch::forSource(path, host.shippedIncludeFolder(),
                                                            host.shippedIncludeNames());
    // The search gives std::string paths; QFile::decodeName turns them back into the QString the
    // request takes.
    for (const std::string &folder : includes.folderPaths())
        request.includeFolders << QFile::decodeName(QByteArray::fromStdString(folder));
    for (const std::string &shipped : includes.shippedPaths())
        request.shippedIncludes << QFile::decodeName(QByteArray::fromStdString(shipped));
    session.start(request);
}
