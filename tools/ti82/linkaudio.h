#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ti82 {

// The sound a program makes by toggling the link port's two lines (port
// 00h): told each write with its cycle count, it makes 16-bit PCM at 44100
// Hz, two channels interleaved, the red line on the left (the plug's tip)
// and the white line on the right (its ring). Each edge is placed as a
// band-limited step at its exact time, so no pitch is rounded to a whole
// sample and nothing above 20 kHz folds back into the audible band; a
// high-pass at 20 Hz takes away the level a line held pulled would leave,
// as the coupling capacitor of an earphone amplifier does. It owns its
// buffers; the samples made wait in it until taken.
class LinkAudio {
public:
    static constexpr int SampleRate = 44100;
    static constexpr int Channels = 2;
    // A line pulled is a step of half full scale: a square wave then peaks
    // at a quarter of full scale (-12 dBFS) once centred, and even the first
    // step out of silence, with the band limit's 9% overshoot, stays far
    // from clipping.
    static constexpr double StepLevel = 16384.0;

    explicit LinkAudio(uint64_t clockHz = 6000000);

    // Silence from `cycle` on, the lines as `port` sets them, nothing
    // waiting; times are taken from `cycle` on (none before it).
    void reset(uint64_t cycle = 0, uint8_t port = 0xC0);
    // The program wrote `value` to port 00h at `cycle` (times never go back;
    // one that does is taken as now).
    void write(uint64_t cycle, uint8_t value);
    // Makes the sound up to `cycle` ready to take.
    void render(uint64_t cycle);
    // The samples made and not yet taken, interleaved left, right.
    const std::vector<int16_t> &samples() const { return m_out; }
    // Takes them (the next samples() starts empty).
    void take(std::vector<int16_t> &into);
    void clearSamples() { m_out.clear(); }

    // A WAV file (RIFF, PCM, 16-bit, SampleRate, Channels) holding `samples`.
    static std::vector<uint8_t> wavFile(const std::vector<int16_t> &samples);
    // Which lines a port-00h value pulls: bit 0 the red line, bit 1 the white.
    static int linesPulled(uint8_t value);

private:
    static constexpr int Taps = 32;
    static constexpr int Phases = 64;

    // The sample index and its fraction in 1/Phases at a cycle count.
    void position(uint64_t cycle, uint64_t &sample, int &phase) const;
    void addStep(int channel, uint64_t sample, int phase, double delta);
    void makeUpTo(uint64_t sample);

    uint64_t m_clockHz;
    std::vector<float> m_kernel;           // Phases rows of Taps: one band-limited impulse per phase
    std::vector<double> m_delta[Channels]; // steps not yet summed, from sample m_base on
    uint64_t m_start = 0;                  // the cycle of the last reset(): sample 0
    uint64_t m_base = 0;
    uint64_t m_lastCycle = 0;
    int m_lines = 0;
    double m_level[Channels] = {};
    double m_previousIn[Channels] = {};
    double m_previousOut[Channels] = {};
    double m_highPass = 0;
    std::vector<int16_t> m_out;
};

} // namespace ti82
