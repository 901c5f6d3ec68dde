#include "edit/gotodefinition.h"

#include "asm/charclass.h"
#include "assembly/documentassembly.h"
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
        document.Text1->selectLine(symbol.line - 1);
        return;
    }
    showLineOfFile(document.host(), symbol.path, symbol.line);
}

} // namespace

void goToDefinition(frmNotePad &document)
{
    const DocumentAssembly *assembly = document.assembly(true);
    DocumentHost &host = document.host();
    if (!assembly) {
        host.showStatus(QObject::tr("Go to Definition works in Z80 sources."));
        return;
    }
    const TextBox &box = *document.Text1;
    const QString name = nameAt(box, box.caretPosition());
    if (name.isEmpty()) {
        host.showStatus(QObject::tr("No name at the caret."));
        return;
    }
    const std::optional<ProgramSymbol> symbol = assembly->definition(name, int(box.caretLine()) + 1);
    if (!symbol) {
        host.showStatus(QObject::tr("%1 is not defined.").arg(name));
        return;
    }
    goTo(document, *symbol);
}

void showLabels(frmNotePad &document)
{
    const DocumentAssembly *assembly = document.assembly(true);
    if (!assembly) {
        document.host().showStatus(QObject::tr("Labels are listed for Z80 sources."));
        return;
    }
    frmLabels dialog(assembly->symbols(), &document);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (const std::optional<ProgramSymbol> chosen = dialog.chosen())
        goTo(document, *chosen);
}
