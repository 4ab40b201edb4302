#pragma once

#include <QObject>

// The notification poller: made by the first successful sign-in of a run and started once. Every four
// hours it fetches the service's notification page and shows it in the information dialog when its
// length differs from the last one seen and it holds more than a bare answer.
class SimpleNotifications : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFirstPollMs = 10000;
    static constexpr int kPollIntervalMs = 14400000;
    // A body up to this long is taken as "nothing to say" and only remembered.
    static constexpr int kShownAboveBytes = 32;

    SimpleNotifications();
    ~SimpleNotifications() override;

    void start();

public slots:
    void timer_Slot();
};
