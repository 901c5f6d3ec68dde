#pragma once

#include "testsession.h"

#include <QDockWidget>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

// The Tests pane: a dock at the bottom of the main window, hidden until
// tests run, with a row for each test as it ends (its name, result, time,
// T-states and, for one that failed, what failed) and the summary.
// Activating a row asks for the line of the failing assertion (or of the
// test); the main window shows it. It keeps no documents, only paths.
class TestsPane : public QDockWidget {
    Q_OBJECT

public:
    explicit TestsPane(QWidget *parent = nullptr);

    // Empties the list for a run of `source`, and shows the pane.
    void begin(const QString &source);
    void add(const TestOutcome &outcome);
    void finish(const QString &summary, bool allPassed);

    QTreeWidget *list() const { return m_list; }
    QString summary() const;

signals:
    void locationActivated(const QString &path, int line);

private:
    void activated(QTreeWidgetItem *item);

    QLabel *m_summary;
    QTreeWidget *m_list;
};
