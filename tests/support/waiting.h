#pragma once

#include "core/backgroundimage.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <functional>

namespace TestSupport {

// A sanitizer build runs the program two to three times slower, and more under load. The bounds that
// measure how soon the program itself acts are stretched by this factor there; the plain build keeps
// them as they are.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSlowBuildFactor = 3;
#else
constexpr int kSlowBuildFactor = 1;
#endif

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

// Whether something has asked the application to quit since the last call. A quit request makes every
// later event loop of the thread return at once until QCoreApplication::exec runs, so this also runs
// exec briefly to let the next waits work again.
inline bool takeQuitRequest()
{
    QEventLoop probe;
    QTimer::singleShot(0, &probe, [&] { probe.exit(1); });
    const bool requested = probe.exec() == -1;
    if (requested) {
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        QCoreApplication::exec();
    }
    return requested;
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
