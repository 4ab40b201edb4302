#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <functional>

// The background-job shape of the library: a facade singleton on the GUI thread in front of one
// worker thread. The worker keeps its pending work under its own lock and emits its results from its
// thread; the facade relays them, queued, onto the GUI thread, so receivers connect only to it.

// The worker half. Its lock guards the pending work; whoever adds work and the worker that tests for
// it and sleeps both do so under that one lock, so no request falls between a test and a wait.
class CAWorkerThread : public QThread
{
    Q_OBJECT
public:
    // Stands in place of a thumbnail path for a playlist folder that holds no file.
    static const QString kEmptyFlag;

    explicit CAWorkerThread(QObject *parent = nullptr);
    // The program never stops its workers. A worker that is destroyed (in a test) must be stopped by
    // the destructor of its own class: by the time this one runs, the members that run() uses are
    // gone already.
    ~CAWorkerThread() override;

    // Wakes the worker (all waiters).
    void wake();
    // Ends run() at its next wait or pause and waits for the thread.
    void stop();

protected:
    // Changes the pending work under the lock, then wakes the worker.
    void post(const std::function<void()> &change);
    // Sleeps until `hasWork` holds, both run under the lock, then runs `take` under it. False once
    // stop() was called.
    bool waitForWork(const std::function<bool()> &hasWork, const std::function<void()> &take);
    // Sleeps for `ms` milliseconds unless stop() is called; false once it was.
    bool pause(int ms);
    bool isStopping() const { return stopping.load(); }

    QMutex lock;

private:
    QWaitCondition wakeCondition;
    std::atomic<bool> stopping {false};
};

// The facade half: start() schedules start_Slot() one second later, which connects the worker's
// signals once and starts the thread (a running thread is left alone).
class CAWorkerFacade : public QObject
{
    Q_OBJECT
public:
    static constexpr int kStartDelayMs = 1000;

public slots:
    void start_Slot();

protected:
    using QObject::QObject;

    void scheduleStart();
    // For a facade that wires its worker when it makes it.
    void connectNow();

    virtual CAWorkerThread *workerThread() const = 0;
    virtual void connectWorker() = 0;
    // Runs on the GUI thread right after the thread was started.
    virtual void workerStarted() { }

private:
    bool connected = false;
};
