/*
 * Time readings go through a replaceable process-wide pointer; while it is null, a system clock
 * built on first use answers instead.
 */
#include "core/clock.h"

#include <QElapsedTimer>

#include <atomic>

namespace {

std::atomic<Clock *> g_clock {nullptr};

Clock *systemClock()
{
    static Clock clock;
    return &clock;
}

} // namespace

QDateTime Clock::now() const
{
    return QDateTime::currentDateTime();
}

qint64 Clock::steadyMs() const
{
    // Started by the first call, so the first reading is about 0 and only the difference between
    // two readings has a meaning.
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

Clock *Clock::instance()
{
    Clock *clock = g_clock.load(std::memory_order_acquire);
    return clock ? clock : systemClock();
}

Clock *Clock::setInstance(Clock *clock)
{
    return g_clock.exchange(clock, std::memory_order_acq_rel);
}

QDateTime Clock::currentDateTime()
{
    return instance()->now();
}

qint64 Clock::currentSecsSinceEpoch()
{
    return instance()->now().toSecsSinceEpoch();
}

qint64 Clock::currentSteadyMs()
{
    return instance()->steadyMs();
}
