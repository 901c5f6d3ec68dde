#pragma once

#include "debug/machinesnapshot.h"
#include "debug/watchexpression.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <memory>

class QTableWidget;
class SettingsStore;

// The Watch pane of the TI-82 window: expressions typed in the last, empty
// row, each with how to show it, their values worked out at every stop.
// The list belongs to the program's document: another program brings its
// own list back, and with a store each list is kept across sessions under
// its program file's canonical path. Clearing an expression removes its row.
// Owns its widgets and shares the map of the last stop (a build replaces the
// session's map while the pane still shows values from it); the store must
// outlive the pane.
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
    void update(const MachineSnapshot &snapshot, std::shared_ptr<const SourceMap> map);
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
    std::shared_ptr<const SourceMap> m_map;
    bool m_rebuilding = false;
    SettingsStore *m_store = nullptr;
};
