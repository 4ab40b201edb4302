#pragma once

#include <QObject>
#include <QString>

#include <functional>

// The notification poller: made by the first successful sign-in of a run and started once. Every four
// hours it fetches the service's notification page and has it shown when its length differs from the
// last one seen and it holds more than a bare answer.
class SimpleNotifications : public QObject
{
    Q_OBJECT
public:
    // Shows the page at `url` to the user and returns once it is closed. The application object installs
    // its information window; the poller itself knows no windows.
    using PageViewer = std::function<void(const QString &url)>;

    static constexpr int kFirstPollMs = 10000;
    static constexpr int kPollIntervalMs = 14400000;
    // A body up to this long is taken as "nothing to say" and only remembered.
    static constexpr int kShownAboveBytes = 32;

    SimpleNotifications();
    ~SimpleNotifications() override;

    void start();

    // Returns the viewer it replaces. Without one a page is remembered but not shown.
    static PageViewer setPageViewer(PageViewer viewer);

public slots:
    void timer_Slot();
};
