#pragma once

#include "lang/sprites.h"

#include <QDockWidget>
#include <QList>
#include <QPointer>
#include <QTimer>

class DocumentHost;
class PictureEditor;
class QListWidget;
class QListWidgetItem;
class frmNotePad;

// The Sprites pane: a dock at the side of the main window showing every
// sprite of the active document and of the includes its latest assembly
// read, each as a picture with its label (a masked sprite with its mask
// beside it, a grey one in its shades). A click goes to the sprite's rows;
// a double-click on one of the document's own opens it in the sprite editor.
// The main window owns the pane; the pane follows the active document
// through a guarded pointer and edits through the PictureEditor it is given
// (its own sprite editor unless a test hands it another).
class SpritesPane : public QDockWidget {
    Q_OBJECT

public:
    SpritesPane(DocumentHost &host, QWidget *parent);
    ~SpritesPane() override;

    // Follows document (none: empties the list).
    void showDocument(frmNotePad *document);
    void setPictureEditor(PictureEditor &editor) { m_editor = &editor; }

    QListWidget *list() const { return m_list; }
    // The sprite of a row, as the list shows it.
    struct Entry {
        QString path; // empty: the document itself
        z80lang::Sprite sprite;
    };
    const QList<Entry> &entries() const { return m_entries; }
    // Reads the sprites again now (the pane does so on its own shortly after a change).
    void refresh();
    // Shows the rows of the sprite at row, as a click does.
    void open(int row);
    // Opens the sprite at row in the sprite editor, as a double-click does.
    void edit(int row);

private:
    DocumentHost &m_host;
    QListWidget *m_list;
    QList<Entry> m_entries;
    QPointer<frmNotePad> m_document;
    QList<QMetaObject::Connection> m_documentConnections;
    QTimer m_refresh;
    std::unique_ptr<PictureEditor> m_ownEditor;
    PictureEditor *m_editor;
};
