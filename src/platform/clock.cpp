/*
 * Reads the system clock's local date and time afresh on each call.
 */
#include "platform/clock.h"

QDateTime Clock::now() const
{
    return QDateTime::currentDateTime();
}
