#include "buildconfig.h"
#include "components/subscription/subscription.h"
#include "core/settings.h"
#include "core/user.h"
#include "support/devservice.h"
#include "support/hermetichome.h"
#include "support/ownprocess.h"
#include "support/waiting.h"

#include <QApplication>
#include <QJsonDocument>
#include <QMutex>
#include <QSignalSpy>
#include <QTest>

namespace {
const QString kUuid = "5e1f7a0c-2b9d-4c3e-8f61-0a7d9b2c4e15";

QMutex s_logLock;
QStringList s_log;
QtMessageHandler s_previousHandler = nullptr;

void keepMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker locker(&s_logLock);
        s_log << message;
    }
    s_previousHandler(type, context, message);
}

QStringList logged(const QString &start)
{
    QMutexLocker locker(&s_logLock);
    QStringList lines;
    for (const QString &line : qAsConst(s_log))
        if (line.startsWith(start))
            lines << line;
    return lines;
}

QString timetokenOf(const DevRequest &request)
{
    return request.path.section('/', -1);
}

} // namespace

class TestPushSubscription : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // One subscription serves the whole process and its failures count over the whole run: the first
    // start and the end of polling are each tested in a process of their own, the messages on the
    // polling that the first of them to run starts.
    void pollsOnlyWithAnAccount();
    void messagesBecomeDesktopRequests();
    void malformedMessagesAreSkipped_data();
    void malformedMessagesAreSkipped();
    void bodyThatIsNoArrayIsAFailure();
    void pollingEndsAfterTheThirdFailure();

private:
    // Signs in and starts polling, once per process, and waits until the stand-in holds a poll.
    bool startPolling();
    QList<DevRequest> polls() const;
    // The time token of the poll the stand-in holds now; empty before the first.
    QString tokenOfHeldPoll() const;
    // Waits for the poll after the first `count` and returns it.
    DevRequest waitForPoll(int count) const;

    DevService m_service;
    Subscription *m_subscription = nullptr;
};

QList<DevRequest> TestPushSubscription::polls() const
{
    QList<DevRequest> result;
    for (const DevRequest &request : m_service.requests())
        if (request.path.startsWith("/subscribe/"))
            result << request;
    return result;
}

QString TestPushSubscription::tokenOfHeldPoll() const
{
    const QList<DevRequest> all = polls();
    return all.isEmpty() ? QString() : timetokenOf(all.last());
}

bool TestPushSubscription::startPolling()
{
    if (User::getDefault()->getUuid().isEmpty()) {
        User::getDefault()->postLogin("Ann", "ann@example.test", kUuid, "token-1", QString());
        m_subscription->start();
    }
    // The first poll fetches the current token at once; the one after it is held.
    return TestSupport::waitUntil([&] { return polls().size() >= 2; });
}

DevRequest TestPushSubscription::waitForPoll(int count) const
{
    TestSupport::waitUntil([&] { return polls().size() > count; });
    return polls().value(count);
}

void TestPushSubscription::initTestCase()
{
    Settings::initialize();
    QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
    // A poll is held until the test queues a message, so every step below is decided by the test.
    QVERIFY(m_service.setSubscribeHold(60));
    s_previousHandler = qInstallMessageHandler(keepMessage);

    m_subscription = Subscription::getInstance();
    QCOMPARE(Subscription::getInstance(), m_subscription);
    m_subscription->setServiceUrl(m_service.url());
}

void TestPushSubscription::cleanupTestCase()
{
    qInstallMessageHandler(s_previousHandler);
}

