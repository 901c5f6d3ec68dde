/*
 * Turns per-address counts of executions and T-states over the whole 64K space into
 * per-source-line figures through the SourceMap, sorted hottest first. It also keeps a list of
 * called routines sorted by their T-states. heat() grades one file's lines for display. Lists of
 * any length other than 0x10000 leave the profile empty.
 */
#include "debug/lineprofile.h"

#include <QHash>

#include <algorithm>

LineProfile::LineProfile(const QList<quint64> &executions, const QList<quint64> &tstates, const SourceMap &map)
{
    if (executions.size() != 0x10000 || tstates.size() != 0x10000)
        return;
    QHash<QString, QHash<int, int>> index; // path -> line -> entry in m_lines
    for (int address = 0; address < 0x10000; ++address) {
        if (!executions[address] && !tstates[address])
            continue;
        // m_runTotal counts every address that ran; m_total counts only those with a source line.
        m_runTotal += tstates[address];
        const std::optional<SourceLocation> where = map.location(quint16(address));
        if (!where)
            continue;
        QHash<int, int> &byLine = index[where->path];
        auto it = byLine.find(where->line);
        if (it == byLine.end()) {
            it = byLine.insert(where->line, int(m_lines.size()));
            m_lines.append({*where, 0, 0});
        }
        Line &line = m_lines[*it];
        // A line's execution count is that of its lowest address with a nonzero count. Its
        // T-states are summed over all its addresses.
        if (!line.executions)
            line.executions = executions[address];
        line.tstates += tstates[address];
        m_total += tstates[address];
    }
    std::sort(m_lines.begin(), m_lines.end(), [](const Line &a, const Line &b) {
        if (a.tstates != b.tstates)
            return a.tstates > b.tstates;
        if (a.location.path != b.location.path)
            return a.location.path < b.location.path;
        return a.location.line < b.location.line;
    });
}

void LineProfile::setCalls(const std::vector<ti82::CycleProfile::Call> &calls, const SourceMap &map)
{
    m_calls.clear();
    for (const ti82::CycleProfile::Call &figures : calls) {
        Call call;
        call.address = figures.address;
        call.name = map.nameOf(figures.address);
        const std::optional<SourceLocation> where = map.location(figures.address);
        call.hasLine = where.has_value();
        // Without a source line, hasLine is false and location is a default SourceLocation.
        call.location = where.value_or(SourceLocation());
        call.calls = figures.calls;
        call.tstates = figures.tstates;
        m_calls.append(call);
    }
    std::sort(m_calls.begin(), m_calls.end(), [](const Call &a, const Call &b) {
        return a.tstates != b.tstates ? a.tstates > b.tstates : a.address < b.address;
    });
}

QHash<qint64, int> LineProfile::heat(const QString &path, const SourceMap &map, int levels) const
{
    QHash<qint64, int> heat;
    // Every line of the path with code in the image first gets level 0, so lines that never ran
    // still show as code. The keys count lines from 0.
    const int end = int(map.origin()) + int(map.image().size());
    for (int address = map.origin(); address < end && address < 0x10000; ++address) {
        const std::optional<SourceLocation> where = map.location(quint16(address));
        if (where && where->path == path)
            heat.insert(where->line - 1, 0);
    }
    const quint64 hottest = m_lines.isEmpty() ? 0 : m_lines.first().tstates;
    for (const Line &line : m_lines) {
        if (line.location.path != path)
            continue;
        // Levels scale against the hottest line of any file. With levels 4 and a hottest line of
        // 1000 T-states, a line of 1000 gets 4*1000/1001 = 3, stored as 4; a line of 250 gets 0,
        // stored as 1.
        const int level = hottest ? int(quint64(levels) * line.tstates / (hottest + 1)) : 0;
        heat.insert(line.location.line - 1, 1 + qMin(level, levels - 1));
    }
    return heat;
}
