#pragma once

#include <QDateTime>

// The clock: the current date and time for date stamps. A test may replace
// it to fix the time.
class Clock {
public:
    virtual ~Clock() = default;
    // The current local date and time.
    virtual QDateTime now() const;
};
