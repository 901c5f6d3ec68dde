#include "lcdpersistence.h"

#include <algorithm>

namespace ti82 {

LcdPersistence::LcdPersistence(uint64_t window)
    : m_window(std::max<uint64_t>(window, 2))
    , m_darkTime(Pixels)
    , m_since(Pixels)
{
    for (Checkpoint &c : m_checkpoints)
        c.darkTime.assign(Pixels, 0);
    reset(0);
}

void LcdPersistence::reset(uint64_t now)
{
    m_glass.fill(0);
    std::fill(m_darkTime.begin(), m_darkTime.end(), uint64_t(0));
    std::fill(m_since.begin(), m_since.end(), now);
    m_count = 0;
    m_newest = 0;
    m_latest = now;
    m_lastChange = now;
    takeCheckpoint(now);
}

uint64_t LcdPersistence::darkTimeAt(int pixel, uint64_t now) const
{
    const size_t i = size_t(pixel);
    return m_darkTime[i] + (dark(pixel) && now > m_since[i] ? now - m_since[i] : 0);
}

void LcdPersistence::takeCheckpoint(uint64_t now)
{
    m_newest = (m_newest + 1) % Checkpoints;
    m_count = std::min(m_count + 1, Checkpoints);
    Checkpoint &c = m_checkpoints[size_t(m_newest)];
    c.time = now;
    for (int p = 0; p < Pixels; ++p)
        c.darkTime[size_t(p)] = darkTimeAt(p, now);
}

void LcdPersistence::setRow(int y, const uint8_t *bytes, uint64_t now)
{
    if (y < 0 || y >= Height)
        return;
    if (now < m_latest) {
        const std::array<uint8_t, Pixels / 8> glass = m_glass;
        reset(now);
        m_glass = glass;
    }
    m_latest = now;
    uint8_t *row = &m_glass[size_t(y * RowBytes)];
    bool checked = false;
    for (int c = 0; c < RowBytes; ++c) {
        const uint8_t changed = uint8_t(row[c] ^ bytes[c]);
        if (!changed)
            continue;
        // Checkpoints are taken only while the picture changes, at most
        // twice a window: a still screen costs nothing.
        if (!checked) {
            checked = true;
            if (now >= m_checkpoints[size_t(m_newest)].time + m_window / 2)
                takeCheckpoint(now);
        }
        for (int bit = 0; bit < 8; ++bit) {
            if (!(changed & (0x80 >> bit)))
                continue;
            const int pixel = y * Width + c * 8 + bit;
            m_darkTime[size_t(pixel)] = darkTimeAt(pixel, now);
            m_since[size_t(pixel)] = now;
        }
        row[c] = bytes[c];
        m_lastChange = now;
    }
}

void LcdPersistence::levels(uint64_t now, uint8_t *out) const
{
    now = std::max(now, m_latest);
    if (now >= m_lastChange + m_window) {
        // Still for a whole window: the eye sees the picture as it is.
        for (int p = 0; p < Pixels; ++p)
            out[p] = dark(p) ? 255 : 0;
        return;
    }
    // The newest checkpoint a window or more back; the oldest there is when
    // the run is younger than a window.
    const Checkpoint *base = nullptr;
    for (int k = 0; k < m_count; ++k) {
        const Checkpoint &c = m_checkpoints[size_t((m_newest - k + Checkpoints) % Checkpoints)];
        base = &c;
        if (c.time + m_window <= now)
            break;
    }
    const uint64_t span = now - base->time;
    for (int p = 0; p < Pixels; ++p) {
        if (span == 0) {
            out[p] = dark(p) ? 255 : 0;
            continue;
        }
        const uint64_t darkTime = darkTimeAt(p, now) - base->darkTime[size_t(p)];
        out[p] = uint8_t(std::min<uint64_t>(255, (darkTime * 255 + span / 2) / span));
    }
}

} // namespace ti82
