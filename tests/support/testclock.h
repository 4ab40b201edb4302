#pragma once

#include "core/clock.h"

#include <QDateTime>

// Stands in for the process-wide clock while it lives. What a test sets stays put; what it leaves
// unset runs on the system clock.
class TestClock : public Clock
{
public:
    TestClock()
        : m_previous(Clock::setInstance(this))
    {
    }
    ~TestClock() override { Clock::setInstance(m_previous); }

    QDateTime now() const override { return time.isValid() ? time : Clock::now(); }
    qint64 steadyMs() const override { return steady >= 0 ? steady : Clock::steadyMs(); }

    // The wall clock's reading; invalid for the system's.
    QDateTime time;
    // The steady clock's reading in milliseconds; negative for the system's.
    qint64 steady = -1;

private:
    Clock *m_previous;
};
