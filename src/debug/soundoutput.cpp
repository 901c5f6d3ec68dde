#include "debug/soundoutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

namespace {

constexpr int SampleRate = 44100;
constexpr int FrameBytes = 4;
// The device holds a fifth of a second; playing starts (and starts again
// after running dry) 60 ms behind, which covers a late slice of the machine.
constexpr int BufferMs = 200;
constexpr int CushionMs = 60;

} // namespace

SoundOutput::SoundOutput()
    : m_cushion(SampleRate * CushionMs / 1000 * FrameBytes, '\0')
{
}

SoundOutput::~SoundOutput()
{
    stop();
}

bool SoundOutput::start()
{
    if (m_io)
        return true;
    if (m_unavailable)
        return false;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    QAudioFormat format;
    format.setSampleRate(SampleRate);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    if (device.isNull() || !device.isFormatSupported(format)) {
        m_unavailable = true;
        return false;
    }
    m_sink = std::make_unique<QAudioSink>(device, format);
    m_sink->setBufferSize(SampleRate * BufferMs / 1000 * FrameBytes);
    m_io = m_sink->start();
    if (!m_io || m_sink->error() != QAudio::NoError) {
        m_io = nullptr;
        m_sink.reset();
        m_unavailable = true;
        return false;
    }
    m_io->write(m_cushion);
    return true;
}

void SoundOutput::play(const std::vector<int16_t> &samples)
{
    if (samples.empty() || !start())
        return;
    if (m_sink->state() == QAudio::IdleState && m_sink->error() == QAudio::UnderrunError)
        m_io->write(m_cushion.left(qMin<qint64>(m_cushion.size(), m_sink->bytesFree())));
    const qint64 bytes = qMin<qint64>(qint64(samples.size()) * 2, m_sink->bytesFree()) / FrameBytes * FrameBytes;
    if (bytes > 0)
        m_io->write(reinterpret_cast<const char *>(samples.data()), bytes);
}

void SoundOutput::stop()
{
    if (m_sink)
        m_sink->stop();
    m_io = nullptr;
    m_sink.reset();
    // A device plugged in meanwhile is found on the next start.
    m_unavailable = false;
}
