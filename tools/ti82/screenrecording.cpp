/*
 * Turns a stream of timed screens into an animated GIF built in memory. add() rounds each time to
 * hundredths, drops repeats and screens shown for under a hundredth, and queues the rest in
 * m_open. Once the queue reaches SettleBatch, settle() encodes all but the newest OpenFrames, each
 * lasting until its successor's start. encode() opens the giflib encoder on first use, and
 * appendBytes() collects its output into a byte vector. finish() encodes what is left, ends the
 * last frame at the given time, hands the bytes to the atomic writer, and resets for a new
 * recording.
 */
#include "screenrecording.h"

#include "pack/atomicfile.h"

#include <gif_lib.h>

#include <algorithm>

namespace ti82 {

namespace {

// Settled frames wait in a short queue before they are encoded: a screen shown
// for less than half a hundredth is dropped, and the one before it may then go
// on, so the last two stay open.
constexpr size_t OpenFrames = 2;
// Queue length at which add() settles, so at most this many unencoded screens are held.
constexpr size_t SettleBatch = 64;
constexpr uint64_t MaxDelay = 65535; // the GIF's delay field

// Rounds to the nearest hundredth: 4999 µs gives 0, 5000 gives 1, and 14999 gives 1.
uint64_t hundredths(uint64_t micros)
{
    return (micros + 5000) / 10000;
}

// giflib's output callback; UserData is the Encoder's byte vector passed to EGifOpen() in open().
// Returning size reports every byte as written.
int appendBytes(GifFileType *gif, const GifByteType *bytes, int size)
{
    auto *out = static_cast<std::vector<uint8_t> *>(gif->UserData);
    out->insert(out->end(), bytes, bytes + size);
    return size;
}

} // namespace

struct ScreenRecording::Encoder {
    std::vector<uint8_t> bytes;
    GifFileType *gif = nullptr;
    bool failed = false;

    // gif is null once close() has run, so the file is never closed twice.
    ~Encoder()
    {
        if (gif) {
            int error = 0;
            EGifCloseFile(gif, &error);
        }
    }

    // Shade i becomes grey 255 - round(i * 255 / 31): shade 0 is 255 (white), shade 16 is 123, and
    // shade 31 is 0. The map is freed whether or not the screen descriptor was written.
    bool open()
    {
        int error = 0;
        gif = EGifOpen(&bytes, &appendBytes, &error);
        if (!gif)
            return false;
        EGifSetGifVersion(gif, true);
        GifColorType colours[Shades];
        for (int i = 0; i < Shades; ++i) {
            const auto light = GifByteType(255 - (i * 255 + (Shades - 1) / 2) / (Shades - 1));
            colours[i] = {light, light, light};
        }
        ColorMapObject *map = GifMakeMapObject(Shades, colours);
        const bool ok = map && EGifPutScreenDesc(gif, Lcd::Width, Lcd::Height, 5, 0, map) == GIF_OK;
        GifFreeMapObject(map);
        if (!ok)
            return false;
        // Loops for ever, as a screen recording is watched.
        GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        GifByteType loop[] = {1, 0, 0};
        return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK
               && EGifPutExtensionBlock(gif, sizeof application, application) == GIF_OK
               && EGifPutExtensionBlock(gif, sizeof loop, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    }

    // Each frame is a graphics control extension carrying the delay in hundredths, followed by a
    // full 96 x 64 image written row by row from the screen's shade indices.
    bool frame(const Screen &screen, uint16_t delay)
    {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.DelayTime = delay;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) != GIF_OK
            || EGifPutImageDesc(gif, 0, 0, Lcd::Width, Lcd::Height, false, nullptr) != GIF_OK)
            return false;
        GifPixelType row[Lcd::Width];
        for (int y = 0; y < Lcd::Height; ++y) {
            for (int x = 0; x < Lcd::Width; ++x)
                row[x] = screen[size_t(y * Lcd::Width + x)];
            if (EGifPutLine(gif, row, Lcd::Width) != GIF_OK)
                return false;
        }
        return true;
    }

