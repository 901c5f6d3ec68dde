#pragma once

#include "debug/lineprofile.h"

#include <QWidget>

class QLabel;
class QTableWidget;

// The "Hottest lines" list of the TI-82 window: the lines of the last run
// that took the most T-states, with their share of all and how often they
// ran; below it the "Calls" list: the routines called, each with its
// inclusive T-states, their share of the run and how often it was called.
// Both are emptied when a run starts. Double-clicking a line or a routine
// asks for its line to be shown. Owns its widgets.
class ProfilePane : public QWidget {
    Q_OBJECT

public:
    static constexpr int MaxRows = 100;

    explicit ProfilePane(QWidget *parent = nullptr);

    void setProfile(const LineProfile &profile);
    void clear();
    QTableWidget *table() const { return m_table; }
    QTableWidget *callTable() const { return m_calls; }
    const LineProfile &profile() const { return m_profile; }

signals:
    void lineActivated(const SourceLocation &location);

private:
    QTableWidget *m_table;
    QTableWidget *m_calls;
    QLabel *m_total;
    QLabel *m_callsTitle;
    LineProfile m_profile;
};
