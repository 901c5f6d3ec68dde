#include "app/documentstatusbar.h"

#include "documents/caretstatus.h"
#include "documents/frmnotepad.h"
#include "documents/textbox.h"

#include <QLabel>

DocumentStatusBar::DocumentStatusBar(QWidget *parent)
    : QStatusBar(parent)
    , m_position(new QLabel(this))
    , m_selection(new QLabel(this))
    , m_code(new QLabel(this))
    , m_message(new QLabel(this))
{
    m_message->setObjectName(QStringLiteral("markMessage"));
    addWidget(m_message, 1);
    setObjectName(QStringLiteral("statusBar"));
    // Permanent: a command's message on the left leaves them in place.
    addPermanentWidget(m_code);
    addPermanentWidget(m_selection);
    addPermanentWidget(m_position);
}

void DocumentStatusBar::follow(frmNotePad *document)
{
    if (document == m_document && !m_connections.isEmpty())
        return;
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_document = document;
    if (document) {
        TextBox *box = document->Text1;
        m_connections << connect(box, &QsciScintilla::cursorPositionChanged, this, &DocumentStatusBar::refresh)
                      << connect(box, &QsciScintilla::selectionChanged, this, &DocumentStatusBar::refresh)
                      << connect(document, &frmNotePad::assemblyChanged, this, &DocumentStatusBar::refresh);
    }
    refresh();
}

void DocumentStatusBar::refresh()
{
    if (!m_document) {
        m_position->clear();
        m_selection->clear();
        m_code->clear();
        m_message->clear();
        return;
    }
    // What was last assembled: the code counter never waits for the assembler
    // while the user types; it catches up when the assembly of the new text
    // arrives. A document assembled only when a command needs it would not
    // catch up: there, counts of the lines as they were before a change are
    // no counts at all, and nothing is counted until it is assembled again.
    const DocumentCodeModel *model = m_document->codeModel();
    std::shared_ptr<const CodeModel> assembly = model ? model->latest() : nullptr;
    if (assembly && !model->isCurrent() && !m_document->assemblesAsTyped())
        assembly = nullptr;
    const CaretStatus status = CaretStatus::of(*m_document->Text1, assembly.get());
    m_position->setText(status.position);
    m_selection->setText(status.selection);
    m_code->setText(status.code);
    const TextBox &box = *m_document->Text1;
    m_message->setText(box.markMessages(box.caretLine()).join(QLatin1String("  |  ")));
}
