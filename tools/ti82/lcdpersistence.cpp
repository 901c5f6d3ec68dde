#include "lcdpersistence.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ti82 {

LcdPersistence::LcdPersistence()
{
    reset(0);
}

void LcdPersistence::reset(uint64_t now)
{
    for (std::deque<Change> &row : m_rows) {
        row.clear();
        row.push_back({now, Bytes{}});
    }
    m_start = now;
    m_latest = now;
}

double LcdPersistence::weightWithin(uint64_t age)
{
    // The two windows one after the other weigh the past by a trapezoid:
    // rising over the short window, flat, falling over the last stretch.
    // This is its integral from now back to `age`.
    constexpr double a = double(ShortWindow);
    constexpr double b = double(LongWindow);
    if (age >= Window)
        return 1.0;
    const double u = double(age);
    if (u <= a)
        return u * u / (2 * a * b);
    if (u <= b)
        return a / (2 * b) + (u - a) / b;
    const double rest = a + b - u;
    return 1.0 - rest * rest / (2 * a * b);
}

void LcdPersistence::setRow(int y, const uint8_t *bytes, uint64_t now)
{
    if (y < 0 || y >= Height)
        return;
    if (now < m_latest) {
        // Time went back (a state loaded): the glass as it stands, from now.
        std::array<Bytes, Height> glass;
        for (int r = 0; r < Height; ++r)
            glass[size_t(r)] = m_rows[size_t(r)].back().bytes;
        reset(now);
        for (int r = 0; r < Height; ++r)
            m_rows[size_t(r)].front().bytes = glass[size_t(r)];
    }
    m_latest = now;
    std::deque<Change> &row = m_rows[size_t(y)];
    Bytes value;
    std::memcpy(value.data(), bytes, RowBytes);
    if (row.back().bytes == value)
        return;
    if (row.size() > 1 && now - row.back().at < Merge)
        row.back().bytes = value;
    else
        row.push_back({now, value});
    // A change followed by another before the window began no longer shows.
    while (row.size() > 1 && now - std::min(now, row[1].at) >= Window)
        row.pop_front();
}

void LcdPersistence::levels(uint64_t now, uint8_t *out) const
{
    now = std::max(now, m_latest);
    const double total = weightWithin(now - m_start);
    std::array<double, Width> dark;
    for (int y = 0; y < Height; ++y) {
        const std::deque<Change> &row = m_rows[size_t(y)];
        uint8_t *const line = out + y * Width;
        if (total <= 0) {
            for (int x = 0; x < Width; ++x)
                line[x] = (row.back().bytes[size_t(x / 8)] & (0x80 >> (x % 8))) ? 255 : 0;
            continue;
        }
        dark.fill(0);
        for (size_t i = 0; i < row.size(); ++i) {
            // The change shows from its moment (not before the reset) to the next.
            const uint64_t from = std::max(row[i].at, m_start);
            const uint64_t to = i + 1 < row.size() ? row[i + 1].at : now;
            const double weight = weightWithin(now - std::min(now, from)) - weightWithin(now - std::min(now, to));
            if (weight <= 0)
                continue;
            for (int c = 0; c < RowBytes; ++c) {
                const uint8_t byte = row[i].bytes[size_t(c)];
                if (!byte)
                    continue;
                for (int bit = 0; bit < 8; ++bit)
                    if (byte & (0x80 >> bit))
                        dark[size_t(8 * c + bit)] += weight;
            }
        }
        for (int x = 0; x < Width; ++x)
            line[x] = uint8_t(std::lround(std::min(1.0, dark[size_t(x)] / total) * 255));
    }
}

} // namespace ti82
