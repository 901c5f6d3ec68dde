#include "debug/breakpointbook.h"

#include "debug/sourcemap.h"
#include "documents/documenthost.h"
#include "documents/editorstate.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"

BreakpointBook::BreakpointBook(DocumentHost &host, QObject *parent)
    : QObject(parent)
    , m_host(host)
{
}

void BreakpointBook::toggle(frmNotePad &document, qint64 line)
{
    document.Text1->setBreakpoint(line, !document.Text1->hasBreakpoint(line));
    emit changed();
}

QList<quint16> BreakpointBook::addresses(const SourceMap &map) const
{
    QList<quint16> addresses;
    for (frmNotePad *window : m_host.state().documents().openWindows()) {
        if (window->isUntitled())
            continue;
        for (qint64 line : window->Text1->breakpointLines()) {
            if (const std::optional<quint16> address = map.address(window->caption(), int(line + 1));
                address && !addresses.contains(*address))
                addresses << *address;
        }
    }
    return addresses;
}
