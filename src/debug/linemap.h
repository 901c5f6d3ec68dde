#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

// How the lines of a text as it was map to its lines as it is after edits:
// the lines both share, found as the longest run of unchanged lines (a line
// diff), keep their pairing; a line that was taken away has no line now, and
// a line added since has no line before. CR, LF and CR LF each end a line,
// as in the text box. Lines count from 1.
class LineMap {
public:
    // No edit: every line is itself.
    LineMap() = default;
    LineMap(const QByteArray &before, const QByteArray &after);

    std::optional<int> after(int lineBefore) const;
    std::optional<int> before(int lineAfter) const;
    bool unchanged() const { return m_unchanged; }

private:
    static std::optional<int> lookUp(const std::vector<int> &lines, int line);

    bool m_unchanged = true;
    std::vector<int> m_after;  // for each line before (from 0), its line after (from 0) or -1
    std::vector<int> m_before; // and back
};
