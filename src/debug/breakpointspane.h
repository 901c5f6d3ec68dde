#pragma once

#include "debug/sourcemap.h"
#include "ti82/machine.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

// The Breakpoints tab of the TI-82 window. Above, the source breakpoints as
// its owner hands them over (file, line, condition, hit count, an enabled
// box, and the error of a condition that does not compile, on its own row);
// the user's changes go out as signals and come back with the next list.
// Below, the data breakpoints, which the pane keeps itself: a read or write
// of a memory range, an IN or OUT of a port, added from the kind and range
// boxes, enabled, disabled and removed here; the whole list goes out at
// each change. Owns its widgets.
class BreakpointsPane : public QWidget {
    Q_OBJECT

public:
    struct SourceRow {
        QString path;
        int line = 0; // from 1
        bool enabled = true;
        QString condition;
        quint32 hitCount = 0; // 0: every hit stops
        QString error;        // why the condition cannot be used
    };
    enum SourceColumn { EnabledColumn, FileColumn, LineColumn, ConditionColumn, HitCountColumn, ErrorColumn };
    enum DataColumn { DataEnabledColumn, KindColumn, RangeColumn };

    explicit BreakpointsPane(QWidget *parent = nullptr);

    void setSourceBreakpoints(const QList<SourceRow> &rows);
    const QList<SourceRow> &sourceBreakpoints() const { return m_rows; }
    // Looks a label up for the range box.
    void setLabelLookup(std::function<std::optional<quint16>(const QString &)> lookup);
    // Adds a data breakpoint from the text of a range ("8000-80FF", a label,
    // "label+2", a port "10"); false with `error` set when it names none.
    bool addDataBreakpoint(ti82::DataBreakpoint::Kind kind, const QString &range, QString &error);
    const std::vector<ti82::DataBreakpoint> &dataBreakpoints() const { return m_data; }
    QTableWidget *sourceTable() const { return m_sourceTable; }
    QTableWidget *dataTable() const { return m_dataTable; }
    QComboBox *kindBox() const { return m_kind; }
    QLineEdit *rangeBox() const { return m_range; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *removeButton() const { return m_remove; }

signals:
    void sourceEnabledChanged(const QString &path, int line, bool enabled);
    void sourceConditionEdited(const QString &path, int line, const QString &condition);
    void sourceHitCountEdited(const QString &path, int line, quint32 hitCount);
    void sourceRemoved(const QString &path, int line);
    void lineActivated(const SourceLocation &location);
    void dataBreakpointsChanged(const std::vector<ti82::DataBreakpoint> &breakpoints);

private:
    void sourceItemChanged(QTableWidgetItem *item);
    void dataItemChanged(QTableWidgetItem *item);
    void showData();
    void addClicked();
    void removeClicked();
    std::optional<quint16> value(const QString &text) const;

    QTableWidget *m_sourceTable;
    QTableWidget *m_dataTable;
    QComboBox *m_kind;
    QLineEdit *m_range;
    QPushButton *m_add;
    QPushButton *m_remove;
    QList<SourceRow> m_rows;
    std::vector<ti82::DataBreakpoint> m_data;
    std::function<std::optional<quint16>(const QString &)> m_labels;
    bool m_filling = false;
};
