#pragma once

#include "debug/machinesnapshot.h"
#include "debug/watchexpression.h"

#include <QHash>
#include <QList>
#include <QWidget>

class QTableWidget;
class SettingsStore;

// The Watch pane of the TI-82 window: expressions typed in the last, empty
// row, each with how to show it, their values worked out at every stop.
// The list belongs to the program's document: another program brings its
// own list back, and with a store each list is kept across sessions under
// its program file's canonical path. Clearing an expression removes its row.
// Owns its widgets; the map it is given must outlive each update, the store
// the pane.
class WatchPane : public QWidget {
    Q_OBJECT

public:
    explicit WatchPane(QWidget *parent = nullptr);

    // Where the lists are kept between sessions; none: only while the editor runs.
    void setStore(SettingsStore *store) { m_store = store; }
    // Switches to the watches of the program at path (its own list kept).
    void setProgram(const QString &path);
    void addWatch(const QString &text, WatchExpression::Format format);
    // Works every value out again for the machine at a stop.
    void update(const MachineSnapshot &snapshot, const SourceMap &map);
    QTableWidget *table() const { return m_table; }
    QList<WatchExpression> watches() const { return m_watches; }

private:
    void rebuild();
    void showValues();
    void expressionEdited(int row, int column);
    // The current list into the store.
    void keep();

    QTableWidget *m_table;
    QString m_program;
    QList<WatchExpression> m_watches;
    QHash<QString, QList<WatchExpression>> m_byProgram;
    MachineSnapshot m_snapshot;
    const SourceMap *m_map = nullptr;
    bool m_rebuilding = false;
    SettingsStore *m_store = nullptr;
};
