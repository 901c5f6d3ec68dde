#pragma once

#include <QDockWidget>
#include <QList>
#include <QPointer>
#include <QString>

class DocumentHost;
class QListWidget;
class QListWidgetItem;
class frmNotePad;

// The References pane: a dock at the bottom of the main window, hidden until
// Find All References fills it, listing every place a name is used (file,
// line, the line's text). Activating an entry shows its line: in the document
// the search started from while that window is open, else in the window of
// its file, opened when none shows it. The main window owns the pane; the
// pane keeps the paths and, for the searched document, a guarded pointer.
class ReferencesPane : public QDockWidget {
    Q_OBJECT

public:
    ReferencesPane(DocumentHost &host, QWidget *parent);

    // A place the name is used; line counts from 1.
    struct Entry {
        QString path;                  // the file; empty with document
        QPointer<frmNotePad> document; // set for places in the searched document
        int line = 0;
        QString text;
    };
    // Shows the places of name and the pane.
    void showReferences(const QString &name, const QList<Entry> &entries);

    // Takes the entries away: a rename has changed the places they show.
    void forget();

    QListWidget *list() const { return m_list; }
    // Shows the line of the entry at row, as activating it does.
    void open(int row);

private:
    void activated(QListWidgetItem *item);

    DocumentHost &m_host;
    QListWidget *m_list;
    QList<Entry> m_entries;
};
