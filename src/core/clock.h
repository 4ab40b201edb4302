#pragma once

#include <QDateTime>

// The one way the program reads the time: the wall clock for dates and Unix seconds, and a steady
// clock for lengths of time, which neither midnight nor a change of the wall clock moves. The
// process-wide clock is the system's; tests put one of their own in its place with setInstance().
class Clock
{
public:
    virtual ~Clock() = default;

    // The local date and time.
    virtual QDateTime now() const;
    // Milliseconds since a start of its own, never going back.
    virtual qint64 steadyMs() const;

    static Clock *instance();
    // Makes clock the process-wide clock (null restores the system clock) and returns the one it
    // replaces. The caller keeps ownership.
    static Clock *setInstance(Clock *clock);

    // Shorthands through instance().
    static QDateTime currentDateTime();
    static qint64 currentSecsSinceEpoch();
    static qint64 currentSteadyMs();
};