void TestPushSubscription::pollsOnlyWithAnAccount()
{
    PANORELL_RUN_IN_OWN_PROCESS();
    QVERIFY(User::getDefault()->getUuid().isEmpty());
    m_subscription->getNextMessage();
    QCOMPARE(logged("Subscription::getNextMessage(), no account").size(), 1);

    User::getDefault()->postLogin("Ann", "ann@example.test", kUuid, "token-1", QString());
    m_subscription->start();
    QTest::qWait(300);
    QVERIFY(polls().isEmpty());

    // The first poll, a second after the start, asks for the current time token; the stand-in gives
    // it at once and the next poll, which the stand-in holds, carries it.
    const QString prefix = QString("/subscribe/%1/content-%2/0/").arg(BuildConfig::kPushSubscribeKey, kUuid);
    const DevRequest first = waitForPoll(0);
    QCOMPARE(first.method, QString("GET"));
    QCOMPARE(first.path, prefix + "0");
    const DevRequest second = waitForPoll(1);
    QVERIFY(second.path.startsWith(prefix));
    QVERIFY(timetokenOf(second) != "0");
    QVERIFY(!timetokenOf(second).isEmpty());

    // The log names the channel and the token but never the subscribe key.
    const QStringList subscribing = logged("subscribing:");
    QCOMPARE(subscribing.size(), 2);
    QCOMPARE(
        subscribing.at(0), QString("subscribing: \"%1/subscribe/content-%2/0/0\"").arg(m_service.urlString(), kUuid));
    for (const QString &line : logged(""))
        QVERIFY2(!line.contains(BuildConfig::kPushSubscribeKey), qPrintable(line));
}

void TestPushSubscription::messagesBecomeDesktopRequests()
{
    QSignalSpy spy(m_subscription, &Subscription::addUrlToDesktop_Signal);
    QVERIFY(startPolling());
    const int before = polls().size();
    const QString heldToken = tokenOfHeldPoll();
    QVERIFY(!heldToken.isEmpty());

    QVERIFY(m_service.queuePush({{"app", "gallery"}, {"verb", "set"},
        {"urls", QJsonArray {"http://photos.test/1.jpg", "http://photos.test/2.jpg"}}, {"destination", "desktop"}}));
    QVERIFY(TestSupport::waitForCount(spy, 2));
    QCOMPARE(spy.at(0), QVariantList({"gallery", "set", "http://photos.test/1.jpg", "desktop"}));
    QCOMPARE(spy.at(1), QVariantList({"gallery", "set", "http://photos.test/2.jpg", "desktop"}));

    // The next poll starts at once, with the token of the reply that carried the message.
    const DevRequest next = waitForPoll(before);
    QVERIFY(timetokenOf(next) != heldToken);
    QCOMPARE(timetokenOf(next).toLongLong(), heldToken.toLongLong() + 1);
    QCOMPARE(spy.count(), 2);
}

void TestPushSubscription::malformedMessagesAreSkipped_data()
{
    QTest::addColumn<QJsonObject>("raw");
    QTest::addColumn<QString>("logLine");

    auto v1 = [](const QJsonObject &content) {
        return QJsonObject {{"v1", QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact))}};
    };
    const QJsonArray urls {"http://photos.test/1.jpg"};

    QTest::newRow("no v1") << QJsonObject {{"text", "hello"}} << "unknown:";
    QTest::newRow("v1 is no JSON") << QJsonObject {{"v1", "not json"}} << "";
    QTest::newRow("no verb") << v1({{"app", "a"}, {"urls", urls}, {"destination", "desktop"}})
                             << "ERROR: subscription message format!";
    QTest::newRow("no urls") << v1({{"app", "a"}, {"verb", "set"}, {"urls", QJsonArray()}, {"destination", "desktop"}})
                             << "ERROR: subscription message format!";
    QTest::newRow("no destination") << v1({{"app", "a"}, {"verb", "set"}, {"urls", urls}})
                                    << "ERROR: subscription message format!";
}

void TestPushSubscription::malformedMessagesAreSkipped()
{
    QFETCH(QJsonObject, raw);
    QFETCH(QString, logLine);

    QSignalSpy spy(m_subscription, &Subscription::addUrlToDesktop_Signal);
    QVERIFY(startPolling());
    const int before = polls().size();
    const QString heldToken = tokenOfHeldPoll();
    QVERIFY(!heldToken.isEmpty());
    const int linesBefore = logLine.isEmpty() ? 0 : logged(logLine).size();

    QVERIFY(m_service.control("POST", "push", {{"raw", raw}}).toObject().value("queued").toBool());
    const DevRequest next = waitForPoll(before);
    QCOMPARE(timetokenOf(next).toLongLong(), heldToken.toLongLong() + 1);
    QCOMPARE(spy.count(), 0);
    if (!logLine.isEmpty())
        QCOMPARE(logged(logLine).size(), linesBefore + 1);
}

