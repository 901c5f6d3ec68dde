#pragma once

#include "debug/sourcemap.h"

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

private:
    QList<Line> m_lines;
    quint64 m_total = 0;
};
