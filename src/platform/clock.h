#pragma once

#include <QDateTime>
#include <QElapsedTimer>

// The clock: wall time for date stamps, a monotonic count for waits, and
// processing pending user-interface events from inside a handler.
class Clock {
public:
    Clock();
    virtual ~Clock() = default;
    // The current local date and time.
    virtual QDateTime now() const;
    // Milliseconds from an arbitrary start; never jumps (midnight, clock changes).
    virtual qint64 monotonicMs() const;
    // Processes pending user-interface events, waiting at most maxMs for one.
    virtual void processPendingEvents(int maxMs);

private:
    QElapsedTimer m_started;
};
