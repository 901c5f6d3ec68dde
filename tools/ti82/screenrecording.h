#pragma once

#include "lcd.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace ti82 {

// An animated GIF of the TI-82's screen as it changed: one frame for each
// screen that differed from the one before, shown for as long as the screen
// stayed, to the GIF's hundredth of a second (a screen shown for less than
// half of one is passed over). Pixels as on the glass, 96 x 64, dark on light;
// the animation loops. Frames are encoded as they settle, so a long recording
// holds the compressed GIF, not every screen. The file goes through the
// project's atomic writer.
class ScreenRecording {
public:
    // 12 bytes a row, bit 7 leftmost, 1 dark.
    using Screen = std::array<uint8_t, Lcd::Width / 8 * Lcd::Height>;
    // What the glass shows: the pixels, or blank while the display is off.
    static Screen capture(const Lcd &lcd);

    ScreenRecording();
    ~ScreenRecording();
    ScreenRecording(const ScreenRecording &) = delete;
    ScreenRecording &operator=(const ScreenRecording &) = delete;

    // The screen shown from `micros` microseconds on (a time that never goes back).
    void add(const Screen &screen, uint64_t micros);
    // Ends the last frame at `micros` and writes the GIF to `path`; false with
    // the reason when nothing was recorded or the file could not be written.
    bool finish(uint64_t micros, const std::string &path, std::string &error);
    // Screens kept so far (settled and still open).
    size_t frames() const { return m_encoded + m_open.size(); }

private:
    struct Frame {
        Screen screen;
        uint64_t start; // hundredths of a second
    };
    void settle(size_t keep);
    void encode(const Screen &screen, uint64_t hundredths);

    struct Encoder;
    std::unique_ptr<Encoder> m_encoder;
    std::deque<Frame> m_open;
    size_t m_encoded = 0;
};

} // namespace ti82
