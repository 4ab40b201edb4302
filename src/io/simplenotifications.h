#pragma once

#include <QObject>

// The notification poller: made by the first successful sign-in of a run and started once. For now
// it keeps the poll's schedule; the poll itself comes with the poller's own work.
class SimpleNotifications : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFirstPollMs = 10000;
    static constexpr int kPollIntervalMs = 14400000;

    SimpleNotifications();
    ~SimpleNotifications() override;

    void start();

public slots:
    void timer_Slot();
};
