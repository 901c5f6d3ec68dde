#pragma once

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <vector>

class QAudioSink;
class QIODevice;

// The calculator's sound on the computer's default audio output: 16-bit
// stereo at 44100 Hz, pushed a little at a time by the machine's thread.
// It never waits: what the device cannot take at once is dropped, and with
// no device (or none that plays the format) the sound goes nowhere. Lives
// and is used in one thread; owns the audio sink it opens.
class SoundOutput {
public:
    SoundOutput();
    ~SoundOutput();
    SoundOutput(const SoundOutput &) = delete;
    SoundOutput &operator=(const SoundOutput &) = delete;

    // Plays interleaved samples (left, right) after those played before,
    // opening the device the first time.
    void play(const std::vector<int16_t> &samples);
    // Stops at once and lets the device go; the next play() opens it again.
    void stop();

private:
    bool start();

    std::unique_ptr<QAudioSink> m_sink;
    QIODevice *m_io = nullptr; // the sink's, valid while it plays
    bool m_unavailable = false;
    QByteArray m_cushion;
};
