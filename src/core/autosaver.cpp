/*
 * Every change restarts one quiet timer, and the save runs when that timer fires or when a change
 * finds the burst too old. With a change every 2000 ms from 0, the one at 16000 ms saves at once.
 */
#include "core/autosaver.h"

#include "core/clock.h"

#include <QDebug>
#include <QMetaObject>
#include <QTimerEvent>

AutoSaver::AutoSaver(QObject *parent)
    : QObject(parent)
{
}

AutoSaver::~AutoSaver()
{
    if (m_timer.isActive())
        qWarning() << "AutoSaver: still active when destroyed, changes not saved.";
}

void AutoSaver::changeOccurred()
{
    const qint64 now = Clock::currentSteadyMs();
    if (m_firstChange < 0)
        m_firstChange = now;

    if (now - m_firstChange > kLongestWaitMs)
        saveIfNeccessary();
    else
        m_timer.start(kQuietMs, this);
}

void AutoSaver::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_timer.timerId())
        saveIfNeccessary();
    else
        QObject::timerEvent(event);
}

void AutoSaver::saveIfNeccessary()
{
    if (!m_timer.isActive())
        return;
    // Timer and start time are reset before the call, so a change made during save() opens a new
    // burst instead of being lost.
    m_timer.stop();
    m_firstChange = -1;
    QObject *owner = parent();
    if (!owner || !QMetaObject::invokeMethod(owner, "save", Qt::DirectConnection))
        qWarning() << "AutoSaver: error invoking slot save() on parent";
}
