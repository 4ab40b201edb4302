#pragma once

#include "backgroundimage.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>

#include <functional>

namespace TestSupport {

// Runs the event loop until `condition` holds or `timeoutMs` passes; returns whether it held.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// Waits until `spy` has recorded at least `count` emissions.
inline bool waitForCount(QSignalSpy &spy, int count, int timeoutMs = 5000)
{
    return waitUntil([&] { return spy.count() >= count; }, timeoutMs);
}

// Waits until every picture asked for in the background has been decoded and handed to its widget.
inline void waitForImages()
{
    BackgroundImage::pool()->waitForDone();
    // The answers are queued to the GUI thread; one pass delivers them all.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace TestSupport
