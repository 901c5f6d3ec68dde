#pragma once

#include "debug/sourcemap.h"

#include <QHash>
#include <QList>

// A run's cycle profile by source line: the T-states of all of a line's
// bytes, the executions of its first instruction that ran, from the
// machine's per-address figures and the map of the build that ran.
class LineProfile {
public:
    struct Line {
        SourceLocation location;
        quint64 executions = 0;
        quint64 tstates = 0;
    };

    LineProfile() = default;
    // executions and tstates: 65536 entries each (anything else gives an empty profile).
    LineProfile(const QList<quint64> &executions, const QList<quint64> &tstates, const SourceMap &map);

    // Every line that ran, the most T-states first (then by file and line).
    const QList<Line> &lines() const { return m_lines; }
    // The T-states of all the lines.
    quint64 total() const { return m_total; }
    // The heat of each line (from 0) of the file at path that put bytes into
    // the program, as TextBox::setHeat takes it: 1 to levels by its share of
    // the hottest line's T-states, 0 for a line that never ran.
    QHash<qint64, int> heat(const QString &path, const SourceMap &map, int levels) const;

private:
    QList<Line> m_lines;
    quint64 m_total = 0;
};
