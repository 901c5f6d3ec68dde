#include "build/listingcommand.h"

#include "build/buildpaths.h"
#include "codemodel/codemodel.h"
#include "documents/documenthost.h"
#include "documents/editorstate.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "files/documentfiles.h"
#include "files/filecommands.h"
#include "files/safewrite.h"
#include "platform/programtitle.h"

#include <QFileInfo>
#include <QObject>

namespace {

void tell(EditorState &state, const QString &text, MessageIcon icon = MessageIcon::Exclamation)
{
    state.dialogs().showMessage({text, programTitle(), icon, MessageButtons::Ok});
}

// The window that shows path and has not been changed, to show the new listing in.
frmNotePad *unchangedWindowOf(EditorState &state, const QString &path)
{
    for (frmNotePad *window : state.documents().openWindows()) {
        if (!window->isUntitled() && window->caption() == path && !state.documents().state(window->slot()).changed)
            return window;
    }
    return nullptr;
}

} // namespace

void makeListing(frmNotePad &document)
{
    if (!saveDocument(document))
        return;
    DocumentHost &host = document.host();
    EditorState &state = host.state();
    const BuildPaths paths = BuildPaths::inFolder(state.buildFolder().includeFolder(), document.caption());
    if (paths.base.isEmpty()) {
        tell(state, QObject::tr("%1 has no name before its extension, so the listing cannot be named after it.")
                        .arg(paths.fileName));
        return;
    }
    const QString listing = paths.sourceFolder + QLatin1Char('/') + paths.base + QStringLiteral(".lst");
    if (QFileInfo(listing).fileName().compare(paths.fileName, Qt::CaseInsensitive) == 0) {
        tell(state, QObject::tr("%1 has the name of its own listing, which would replace it. Save it under "
                                "another name, then ask for the listing.")
                        .arg(paths.fileName));
        return;
    }

    // Just saved, the window's text is the file's: its code model is the file's.
    document.whenAssembled([&host, &state, paths, listing](const CodeModel &model) {
        const QByteArray text = model.listing();
        QString error;
        if (!writeFileAtomically(listing, text, &error)) {
            tell(state, QObject::tr("Can't write file: %1\n%2").arg(listing, error));
            return;
        }

        if (frmNotePad *shown = unchangedWindowOf(state, listing)) {
            shown->Text1->loadBytes(text);
            state.documents().state(shown->slot()).changed = false;
            host.activateDocument(shown);
        } else if (loadDocument(host, listing)) {
            state.editButtons().showAgain();
        }
        if (const int errors = model.errorCount(); errors > 0)
            tell(state, QObject::tr("%1 has %n error(s); the listing shows where the assembler stopped making bytes. "
                                    "Compile it (F2) to see the messages.",
                                    nullptr, errors)
                            .arg(paths.fileName));
    });
}