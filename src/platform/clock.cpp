#include "platform/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

QDateTime Clock::now() const
{
    return QDateTime::currentDateTime();
}

Clock::Clock()
{
    m_started.start();
}

qint64 Clock::monotonicMs() const
{
    return m_started.elapsed();
}

void Clock::processPendingEvents(int maxMs)
{
    // Sleeping in an event loop instead of spinning keeps a wait from taking a
    // whole core while the user works on.
    if (maxMs <= 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(maxMs, &loop, &QEventLoop::quit);
    loop.exec();
}
