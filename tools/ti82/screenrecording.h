#pragma once

#include "lcd.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace ti82 {

// An animated GIF of the TI-82's screen as the eye saw it: one frame for
// each picture that differed from the one before, shown for as long as it
// stayed, to the GIF's hundredth of a second (a picture shown for less than
// half of one is passed over). Pixels in the grey each has on the slow glass
// (Shades of them, from light to dark), 96 x 64; the animation loops. Frames
// are encoded as they settle, so a long recording holds the compressed GIF,
// not every picture. The file goes through the project's atomic writer.
class ScreenRecording {
public:
    static constexpr int Shades = 32;
    // A shade a pixel, row by row, 0 light to Shades - 1 dark.
    using Screen = std::array<uint8_t, Lcd::Width * Lcd::Height>;
    // What the glass shows to the eye now: the greys, or blank while the
    // display is off.
    static Screen capture(const Lcd &lcd);
    // The same from grey levels, a byte a pixel, 0 light to 255 dark.
    static Screen fromLevels(const uint8_t *levels);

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
