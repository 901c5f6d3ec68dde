#pragma once

#include "debug/sourcemap.h"

#include "ti82/cycleprofile.h"

#include <QHash>
#include <QList>

#include <vector>

// A run's cycle profile by source line: the T-states of all of a line's
// bytes, the executions of its first instruction that ran, from the
// machine's per-address figures and the map of the build that ran; and,
// when given, each routine's calls and inclusive T-states (each call's
// share of the run).
class LineProfile {
public:
    struct Line {
        SourceLocation location;
        quint64 executions = 0;
        quint64 tstates = 0;
    };

    // A routine: where the calls went, named from the map, its line (and
    // whether it has one: code no source line put there has none), how
    // often it was called and its inclusive T-states.
    struct Call {
        quint16 address = 0;
        QString name;
        SourceLocation location;
        bool hasLine = false;
        quint64 calls = 0;
        quint64 tstates = 0;
    };

    LineProfile() = default;
    // executions and tstates: 65536 entries each (anything else gives an empty profile).
    LineProfile(const QList<quint64> &executions, const QList<quint64> &tstates, const SourceMap &map);

    // Every line that ran, the most T-states first (then by file and line).
    const QList<Line> &lines() const { return m_lines; }
    // The T-states of all the lines.
    quint64 total() const { return m_total; }
    // Every T-state of the run: the lines', those of code no line put there
    // (the ROM, CrASH's calls) and taking interrupts; what a routine's
    // inclusive T-states are a share of.
    quint64 runTotal() const { return m_runTotal + m_interruptTstates; }
    void setInterruptTstates(quint64 tstates) { m_interruptTstates = tstates; }
    // The routines' figures as ti82::CycleProfile::calls() gives them; kept
    // the most T-states first (then by address).
    void setCalls(const std::vector<ti82::CycleProfile::Call> &calls, const SourceMap &map);
    const QList<Call> &calls() const { return m_calls; }
    // The heat of each line (from 0) of the file at path that put bytes into
    // the program, as TextBox::setHeat takes it: 1 to levels by its share of
    // the hottest line's T-states, 0 for a line that never ran.
    QHash<qint64, int> heat(const QString &path, const SourceMap &map, int levels) const;

private:
    QList<Line> m_lines;
    QList<Call> m_calls;
    quint64 m_total = 0;
    quint64 m_runTotal = 0;
    quint64 m_interruptTstates = 0;
};
