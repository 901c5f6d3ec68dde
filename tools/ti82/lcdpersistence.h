#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ti82 {

// What the eye sees on the TI-82's slow glass: each pixel's darkness
// averaged over the last stretch of emulated time (about 1/20 s), so that a
// program alternating pictures frame by frame shows grey instead of flicker.
// It is told each row of the glass as it changes, with the cycle count, and
// keeps the glass as it was at evenly spaced moments over the last window;
// it owns all its state.
class LcdPersistence {
public:
    static constexpr int Width = 96;
    static constexpr int Height = 64;
    static constexpr int RowBytes = Width / 8;
    // The moments are 7919 T-states apart (about 758 a second at 6 MHz), a
    // spacing that shares no rhythm with the timer's ticks or a frame loop
    // timed to them; 38 of them make the window, 1/20 s.
    static constexpr uint64_t SamplePeriod = 7919;
    static constexpr int Samples = 38;
    static constexpr uint64_t Window = SamplePeriod * Samples;

    LcdPersistence();

    // Forgets the past: the glass light, and nothing seen before `now`.
    void reset(uint64_t now);
    // Glass row y shows `bytes` (RowBytes of them, bit 7 leftmost, 1 dark)
    // from `now` on. A time before the last one told starts afresh.
    void setRow(int y, const uint8_t *bytes, uint64_t now);
    // Each pixel's darkness 0 (light) to 255 (dark) averaged over the window
    // before `now` (or as much of it as has passed since reset()), row by
    // row (Width * Height bytes).
    void levels(uint64_t now, uint8_t *out) const;

private:
    static constexpr size_t GlassBytes = size_t(RowBytes * Height);
    using Glass = std::array<uint8_t, GlassBytes>;

    // Records the glass as it is at each moment that has come by `now`.
    void catchUp(uint64_t now);

    Glass m_glass{};
    std::vector<Glass> m_ring; // the glass at the last moments, m_head the next to write
    int m_head = 0;
    int m_filled = 0;
    uint64_t m_nextSample = 0;
    uint64_t m_latest = 0; // the latest time told
};

} // namespace ti82
