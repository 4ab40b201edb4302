#include "simplenotifications.h"

#include <QDebug>
#include <QTimer>

SimpleNotifications::SimpleNotifications()
    : QObject(nullptr)
{
}

SimpleNotifications::~SimpleNotifications() = default;

void SimpleNotifications::start()
{
    QTimer::singleShot(kFirstPollMs, this, &SimpleNotifications::timer_Slot);
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &SimpleNotifications::timer_Slot);
    timer->start(kPollIntervalMs);
}

void SimpleNotifications::timer_Slot()
{
    qDebug() << "SimpleNotifications::timer_Slot()";
}
