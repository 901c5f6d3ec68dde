#include "build/listingcommand.h"

#include "assembly/documentassembly.h"
#include "build/buildpaths.h"
#include "documents/documenthost.h"
#include "documents/frmnotepad.h"
#include "documents/program.h"
#include "documents/textbox.h"
#include "files/documentfiles.h"
#include "files/filecommands.h"
#include "files/safewrite.h"
#include "platform/programtitle.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>

namespace {

void tell(Program &program, const QString &text, MessageIcon icon = MessageIcon::Exclamation)
{
    program.dialogs().showMessage({text, ProgramTitle(), icon, MessageButtons::Ok});
}

// The window that shows path and has not been changed, to show the new listing in.
frmNotePad *unchangedWindowOf(Program &program, const QString &path)
{
    for (frmNotePad *window : program.documents().openWindows()) {
        if (!window->isUntitled() && window->caption() == path && !program.documents().state(window->slot()).Changed)
            return window;
    }
    return nullptr;
}

} // namespace

void MakeListing(frmNotePad &document)
{
    if (!SaveDocument(document))
        return;
    DocumentHost &host = document.host();
    Program &program = host.program();
    const BuildPaths paths = BuildPaths::inFolder(program.ProgramFolder() + QStringLiteral("/exec"),
                                                  document.caption());
    if (paths.base.isEmpty()) {
        tell(program, QObject::tr("%1 has no name before its extension, so the listing cannot be named after it.")
                          .arg(paths.fileName));
        return;
    }
    const QString listing = paths.sourceFolder + QLatin1Char('/') + paths.base + QStringLiteral(".lst");
    if (QFileInfo(listing).fileName().compare(paths.fileName, Qt::CaseInsensitive) == 0) {
        tell(program, QObject::tr("%1 has the name of its own listing, which would replace it. Save it under "
                                  "another name, then ask for the listing.")
                          .arg(paths.fileName));
        return;
    }

    QFile source(paths.source);
    if (!source.open(QIODevice::ReadOnly)) {
        tell(program, QObject::tr("Can't read file: %1\n%2").arg(paths.source, source.errorString()));
        return;
    }
    DocumentAssembly assembly;
    assembly.assemble(source.readAll(), paths.source,
                      {paths.sourceFolder, program.ProgramFolder() + QStringLiteral("/exec")});
    const QByteArray text = assembly.listing();
    QString error;
    if (!writeFileAtomically(listing, text, &error)) {
        tell(program, QObject::tr("Can't write file: %1\n%2").arg(listing, error));
        return;
    }

    if (frmNotePad *shown = unchangedWindowOf(program, listing)) {
        shown->Text1->loadBytes(text);
        program.documents().state(shown->slot()).Changed = false;
        host.activateDocument(shown);
    } else if (LoadDocument(host, listing)) {
        program.editButtons().showAgain();
    }
    if (const int errors = assembly.errorCount(); errors > 0)
        tell(program, QObject::tr("%1 has %n error(s); the listing shows where the assembler stopped making bytes. "
                                  "Compile it (F2) to see the messages.",
                                  nullptr, errors)
                          .arg(paths.fileName));
}
