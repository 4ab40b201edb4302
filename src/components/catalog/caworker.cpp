/*
 * Implements the sleep, wake and stop handshake of a worker and the delayed start of its facade.
 * Pending work and the stop flag change under one lock and wake the same condition, so each
 * waiting loop tests its state again after a wake. The stop flag is not cleared again: work still
 * pending is then given up.
 */
#include "components/catalog/caworker.h"

#include <QDeadlineTimer>
#include <QTimer>

const QString CAWorkerThread::kEmptyFlag = QStringLiteral("empty-flag");

CAWorkerThread::CAWorkerThread(QObject *parent)
    : QThread(parent)
{
}

CAWorkerThread::~CAWorkerThread()
{
    stop();
}

void CAWorkerThread::wake()
{
    QMutexLocker locker(&lock);
    wakeCondition.wakeAll();
}

void CAWorkerThread::stop()
{
    {
        QMutexLocker locker(&lock);
        stopping = true;
        wakeCondition.wakeAll();
    }
    // Waits with the lock released, because the worker needs it to wake up and see the flag.
    wait();
}

void CAWorkerThread::post(const std::function<void()> &change)
{
    QMutexLocker locker(&lock);
    // Runs with the non-recursive lock held, so it must not call post(), wake() or stop().
    change();
    wakeCondition.wakeAll();
}

bool CAWorkerThread::waitForWork(const std::function<bool()> &hasWork, const std::function<void()> &take)
{
    QMutexLocker locker(&lock);
    while (!stopping && !hasWork())
        wakeCondition.wait(&lock);
    if (stopping)
        return false;
    take();
    return true;
}

bool CAWorkerThread::pause(int ms)
{
    // New work does not cut the pause short; only stop() does.
    QDeadlineTimer deadline(ms);
    QMutexLocker locker(&lock);
    while (!stopping && !deadline.hasExpired())
        wakeCondition.wait(&lock, deadline);
    return !stopping;
}

void CAWorkerFacade::scheduleStart()
{
    QTimer::singleShot(kStartDelayMs, this, &CAWorkerFacade::start_Slot);
}

void CAWorkerFacade::connectNow()
{
    if (!connected) {
        connectWorker();
        connected = true;
    }
}

void CAWorkerFacade::start_Slot()
{
    CAWorkerThread *worker = workerThread();
    if (!worker)
        return;
    // Connected before the thread starts, so that no early result is missed.
    connectNow();
    if (!worker->isRunning())
        worker->start(QThread::InheritPriority);
    workerStarted();
}
