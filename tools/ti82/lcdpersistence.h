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
// keeps for each pixel the time it has spent dark; it owns all its state.
class LcdPersistence {
public:
    static constexpr int Width = 96;
    static constexpr int Height = 64;
    static constexpr int RowBytes = Width / 8;
    // 1/20 s at 6 MHz.
    static constexpr uint64_t DefaultWindow = 300000;

    explicit LcdPersistence(uint64_t window = DefaultWindow);

    // Forgets the past: every pixel light since `now`.
    void reset(uint64_t now);
    // Glass row y shows `bytes` (RowBytes of them, bit 7 leftmost, 1 dark)
    // from `now` on. A time before the last one told starts afresh.
    void setRow(int y, const uint8_t *bytes, uint64_t now);
    // Each pixel's darkness 0 (light) to 255 (dark) averaged over about the
    // window before `now`, row by row (Width * Height bytes).
    void levels(uint64_t now, uint8_t *out) const;

    uint64_t window() const { return m_window; }

private:
    static constexpr int Pixels = Width * Height;
    static constexpr int Checkpoints = 4;
    struct Checkpoint {
        uint64_t time = 0;
        std::vector<uint64_t> darkTime; // each pixel's dark time up to `time`
    };

    bool dark(int pixel) const { return (m_glass[size_t(pixel / 8)] & (0x80 >> (pixel % 8))) != 0; }
    uint64_t darkTimeAt(int pixel, uint64_t now) const;
    void takeCheckpoint(uint64_t now);

    uint64_t m_window;
    std::array<uint8_t, Pixels / 8> m_glass{};
    std::vector<uint64_t> m_darkTime; // dark time up to m_since, pixel by pixel
    std::vector<uint64_t> m_since;    // when the pixel last changed
    std::array<Checkpoint, Checkpoints> m_checkpoints;
    int m_newest = 0;
    int m_count = 0;
    uint64_t m_latest = 0;     // the latest time told
    uint64_t m_lastChange = 0; // when a pixel last changed
};

} // namespace ti82
