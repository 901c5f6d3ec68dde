#pragma once

#include <QList>
#include <QObject>

class DocumentHost;
class SourceMap;
class frmNotePad;

// The breakpoints of the session: the markers in the text boxes, which move
// with their lines as the text is edited. Owned by the session.
class BreakpointBook : public QObject {
    Q_OBJECT

public:
    BreakpointBook(DocumentHost &host, QObject *parent);

    // A breakpoint on line (from 0) of document, or off.
    void toggle(frmNotePad &document, qint64 line);
    // The addresses the breakpoints stand at in the program map was made of.
    QList<quint16> addresses(const SourceMap &map) const;

signals:
    // A breakpoint was set or taken away.
    void changed();

private:
    DocumentHost &m_host;
};
