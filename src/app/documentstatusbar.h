#pragma once

#include <QPointer>
#include <QStatusBar>

class QLabel;
class frmNotePad;

// The main window's status bar: on the right, where the caret of the active
// document stands, the length of its selection and, in a Z80 source, what
// the selected statements cost (the code counter); on the left what the marks
// on the caret's line say, and over it, for a few seconds, what a command had
// to say. Follows the one document it is given;
// owns its labels, never the document.
class DocumentStatusBar : public QStatusBar {
    Q_OBJECT

public:
    explicit DocumentStatusBar(QWidget *parent = nullptr);

    // Follows document (null: none is open) from now on.
    void follow(frmNotePad *document);
    // Says again what the followed document's caret and selection are.
    void refresh();

    QLabel *position() const { return m_position; }
    QLabel *selection() const { return m_selection; }
    QLabel *code() const { return m_code; }
    // What the marks on the caret's line say (an error, a warning).
    QLabel *message() const { return m_message; }

private:
    QPointer<frmNotePad> m_document;
    QList<QMetaObject::Connection> m_connections;
    QLabel *m_position;
    QLabel *m_selection;
    QLabel *m_code;
    QLabel *m_message;
};
