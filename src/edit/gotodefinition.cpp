/*
 * Finds the name around the caret by scanning the bytes of its line, then defers the lookup
 * through whenAssembled so it runs on a code model of the current text. goToDefinition asks the
 * model for the definition visible from the caret's line, and showLabels offers every symbol in
 * frmLabels. Both end in goTo, which selects the line in this window for a symbol with no path and
 * hands other files to showLineOfFile.
 */
#include "edit/gotodefinition.h"

#include "asm/charclass.h"
#include "codemodel/codemodel.h"
#include "documents/documenthost.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"
#include "edit/frmlabels.h"
#include "files/filecommands.h"

#include <QObject>

namespace {

// What an expression may name, as the assembler reads it.
using z80asm::chars::isNameChar;

// The name the caret stands in or right after; empty when there is none.
QString nameAt(const TextBox &box, qint64 position)
{
    const qint64 lineStart = box.lineStartOf(position);
    const QByteArrayView line = box.rangeView(lineStart, box.nextLineStartOf(position));
    qint64 start = position - lineStart;
    qint64 end = start;
    // start walks left and end walks right over name characters from the caret, so a caret inside
    // a name or just after it covers the whole name; both stay within the line's bytes.
    while (start > 0 && isNameChar(line.at(start - 1)))
        --start;
    while (end < line.size() && isNameChar(line.at(end)))
        ++end;
    // A number is no name: names start with a letter, `_` or `.`.
    if (start == end || z80asm::chars::isDigit(line.at(start)))
        return {};
    return QString::fromLatin1(line.sliced(start, end - start));
}

void goTo(frmNotePad &document, const ProgramSymbol &symbol)
{
    if (symbol.path.isEmpty()) {
        document.host().activateDocument(&document);
        // Symbol lines count from 1, while selectLine counts from 0.
        document.Text1->selectLine(symbol.line - 1);
        return;
    }
    showLineOfFile(document.host(), symbol.path, symbol.line);
}

} // namespace

void goToDefinition(frmNotePad &document)
{
    DocumentHost &host = document.host();
    const TextBox &box = *document.Text1;
    const QString name = nameAt(box, box.caretPosition());
    if (!document.codeModel()) {
        host.showStatus(QObject::tr("Go to Definition works in Z80 sources."));
        return;
    }
    if (name.isEmpty()) {
        host.showStatus(QObject::tr("No name at the caret."));
        return;
    }
    // The name and its line as they are when the user asked, whatever is typed meanwhile.
    const int line = int(box.caretLine()) + 1;
    document.whenAssembled([&document, name, line](const CodeModel &model) {
        const std::optional<ProgramSymbol> symbol = model.definition(name, line);
        if (!symbol) {
            document.host().showStatus(QObject::tr("%1 is not defined.").arg(name));
            return;
        }
        goTo(document, *symbol);
    });
    // The notice shows only while assembly is still running.
    if (document.codeModel()->isAssembling())
        host.showStatus(QObject::tr("Assembling to find %1...").arg(name));
}

void showLabels(frmNotePad &document)
{
    if (!document.codeModel()) {
        document.host().showStatus(QObject::tr("Labels are listed for Z80 sources."));
        return;
    }
    document.whenAssembled([&document](const CodeModel &model) {
        // The dialog lives only for this call and is modal over the document window; a cancel, or
        // an accept with no row, ends without a move.
        frmLabels dialog(model.symbols(), &document);
        if (dialog.exec() != QDialog::Accepted)
            return;
        if (const std::optional<ProgramSymbol> chosen = dialog.chosen())
            goTo(document, *chosen);
    });
    if (document.codeModel()->isAssembling())
        document.host().showStatus(QObject::tr("Assembling..."));
}
