#include "linkaudio.h"

#include <algorithm>
#include <cmath>

namespace ti82 {

namespace {

constexpr double Pi = 3.14159265358979323846;
// Where the band limit lies: flat to about 18 kHz, closed by 22.05 kHz.
constexpr double Cutoff = 19500.0;
constexpr double HighPassHz = 20.0;

} // namespace

LinkAudio::LinkAudio(uint64_t clockHz)
    : m_clockHz(std::max<uint64_t>(clockHz, 1))
    , m_kernel(size_t(Phases * Taps))
{
    // A windowed sinc (Blackman) centred Taps/2 samples after the step,
    // shifted by the step's fraction of a sample; each phase sums to 1, so a
    // step of d lands as exactly d once summed.
    const double fc = Cutoff / SampleRate;
    for (int phase = 0; phase < Phases; ++phase) {
        double sum = 0;
        float *row = &m_kernel[size_t(phase * Taps)];
        for (int k = 0; k < Taps; ++k) {
            const double t = k - Taps / 2 - double(phase) / Phases;
            const double x = 2 * fc * t;
            const double sinc = std::abs(x) < 1e-12 ? 1.0 : std::sin(Pi * x) / (Pi * x);
            const double w = (t + Taps / 2) / Taps; // 0..1 across the taps
            const double window = 0.42 - 0.5 * std::cos(2 * Pi * w) + 0.08 * std::cos(4 * Pi * w);
            const double value = 2 * fc * sinc * std::max(0.0, window);
            row[k] = float(value);
            sum += value;
        }
        for (int k = 0; k < Taps; ++k)
            row[k] = float(row[k] / sum);
    }
    m_highPass = std::exp(-2 * Pi * HighPassHz / SampleRate);
    reset(0);
}

void LinkAudio::reset(uint64_t cycle, uint8_t port)
{
    m_start = cycle;
    m_base = 0;
    m_lastCycle = cycle;
    // A line held from before is taken as settled: no step, no click.
    m_lines = linesPulled(port);
    for (int c = 0; c < Channels; ++c) {
        m_delta[c].clear();
        m_level[c] = m_previousIn[c] = m_previousOut[c] = 0;
    }
    m_out.clear();
}

int LinkAudio::linesPulled(uint8_t value)
{
    // Bits 4 and 2 drive the red line, bits 5 and 3 the white one
    // (D4h pulls red, E8h white, FCh both, C0h neither).
    return ((value & 0x14) ? 1 : 0) | ((value & 0x28) ? 2 : 0);
}

void LinkAudio::position(uint64_t cycle, uint64_t &sample, int &phase) const
{
    // From the start, in whole seconds and the rest: exact, and no product
    // overflows whatever the machine's count (which a saved state sets).
    const uint64_t elapsed = cycle - m_start;
    const uint64_t rest = (elapsed % m_clockHz) * uint64_t(SampleRate);
    sample = elapsed / m_clockHz * uint64_t(SampleRate) + rest / m_clockHz;
    phase = int((rest % m_clockHz) * Phases / m_clockHz);
}

void LinkAudio::addStep(int channel, uint64_t sample, int phase, double delta)
{
    std::vector<double> &buffer = m_delta[channel];
    const size_t start = size_t(sample - m_base);
    if (buffer.size() < start + Taps)
        buffer.resize(start + Taps, 0.0);
    const float *row = &m_kernel[size_t(phase * Taps)];
    for (int k = 0; k < Taps; ++k)
        buffer[start + size_t(k)] += delta * row[k];
}

void LinkAudio::write(uint64_t cycle, uint8_t value)
{
    cycle = std::max(cycle, m_lastCycle);
    const int lines = linesPulled(value);
    if (lines == m_lines)
        return;
    uint64_t sample = 0;
    int phase = 0;
    position(cycle, sample, phase);
    // What lies before this step is final: make it now, so the steps
    // waiting stay a few samples long however long the program plays.
    makeUpTo(sample);
    m_lastCycle = cycle;
    for (int c = 0; c < Channels; ++c) {
        const bool before = (m_lines >> c) & 1;
        const bool after = (lines >> c) & 1;
        if (before != after)
            addStep(c, sample, phase, after ? StepLevel : -StepLevel);
    }
    m_lines = lines;
}

void LinkAudio::render(uint64_t cycle)
{
    cycle = std::max(cycle, m_lastCycle);
    uint64_t sample = 0;
    int phase = 0;
    position(cycle, sample, phase);
    makeUpTo(sample);
    m_lastCycle = cycle;
}

void LinkAudio::makeUpTo(uint64_t sample)
{
    if (sample <= m_base)
        return;
    const size_t count = size_t(sample - m_base);
    const size_t first = m_out.size();
    m_out.resize(first + count * Channels);
    for (int c = 0; c < Channels; ++c) {
        std::vector<double> &buffer = m_delta[c];
        double level = m_level[c];
        double previousIn = m_previousIn[c];
        double previousOut = m_previousOut[c];
        for (size_t n = 0; n < count; ++n) {
            if (n < buffer.size())
                level += buffer[n];
            // One-pole high-pass: what the line holds still fades to silence.
            const double out = m_highPass * (previousOut + level - previousIn);
            previousIn = level;
            previousOut = out;
            m_out[first + n * Channels + size_t(c)] = int16_t(std::lround(std::clamp(out, -32768.0, 32767.0)));
        }
        buffer.erase(buffer.begin(), buffer.begin() + std::ptrdiff_t(std::min(count, buffer.size())));
        m_level[c] = level;
        m_previousIn[c] = previousIn;
        m_previousOut[c] = previousOut;
    }
    m_base = sample;
}

std::vector<uint8_t> LinkAudio::wavFile(const std::vector<int16_t> &samples)
{
    std::vector<uint8_t> bytes;
    const uint32_t dataSize = uint32_t(samples.size() * 2);
    bytes.reserve(44 + dataSize);
    auto text = [&bytes](const char *four) { bytes.insert(bytes.end(), four, four + 4); };
    auto le = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
    };
    text("RIFF");
    le(36 + dataSize, 4);
    text("WAVE");
    text("fmt ");
    le(16, 4);
    le(1, 2); // PCM
    le(Channels, 2);
    le(SampleRate, 4);
    le(SampleRate * Channels * 2, 4);
    le(Channels * 2, 2);
    le(16, 2);
    text("data");
    le(dataSize, 4);
    for (int16_t sample : samples)
        le(uint16_t(sample), 2);
    return bytes;
}

void LinkAudio::take(std::vector<int16_t> &into)
{
    into.swap(m_out);
    m_out.clear();
}

} // namespace ti82