// An instant answer that is no message list is a failed poll: the next one waits, keeps the token,
// and the third such answer ends polling, as any third failure does.
void TestPushSubscription::bodyThatIsNoArrayIsAFailure()
{
    PANORELL_RUN_IN_OWN_PROCESS();
    QSignalSpy spy(m_subscription, &Subscription::addUrlToDesktop_Signal);
    QVERIFY(startPolling());
    const int before = polls().size();
    bool ok = false;
    m_service.control("POST", "answer",
        {{"path", "/subscribe/"}, {"prefix", true}, {"times", 50}, {"status", 200}, {"body", "{\"not\": \"a list\"}"},
            {"content_type", "application/json"}},
        &ok);
    QVERIFY(ok);

    // The held poll brings a message and a new token; the three polls after it get the object.
    QVERIFY(m_service.queuePush({{"app", "a"}, {"verb", "set"}, {"urls", QJsonArray {"http://photos.test/3.jpg"}},
        {"destination", "desktop"}}));
    QVERIFY(TestSupport::waitForCount(spy, 1));
    QVERIFY(TestSupport::waitUntil([] { return !logged("Subscription::getNextMessage(), ending").isEmpty(); }, 10000));
    const QList<DevRequest> all = polls();
    QCOMPARE(all.size(), before + 3);
    for (int i = before + 1; i < all.size(); ++i) {
        QCOMPARE(timetokenOf(all.at(i)), timetokenOf(all.at(before)));
        QVERIFY2(all.at(i).time - all.at(i - 1).time >= 0.9,
            qPrintable(QString::number(all.at(i).time - all.at(i - 1).time)));
    }
    QCOMPARE(spy.count(), 1);
}

void TestPushSubscription::pollingEndsAfterTheThirdFailure()
{
    PANORELL_RUN_IN_OWN_PROCESS();
    const QJsonObject message {
        {"app", "a"}, {"verb", "set"}, {"urls", QJsonArray {"http://photos.test/4.jpg"}}, {"destination", "desktop"}};
    QSignalSpy spy(m_subscription, &Subscription::addUrlToDesktop_Signal);
    QVERIFY(startPolling());
    const int before = polls().size();

    // Two failures, then a poll that succeeds: failures are counted over the run, not in a row.
    bool ok = false;
    m_service.control("POST", "fault",
        {{"path", "/subscribe/"}, {"prefix", true}, {"times", 2}, {"kind", "status"}, {"status", 500}}, &ok);
    QVERIFY(ok);
    QVERIFY(m_service.queuePush(message));
    waitForPoll(before + 2);
    QVERIFY(logged("Subscription::getNextMessage(), ending").isEmpty());
    QCOMPARE(spy.count(), 1);

    m_service.control("POST", "fault",
        {{"path", "/subscribe/"}, {"prefix", true}, {"times", 1}, {"kind", "status"}, {"status", 503}}, &ok);
    QVERIFY(ok);
    QVERIFY(m_service.queuePush(message));
    waitForPoll(before + 3);
    QVERIFY(TestSupport::waitUntil([] { return !logged("Subscription::getNextMessage(), ending").isEmpty(); }));
    QCOMPARE(spy.count(), 2);

    // For good: neither another call nor another start polls again.
    m_subscription->getNextMessage();
    m_subscription->start();
    QTest::qWait(1500);
    QCOMPARE(polls().size(), before + 4);
    QCOMPARE(logged("Subscription::getNextMessage(), ending").size(), 3);
}

PANORELL_TEST_MAIN(TestPushSubscription)
#include "tst_pushsubscription.moc"
