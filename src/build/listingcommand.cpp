/*
 * Saves the document, derives BASE.lst beside its source, then refuses or asks before replacing
 * anything the user could lose. The listing is written only once the document has been assembled,
 * and the check for unsaved changes in the listing's window runs both before waiting and again
 * inside the callback, since events run in between. The written file starts with Marker, so a
 * later run can replace it without asking.
 */
#include "build/listingcommand.h"

#include "build/buildfolder.h"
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

// A message with only an Ok button and the program's title, Exclamation unless told otherwise.
void tell(EditorState &state, const QString &text, MessageIcon icon = MessageIcon::Exclamation)
{
    state.dialogs().showMessage({text, programTitle(), icon, MessageButtons::Ok});
}

// Every listing this command writes begins with this, and a file that
// begins with it is replaced without a question: it holds nothing but a
// listing that can be made again.
const QByteArray Marker = "; Quillon 82 listing of ";

// Only the first Marker.size() bytes are compared; a file that cannot be opened, or is shorter,
// counts as not written here, so the user is asked.
bool writtenByListing(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(Marker.size()) == Marker;
}

} // namespace

void makeListing(frmNotePad &document)
{
    if (!saveDocument(document))
        return;
    DocumentHost &host = document.host();
    EditorState &state = host.state();
    // Of these paths only source, sourceFolder, fileName and base are used below; the listing goes
    // beside the source.
    const BuildPaths paths = BuildPaths::inFolder(host.buildFolder().includeFolder(), document.caption());
    // Example: ".z80" has an empty base, which would give a listing named ".lst".
    if (paths.base.isEmpty()) {
        tell(state, QObject::tr("%1 has no name before its extension, so the listing cannot be named after it.")
                        .arg(paths.fileName));
        return;
    }
    const QString listing = paths.sourceFolder + QLatin1Char('/') + paths.base + QStringLiteral(".lst");
    // Compared without case, so a source saved as PROG.LST, whose listing would be PROG.lst, is
    // refused.
    if (QFileInfo(listing).fileName().compare(paths.fileName, Qt::CaseInsensitive) == 0) {
        tell(state, QObject::tr("%1 has the name of its own listing, which would replace it. Save it under "
                                "another name, then ask for the listing.")
                        .arg(paths.fileName));
        return;
    }

    // The listing's window keeps unsaved changes; the file is not replaced
    // under them.
    const auto refuseOverChanges = [&host, &state, listing] {
        // listing is captured by value, so the copy of this check inside the later callback still
        // holds it. Returns true after telling the user and bringing that window forward.
        frmNotePad *shown = windowOfFile(host, listing);
        if (!shown || !state.documents().state(shown->slot()).changed)
            return false;
        tell(state, QObject::tr("%1 is open with changes that are not saved. Save or close it, then ask for the "
                                "listing again.")
                        .arg(listing));
        host.activateDocument(shown);
        return true;
    };
    if (refuseOverChanges())
        return;
    // A missing file, or one that begins with Marker, is replaced without asking.
    if (QFileInfo::exists(listing) && !writtenByListing(listing)) {
        const MessageAnswer answer = state.dialogs().showMessage(
            {QObject::tr("%1 already exists and is not a listing this program wrote. Replace it with the "
                         "listing of %2?")
                 .arg(listing, paths.fileName),
             programTitle(), MessageIcon::Question, MessageButtons::YesNo});
        if (answer != MessageAnswer::Yes)
            return;
    }

    // Just saved, the window's text is the file's: its code model is the file's.
    document.whenAssembled([&host, &state, paths, listing, refuseOverChanges](const CodeModel &model) {
        // Events ran while the document was assembled: look at the listing's window again.
        if (refuseOverChanges())
            return;
        // Marker, then the source's name in file-name encoding and a newline, then the listing, so
        // writtenByListing recognises the file next time.
        const QByteArray text = Marker + QFile::encodeName(paths.fileName) + '\n' + model.listing();
        QString error;
        // On failure no window is touched.
        if (!writeFileAtomically(listing, text, &error)) {
            tell(state, QObject::tr("Can't write file: %1\n%2").arg(listing, error));
            return;
        }

        // A window already showing the listing gets the new bytes and is marked unchanged, since
        // its text now equals the file; otherwise the file opens in a new window.
        if (frmNotePad *shown = windowOfFile(host, listing)) {
            shown->Text1->loadBytes(text);
            state.documents().state(shown->slot()).changed = false;
            host.activateDocument(shown);
        } else if (loadDocument(host, listing)) {
            state.editButtons().showAgain();
        }
        // Told after the listing is shown; only errors count, not warnings.
        if (const int errors = model.errorCount(); errors > 0)
            tell(state, QObject::tr("%1 has %n error(s); the listing shows where the assembler stopped making bytes. "
                                    "Compile it (F2) to see the messages.",
                                    nullptr, errors)
                            .arg(paths.fileName));
    });
}
