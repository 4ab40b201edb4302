#include "core/settings.h"
#include "io/simplenotifications.h"
#include "support/devservice.h"
#include "support/hermetichome.h"
#include "support/testclock.h"

#include <QApplication>
#include <QDateTime>
#include <QTimer>
#include <QtTest>

class TestSimpleNotifications : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void schedule();
    void poll_data();
    void poll();
    void firstPollStoresFirstUseTime();
    void pageIsHandedToTheViewer();

private:
    DevService dev;
    // The pages handed to the viewer, in order.
    QStringList shownPages;
};

void TestSimpleNotifications::initTestCase()
{
    QVERIFY2(dev.start(), qPrintable(dev.errorString()));
    // The address contains the port found by start(), so this has to come after it.
    dev.pointSettingsAt();
}

void TestSimpleNotifications::init()
{
    QVERIFY(dev.reset());
    // A fixed first-use time makes the query string predictable: it reappears as
    // first_time_at=1767225600 in the expected requests.
    Settings::set("kFirstTimeAt", qint64(1767225600));
    Settings::settings->remove("last_notification_size");
    shownPages.clear();
    SimpleNotifications::setPageViewer([this](const QString &url) { shownPages << url; });
}

void TestSimpleNotifications::schedule()
{
    QVERIFY(dev.setNotificationSize(8));
    SimpleNotifications poller;
    poller.start();
    QTimer *first = poller.findChild<QTimer *>("firstPoll");
    QTimer *repeating = poller.findChild<QTimer *>("poll");
    QVERIFY(first && repeating);
    QVERIFY(first->isActive() && first->isSingleShot());
    QCOMPARE(first->interval(), 10000);
    QVERIFY(repeating->isActive() && !repeating->isSingleShot());
    // 14400000 ms is 4 * 60 * 60 * 1000, four hours between polls, after a first one at ten
    // seconds.
    QCOMPARE(repeating->interval(), 14400000);
    QCOMPARE(dev.requestCount("/notifications"), 0);

    // Both run the poll: the first one once, the other again and again.
    first->start(1);
    QVERIFY(dev.waitForRequests("/notifications", 1));
    QVERIFY(!first->isActive());
    repeating->start(1);
    // One request came from the single shot, so three means the repeating timer fired at least
    // twice.
    QVERIFY(dev.waitForRequests("/notifications", 3));
    repeating->stop();
}

void TestSimpleNotifications::poll_data()
{
    QTest::addColumn<int>("stored"); // "last_notification_size" before; -1 for none
    QTest::addColumn<QString>("answer"); // a page size, "empty" or "fails"
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("storedAfter");
    // 32 and 33 bytes pin both sides of the limit: a page is shown from 33 bytes on, and only if
    // its length differs from the stored one. A shorter page still replaces the stored length.
    QTest::newRow("32 bytes, remembered only") << -1 << "32" << false << 32;
    QTest::newRow("33 bytes, shown") << -1 << "33" << true << 33;
    QTest::newRow("1 byte, remembered only") << 40 << "1" << false << 1;
    QTest::newRow("length changed") << 33 << "237" << true << 237;
    // Also a page of other words but the same length, and an unchanged page after a restart.
    QTest::newRow("length as stored") << 237 << "237" << false << 237;
    // Neither an empty page nor a failed request may overwrite the stored 40.
    QTest::newRow("empty page") << 40 << "empty" << false << 40;
    QTest::newRow("request fails") << 40 << "fails" << false << 40;
}

void TestSimpleNotifications::poll()
{
    QFETCH(int, stored);
    QFETCH(QString, answer);
    QFETCH(bool, shown);
    QFETCH(int, storedAfter);
    if (stored >= 0)
        Settings::set("last_notification_size", stored);
    if (answer == "empty")
        QVERIFY(dev.setNotification(QByteArray()));
    else if (answer == "fails")
        QVERIFY(dev.failWithStatus("/notifications", 503));
    else
        QVERIFY(dev.setNotificationSize(answer.toInt()));
    SimpleNotifications poller;
    poller.timer_Slot();

    QCOMPARE(shownPages.size(), shown ? 1 : 0);
    // No row expects 0, so a missing value cannot pass as a match.
    QCOMPARE(Settings::getInt("last_notification_size", 0), storedAfter);
    const QList<DevRequest> requests = dev.requests("/notifications");
    QVERIFY(!requests.isEmpty());
    QCOMPARE(requests.first().query, QString("desktop_version=1.7.0.101&first_time_at=1767225600"));
}

void TestSimpleNotifications::firstPollStoresFirstUseTime()
{
    Settings::settings->remove("kFirstTimeAt");
    QVERIFY(dev.setNotificationSize(8));
    TestClock clock;
    clock.time = QDateTime::fromSecsSinceEpoch(1772000000);
    SimpleNotifications().timer_Slot();

    // init() had set another time, which is removed above; the stored value can therefore only
    // come from this poll reading the test clock.
    QCOMPARE(Settings::getQ64("kFirstTimeAt", "-1"), qint64(1772000000));
    QCOMPARE(dev.requests("/notifications").first().queryValue("first_time_at"), QString("1772000000"));
}

// The viewer gets the address of the page, which it fetches itself; without a viewer the page is
// remembered as seen all the same.
void TestSimpleNotifications::pageIsHandedToTheViewer()
{
    QVERIFY(dev.setNotification("<html><body><p>A new calendar is out.</p></body></html>"));
    SimpleNotifications().timer_Slot();
    QCOMPARE(
        shownPages, QStringList(dev.urlString() + "/notifications?desktop_version=1.7.0.101&first_time_at=1767225600"));
    // The test's viewer fetches nothing, so the single request is the poller's own.
    QCOMPARE(dev.requestCount("/notifications"), 1);

    // 400 differs from the 55 bytes just remembered and is above the limit, so only the absent
    // viewer keeps this page from being shown.
    QVERIFY(dev.setNotificationSize(400));
    const SimpleNotifications::PageViewer viewer = SimpleNotifications::setPageViewer(nullptr);
    QTest::ignoreMessage(QtWarningMsg, "SimpleNotifications::timer_Slot(), no window to show the notification page in");
    SimpleNotifications().timer_Slot();
    SimpleNotifications::setPageViewer(viewer);
    QCOMPARE(shownPages.size(), 1);
    QCOMPARE(Settings::getInt("last_notification_size", 0), 400);
}

PANORELL_TEST_MAIN(TestSimpleNotifications)

#include "tst_simplenotifications.moc"
