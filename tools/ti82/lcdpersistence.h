#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

namespace ti82 {

// What the eye sees on the TI-82's slow glass: each pixel's darkness
// averaged over the last tenth of a second of emulated time, so that a
// program alternating pictures frame by frame shows a steady grey instead
// of flicker. The average is weighted by two windows in a row, 4 and 6
// timer ticks long (40 and 60 ms): a picture cycle of 2, 3, 4 or 6 ticks,
// whatever its phase, fills each window with whole cycles, so the grey does
// not depend on the moment it is taken. It is told each row of the glass as
// it changes, with the cycle count, and keeps each row's changes over that
// tenth of a second; it owns all its state.
class LcdPersistence {
public:
    static constexpr int Width = 96;
    static constexpr int Height = 64;
    static constexpr int RowBytes = Width / 8;
    static constexpr uint64_t ShortWindow = 240000;
    static constexpr uint64_t LongWindow = 360000;
    // How far back a change still counts.
    static constexpr uint64_t Window = ShortWindow + LongWindow;
    // Changes of a row closer together than this count as one (the later),
    // which bounds the work for a program that writes the LCD without pause;
    // it moves a grey by less than a level.
    static constexpr uint64_t Merge = 600;

    LcdPersistence();

    // Forgets the past: the glass light, and nothing seen before `now`.
    void reset(uint64_t now);
    // Glass row y shows `bytes` (RowBytes of them, bit 7 leftmost, 1 dark)
    // from `now` on. A time before the last one told starts afresh.
    void setRow(int y, const uint8_t *bytes, uint64_t now);
    // Each pixel's darkness 0 (light) to 255 (dark) averaged over the
    // window before `now` (or as much of it as has passed since reset()),
    // row by row (Width * Height bytes).
    void levels(uint64_t now, uint8_t *out) const;

private:
    using Bytes = std::array<uint8_t, RowBytes>;
    struct Change {
        uint64_t at;
        Bytes bytes;
    };
    // How much of the weighting falls in the last `age` T-states (0 to 1).
    static double weightWithin(uint64_t age);

    // Per row its changes, oldest first; the first one shows what the row
    // held when the window began (or since reset()).
    std::array<std::deque<Change>, Height> m_rows;
    uint64_t m_start = 0;  // the last reset()
    uint64_t m_latest = 0; // the latest time told
};

} // namespace ti82