    bool close()
    {
        int error = 0;
        const bool ok = EGifCloseFile(gif, &error) == GIF_OK;
        gif = nullptr;
        return ok;
    }
};

// A blank screen is all zeros, the lightest shade.
ScreenRecording::Screen ScreenRecording::capture(const Lcd &lcd)
{
    uint8_t levels[Lcd::Width * Lcd::Height] = {};
    if (lcd.displayOn())
        lcd.greyLevels(levels, false);
    return fromLevels(levels);
}

// Rounds 0..255 onto 0..Shades-1: 128 gives (3968 + 127) / 255 = 16, and 255 gives 31.
ScreenRecording::Screen ScreenRecording::fromLevels(const uint8_t *levels)
{
    Screen screen{};
    for (size_t p = 0; p < screen.size(); ++p)
        screen[p] = uint8_t((levels[p] * (Shades - 1) + 127) / 255);
    return screen;
}

ScreenRecording::ScreenRecording()
    : m_encoder(new Encoder)
{
}

ScreenRecording::~ScreenRecording() = default;

// Times must not go back; then queued starts strictly increase, so every encoded length is at
// least one hundredth. For example, A at 0 µs and then B at 3000 µs share hundredth 0, so A is
// dropped; if A's predecessor equals B, that predecessor simply goes on.
void ScreenRecording::add(const Screen &screen, uint64_t micros)
{
    const uint64_t start = hundredths(micros);
    // A repeat extends the open frame, which keeps its earlier start.
    if (!m_open.empty() && m_open.back().screen == screen)
        return;
    if (!m_open.empty() && start <= m_open.back().start) {
        // The screen before was never shown for a whole hundredth.
        m_open.pop_back();
        if (!m_open.empty() && m_open.back().screen == screen)
            return;
    }
    m_open.push_back({screen, start});
    if (m_open.size() >= SettleBatch)
        settle(OpenFrames);
}

// A frame is encoded only once its successor is known, so the newest frame always stays queued;
// finish() calls this with keep 1 so exactly one remains.
void ScreenRecording::settle(size_t keep)
{
    while (m_open.size() > keep && m_open.size() >= 2) {
        const Frame &frame = m_open.front();
        encode(frame.screen, m_open[1].start - frame.start);
        m_open.pop_front();
    }
}

// Counts the screen even after a failure, so frames() stays right; a failure is sticky and
// reported by finish(). A length of 70000 is written as frames of 65535 and 4465.
void ScreenRecording::encode(const Screen &screen, uint64_t length)
{
    ++m_encoded;
    if (m_encoder->failed)
        return;
    if (!m_encoder->gif && !m_encoder->open()) {
        m_encoder->failed = true;
        return;
    }
    // A screen that stayed longer than one GIF frame can say is shown again.
    do {
        const uint64_t delay = std::min(length, MaxDelay);
        if (!m_encoder->frame(screen, uint16_t(delay))) {
            m_encoder->failed = true;
            return;
        }
        length -= delay;
    } while (length > 0);
}

// The last frame runs to `micros` but lasts at least one hundredth: with start 500 and micros
// 5000000, max(500, 501) - 500 gives 1.
bool ScreenRecording::finish(uint64_t micros, const std::string &path, std::string &error)
{
    if (m_open.empty() && m_encoded == 0) {
        error = "cannot write " + path + ": nothing was recorded";
        return false;
    }
    if (!m_open.empty()) {
        settle(1);
        const Frame last = m_open.front();
        m_open.clear();
        encode(last.screen, std::max(hundredths(micros), last.start + 1) - last.start);
    }
    if (m_encoder->failed || !m_encoder->close()) {
        error = "cannot write " + path + ": the GIF encoder failed";
        return false;
    }
    // Taken out before the encoder is replaced, so a failed write still leaves the object ready
    // for a new recording.
    const std::vector<uint8_t> bytes = std::move(m_encoder->bytes);
    m_encoder.reset(new Encoder);
    m_encoded = 0;
    return writeFileAtomically(path, bytes.data(), bytes.size(), error);
}

} // namespace ti82
