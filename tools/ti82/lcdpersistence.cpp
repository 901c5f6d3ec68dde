#include "lcdpersistence.h"

#include <algorithm>
#include <cstring>

namespace ti82 {

LcdPersistence::LcdPersistence()
    : m_ring(Samples)
{
    reset(0);
}

void LcdPersistence::reset(uint64_t now)
{
    m_glass.fill(0);
    m_head = 0;
    m_filled = 0;
    m_nextSample = now + SamplePeriod;
    m_latest = now;
}

void LcdPersistence::catchUp(uint64_t now)
{
    if (now < m_nextSample)
        return;
    // Between two changes the glass stands still: every moment passed sees
    // the same picture, and no more than a window of them counts.
    const uint64_t passed = (now - m_nextSample) / SamplePeriod + 1;
    m_nextSample += passed * SamplePeriod;
    for (uint64_t k = 0; k < std::min<uint64_t>(passed, Samples); ++k) {
        m_ring[size_t(m_head)] = m_glass;
        m_head = (m_head + 1) % Samples;
    }
    m_filled = int(std::min<uint64_t>(uint64_t(m_filled) + passed, Samples));
}

void LcdPersistence::setRow(int y, const uint8_t *bytes, uint64_t now)
{
    if (y < 0 || y >= Height)
        return;
    if (now < m_latest) {
        const Glass glass = m_glass;
        reset(now);
        m_glass = glass;
    }
    m_latest = now;
    catchUp(now);
    std::memcpy(&m_glass[size_t(y * RowBytes)], bytes, RowBytes);
}

void LcdPersistence::levels(uint64_t now, uint8_t *out) const
{
    now = std::max(now, m_latest);
    // The moments since the last change see the glass as it is now.
    const uint64_t pending = now >= m_nextSample ? (now - m_nextSample) / SamplePeriod + 1 : 0;
    const int current = int(std::min<uint64_t>(pending, Samples));
    const int older = std::min(m_filled, Samples - current);
    const int total = current + older;
    std::array<uint16_t, size_t(Width * Height)> dark{};
    const auto count = [&dark](const Glass &glass, uint16_t weight) {
        for (size_t c = 0; c < GlassBytes; ++c) {
            const uint8_t byte = glass[c];
            if (!byte)
                continue;
            for (int bit = 0; bit < 8; ++bit) {
                if (byte & (0x80 >> bit))
                    dark[c * 8 + size_t(bit)] = uint16_t(dark[c * 8 + size_t(bit)] + weight);
            }
        }
    };
    if (total == 0) {
        count(m_glass, 1);
        for (size_t p = 0; p < dark.size(); ++p)
            out[p] = dark[p] ? 255 : 0;
        return;
    }
    count(m_glass, uint16_t(current));
    for (int k = 1; k <= older; ++k)
        count(m_ring[size_t((m_head - k + Samples) % Samples)], 1);
    for (size_t p = 0; p < dark.size(); ++p)
        out[p] = uint8_t((dark[p] * 255 + total / 2) / total);
}

} // namespace ti82
