/*
 * Pairs the lines of two texts. splitLines cuts each text into line views; the constructor pairs
 * the equal lines at both ends, then runs a Myers diff on the middle, recording each pair in both
 * directions. after() and before() look lines up counting from 1, and unpaired lines have no
 * counterpart.
 */
#include "debug/linemap.h"

#include <QByteArrayView>
#include <QHash>

#include <algorithm>

namespace {

// A final line ending leaves an empty last line: "a\nb\n" gives "a", "b" and "". CR LF counts as
// one ending.
std::vector<QByteArrayView> splitLines(const QByteArray &text)
{
    std::vector<QByteArrayView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.emplace_back(text.constData() + start, i - start);
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    lines.emplace_back(text.constData() + start, text.size() - start);
    return lines;
}

// Beyond this many differing lines the middle of an edit is left unpaired:
// the trace of the diff grows with the square of it.
constexpr int MaxDifferences = 2000;

} // namespace

LineMap::LineMap(const QByteArray &before, const QByteArray &after)
{
    if (before == after)
        return;
    m_unchanged = false;
    const std::vector<QByteArrayView> a = splitLines(before);
    const std::vector<QByteArrayView> b = splitLines(after);
    m_after.assign(a.size(), -1);
    m_before.assign(b.size(), -1);
    const auto pair = [this](size_t x, size_t y) {
        m_after[x] = int(y);
        m_before[y] = int(x);
    };

    // The unchanged lines at both ends first: most edits touch one place.
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) {
        pair(head, head);
        ++head;
    }
    size_t tail = 0;
    // The bound keeps the tail away from lines the head already paired: with "A A" before and "A"
    // after, only the first A is paired.
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
        pair(a.size() - 1 - tail, b.size() - 1 - tail);
        ++tail;
    }
    const int n = int(a.size() - head - tail);
    const int m = int(b.size() - head - tail);
    if (n == 0 || m == 0)
        return;

    // Myers' diff of the middle, with the furthest reach of each diagonal
    // kept for every number of differences, to walk back along.
    const auto same = [&](int x, int y) { return a[head + size_t(x)] == b[head + size_t(y)]; };
    // When the middle needs more than MaxDifferences differences, the search ends with found at
    // -1, and only the ends stay paired.
    const int limit = std::min(n + m, MaxDifferences);
    std::vector<std::vector<int>> trace;
    std::vector<int> v(size_t(2 * limit + 3), 0);
    const int offset = limit + 1;
    int found = -1;
    // v[offset + k] is the furthest x reached on diagonal k = x - y, and offset keeps k from -d -
    // 1 to d + 1 inside v. After each d, the window from -d to d is copied into trace.
    for (int d = 0; d <= limit && found < 0; ++d) {
        for (int k = -d; k <= d; k += 2) {
            int x = (k == -d || (k != d && v[size_t(offset + k - 1)] < v[size_t(offset + k + 1)]))
                        ? v[size_t(offset + k + 1)]
                        : v[size_t(offset + k - 1)] + 1;
            int y = x - k;
            while (x < n && y < m && same(x, y)) {
                ++x;
                ++y;
            }
            v[size_t(offset + k)] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
        trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
    }
    if (found < 0)
        return;
    // Walking back from the end, each d returns to the diagonal it came from and pairs the matched
    // lines along the way. Example: a middle "B" against "X" ends at d = 2 with no match, so B and
    // X stay unpaired.
    int x = n;
    int y = m;
    for (int d = found; d > 0; --d) {
        const std::vector<int> &previous = trace[size_t(d - 1)];
        // trace[d - 1] starts at diagonal -(d - 1), hence the index k + d - 1.
        const auto reach = [&](int k) { return previous[size_t(k + d - 1)]; };
        const int k = x - y;
        const int fromK = (k == -d || (k != d && reach(k - 1) < reach(k + 1))) ? k + 1 : k - 1;
        const int fromX = reach(fromK);
        const int fromY = fromX - fromK;
        while (x > fromX && y > fromY) {
            --x;
            --y;
            pair(head + size_t(x), head + size_t(y));
        }
        x = fromX;
        y = fromY;
    }
    while (x > 0 && y > 0) {
        --x;
        --y;
        pair(head + size_t(x), head + size_t(y));
    }
}

std::optional<int> LineMap::lookUp(const std::vector<int> &lines, int line)
{
    // Lines count from 1 outside and from 0 inside. A line out of range, or one left unpaired,
    // gives none.
    if (line < 1 || size_t(line) > lines.size() || lines[size_t(line - 1)] < 0)
        return std::nullopt;
    return lines[size_t(line - 1)] + 1;
}

std::optional<int> LineMap::after(int lineBefore) const
{
    // Without edits, any number maps to itself, with no range check.
    if (m_unchanged)
        return lineBefore;
    return lookUp(m_after, lineBefore);
}

std::optional<int> LineMap::before(int lineAfter) const
{
    if (m_unchanged)
        return lineAfter;
    return lookUp(m_before, lineAfter);
}
