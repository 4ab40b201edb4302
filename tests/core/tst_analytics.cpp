#include "app/startup.h"
#include "buildconfig.h"
#include "core/analytics.h"
#include "core/filelocations.h"
#include "core/runtime.h"
#include "core/settings.h"
#include "core/singleton.h"
#include "core/user.h"
#include "support/devservice.h"
#include "support/hermetichome.h"
#include "support/ownprocess.h"
#include "support/testclock.h"
#include "support/waiting.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <tuple>

using Report = std::function<void()>;
Q_DECLARE_METATYPE(Report)

namespace {
// The reporter once a report has made it; asking never makes it.
Analytics *reporter()
{
    return Singleton<Analytics>::exists() ? Singleton<Analytics>::instance() : nullptr;
}

QNetworkAccessManager *reportSender()
{
    return reporter() ? reporter()->findChild<QNetworkAccessManager *>() : nullptr;
}

int pendingReplies()
{
    return reportSender() ? reportSender()->findChildren<QNetworkReply *>().size() : 0;
}

// The JSON that a Mixpanel request carried, decoded from its query exactly as sent.
QByteArray sentJson(const DevRequest &request)
{
    const QString prefix = "data=";
    if (!request.query.startsWith(prefix))
        return QByteArray();
    const QByteArray base64 = request.query.mid(prefix.size()).toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

// The member names of one object of the indented JSON, in the order they were written.
QStringList memberOrder(const QByteArray &json, int depth)
{
    const QRegularExpression member(
        "^" + QString(depth * 4, ' ') + "\"([^\"]+)\": ", QRegularExpression::MultilineOption);
    QStringList names;
    auto it = member.globalMatch(QString::fromUtf8(json));
    while (it.hasNext())
        names << it.next().captured(1);
    return names;
}
} // namespace

class TestAnalytics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void reporterIsMadeEvenWhenTheGateStopsTheReport();
    void profileUpdateAsTheFirstReportOfARun();
    void usageEvents_data();
    void usageEvents();
    void eventJsonForm();
    void base64GoesIntoTheQueryUnchanged();
    void profileUpdate_data();
    void profileUpdate();
    void googleAnalyticsBody_data();
    void googleAnalyticsBody();
    void gateStopsEveryReport_data();
    void gateStopsEveryReport();
    void endpointDownOrSlowNeverHoldsTheCaller();

private:
    DevService m_service;
};

void TestAnalytics::initTestCase()
{
    initializeQt();
    Settings::initialize();
    QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
    Analytics::setEndpoints(m_service.urlString(), m_service.urlString());
    QVERIFY(!Runtime::isDevMachine());
}

void TestAnalytics::init()
{
    Settings::set("kSendAnalytics", true);
    User *user = User::getDefault();
    user->setEmail("ada@example.test");
    user->setFirstName("Ada");
    user->setLastName(QString());
    m_service.clearRequests();
}

// The reporter is made once per process, so this runs in a process of its own, where this report is
// the first.
void TestAnalytics::reporterIsMadeEvenWhenTheGateStopsTheReport()
{
    PANORELL_RUN_IN_OWN_PROCESS();
    QVERIFY2(!reporter(), "an earlier report of this process made the reporter");
    Settings::set("kSendAnalytics", false);

    Analytics::post("d-test", {});
    QVERIFY(reporter());
    QVERIFY(reportSender());
    QCOMPARE(reportSender()->parent(), reporter());
    QCOMPARE(pendingReplies(), 0);

    // Later reports share it.
    Analytics *first = reporter();
    Analytics::postGA("c", "a", "l");
    QCOMPARE(reporter(), first);
}

// The first report of a process when it runs alone.
void TestAnalytics::profileUpdateAsTheFirstReportOfARun()
{
    Analytics::registerUser(User::getDefault());
    QVERIFY(reporter());
    QVERIFY(m_service.waitForRequests("/engage"));
}

void TestAnalytics::usageEvents_data()
{
    QTest::addColumn<Report>("report");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QJsonObject>("own");

    const QJsonObject photo {{"category", "nature"}, {"uuid", "p-1"}};
    QJsonObject fromCatalog = photo;
    fromCatalog.insert("fromCatalog", true);
    QJsonObject notFromCatalog = photo;
    notFromCatalog.insert("fromCatalog", false);

    QTest::newRow("crashed") << Report(&Analytics::crashed) << "d-crashed" << QJsonObject();
    QTest::newRow("wallpaper") << Report([] { Analytics::wallpaper("nature", "p-1", true); }) << "d-dc-wallpaper"
                               << fromCatalog;
    QTest::newRow("download") << Report([] { Analytics::download("nature", "p-1"); }) << "d-download" << photo;
    QTest::newRow("playlist") << Report([] { Analytics::playlist("nature", "p-1"); }) << "d-playlist" << photo;
    QTest::newRow("favorite") << Report([] { Analytics::favorite("nature", "p-1"); }) << "d-favorite" << photo;
    QTest::newRow("share") << Report([] { Analytics::share("nature", "p-1", false); }) << "d-share" << notFromCatalog;
    QTest::newRow("play screensaver") << Report(&Analytics::playScreenSaver) << "d-play-screensaver" << QJsonObject();
    QTest::newRow("daily photos") << Report(&Analytics::dailyPhotos) << "d-daily-photos" << QJsonObject();
    QTest::newRow("own properties cannot replace the common ones") << Report([] {
        Analytics::post("d-custom", {{"token", "mine"}, {"os", "Plan 9"}, {"count", 3}});
    }) << "d-custom" << QJsonObject {{"count", 3}};
}

void TestAnalytics::usageEvents()
{
    QFETCH(Report, report);
    QFETCH(QString, event);
    QFETCH(QJsonObject, own);

    TestClock clock;
    clock.time = QDateTime::fromSecsSinceEpoch(1772000123);
    report();
    QVERIFY(m_service.waitForRequests("/track"));

    const QList<DevRequest> received = m_service.requests("/track");
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().method, QString("GET"));
    const QJsonObject message = QJsonDocument::fromJson(sentJson(received.first())).object();
    const QString id = User::getDefault()->getMixPanelId();

    QCOMPARE(message.value("event").toString(), event);
    QCOMPARE(message.value("distinct_id").toString(), id);
    QVERIFY(message.value("time").isDouble());
    QCOMPARE(message.value("time").toDouble(), 1772000123.0);

    QJsonObject expected = own;
    expected.insert("token", BuildConfig::kMixpanelToken);
    expected.insert("distinct_id", id);
    expected.insert("os", Runtime::getOS());
    expected.insert("osv", Runtime::getOSVersion());
    expected.insert("appv", "1.7.0.101");
    QCOMPARE(message.value("properties").toObject(), expected);
    QCOMPARE(message.keys(), QStringList({"distinct_id", "event", "properties", "time"}));
}

void TestAnalytics::eventJsonForm()
{
    Analytics::wallpaper("nature", "p-1", true);
    QVERIFY(m_service.waitForRequests("/track"));
    const QByteArray json = sentJson(m_service.requests("/track").first());

    QCOMPARE(memberOrder(json, 1), QStringList({"distinct_id", "event", "properties", "time"}));
    QCOMPARE(memberOrder(json, 2),
        QStringList({"appv", "category", "distinct_id", "fromCatalog", "os", "osv", "token", "uuid"}));
    QVERIFY2(json.startsWith("{\n    \"distinct_id\": \""), json.constData());
    QVERIFY(json.contains("\n    \"event\": \"d-dc-wallpaper\",\n"));
    QVERIFY(json.contains("\n        \"fromCatalog\": true,\n"));
    QVERIFY(QRegularExpression("\n    \"time\": \\d+\n}\n$").match(QString::fromUtf8(json)).hasMatch());
}

void TestAnalytics::base64GoesIntoTheQueryUnchanged()
{
    // Five or more equal bytes always hold one aligned group, which is "Pz8/" or "Pj4+" in Base64.
    Analytics::post("d-probe", {{"probe", "?????>>>>>"}});
    QVERIFY(m_service.waitForRequests("/track"));
    const DevRequest received = m_service.requests("/track").first();

    QVERIFY2(received.query.contains('+') && received.query.contains('/'), qPrintable(received.query));
    const QByteArray json = sentJson(received);
    QVERIFY(!json.isEmpty());
    QCOMPARE(received.query, "data=" + QString::fromLatin1(json.toBase64()));
    QCOMPARE(received.target, "/track?" + received.query);
}

void TestAnalytics::profileUpdate_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("calendar");
    QTest::addColumn<QString>("playlists");

    QTest::newRow("no playlist folder") << QStringList() << false << "0";
    QTest::newRow("folders only, hidden ones left out")
        << QStringList({"Favorites/", "Wallpaper/", "Summer/", ".hidden/", "notes.txt"}) << true << "3";
}

void TestAnalytics::profileUpdate()
{
    QFETCH(QStringList, entries);
    QFETCH(bool, calendar);
    QFETCH(QString, playlists);

    FileLocations locations;
    FileLocations::rmdir(FileLocations::playlistFolder);
    for (const QString &entry : entries) {
        const QString path = FileLocations::playlistFolder + "/" + entry;
        if (entry.endsWith('/')) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }
    Settings::set("kEnable", calendar);

    Analytics::registerUser(User::getDefault());
    QVERIFY(m_service.waitForRequests("/engage"));
    const QByteArray json = sentJson(m_service.requests("/engage").first());
    const QJsonObject message = QJsonDocument::fromJson(json).object();

    QCOMPARE(memberOrder(json, 1), QStringList({"$distinct_id", "$ip", "$set", "$token"}));
    QCOMPARE(
        memberOrder(json, 2), QStringList({"$email", "$first_name", "$last_name", "appv", "calendar", "playlists"}));
    QCOMPARE(message.value("$distinct_id").toString(), User::getDefault()->getMixPanelId());
    QCOMPARE(message.value("$ip").toString(), QString("0.0.0.0"));
    QCOMPARE(message.value("$token").toString(), QString(BuildConfig::kMixpanelToken));
    const QJsonObject expected {{"$email", "ada@example.test"}, {"$first_name", "Ada"}, {"$last_name", ""},
        {"appv", "1.7.0.101"}, {"calendar", calendar}, {"playlists", playlists}};
    QCOMPARE(message.value("$set").toObject(), expected);
}

void TestAnalytics::googleAnalyticsBody_data()
{
    QTest::addColumn<Report>("report");
    QTest::addColumn<QByteArray>("fields");

    QTest::newRow("start-up") << Report(&Analytics::startUp) << QByteArray("ec=d-lifecycle&ea=d-startup&el=");
    QTest::newRow("first time") << Report(&Analytics::firstTime) << QByteArray("ec=d-lifecycle&ea=d-firsttime&el=");
    QTest::newRow("login") << Report(&Analytics::login) << QByteArray("ec=d-lifecycle&ea=d-login&el=");
    QTest::newRow("lifecycle with a label")
        << Report([] { Analytics::postGALifecycle("d-x", "why"); }) << QByteArray("ec=d-lifecycle&ea=d-x&el=why");
    QTest::newRow("values that need encoding")
        << Report([] { Analytics::postGA("a b&c=d", QString::fromUtf8("\xc3\xa9+/%"), "x~*-._"); })
        << QByteArray("ec=a+b%26c%3Dd&ea=%C3%A9%2B%2F%25&el=x%7E*-._");
}

void TestAnalytics::googleAnalyticsBody()
{
    QFETCH(Report, report);
    QFETCH(QByteArray, fields);

    report();
    QVERIFY(m_service.waitForRequests("/collect"));
    const QList<DevRequest> received = m_service.requests("/collect");
    QCOMPARE(received.size(), 1);

    const QString id = User::getDefault()->getMixPanelId();
    QVERIFY(id.startsWith('{') && id.endsWith('}'));
    const QByteArray cid = "%7B" + id.mid(1, id.size() - 2).toLatin1() + "%7D";
    QCOMPARE(received.first().method, QString("POST"));
    QCOMPARE(received.first().header("Content-Type"), QString("text/plain"));
    QCOMPARE(received.first().body,
        "v=1&tid=" + QByteArray(BuildConfig::kGaTrackingId) + "&cid=" + cid + "&t=event&" + fields + "&ev=0");
}

void TestAnalytics::gateStopsEveryReport_data()
{
    QTest::addColumn<QString>("gate");
    QTest::addColumn<Report>("report");
    QTest::addColumn<QString>("endpoint");

    const Report profile = [] { Analytics::registerUser(User::getDefault()); };
    const QList<std::tuple<const char *, Report, QString>> reports {
        {"event", [] { Analytics::wallpaper("c", "u", true); }, "/track"},
        {"profile", profile, "/engage"},
        {"lifecycle", &Analytics::login, "/collect"},
    };
    for (const char *gate : {"open", "analytics off", "developer tree"}) {
        for (const auto &[name, report, endpoint] : reports)
            QTest::addRow("%s, %s", gate, name) << QString(gate) << report << (gate == QString("open") ? endpoint : "");
    }
    QTest::newRow("guest profile") << "guest" << profile << QString();
    QTest::newRow("profile without e-mail") << "no e-mail" << profile << QString();
    QTest::newRow("no record") << "open" << Report([] { Analytics::registerUser(nullptr); }) << QString();
}

void TestAnalytics::gateStopsEveryReport()
{
    QFETCH(QString, gate);
    QFETCH(Report, report);
    QFETCH(QString, endpoint);

    QTemporaryDir tree;
    struct RestoreDir
    {
        QString path = QDir::currentPath();
        ~RestoreDir() { QDir::setCurrent(path); }
    } restoreDir;

    if (gate == "analytics off") {
        Settings::set("kSendAnalytics", false);
    } else if (gate == "developer tree") {
        QFile marker(tree.path() + "/main.o");
        QVERIFY(marker.open(QIODevice::WriteOnly));
        QVERIFY(QDir().mkpath(tree.path() + "/build/bin/app"));
        QVERIFY(QDir::setCurrent(tree.path() + "/build/bin/app"));
    } else if (gate == "guest") {
        User::getDefault()->setEmail(User::guestEmail());
    } else if (gate == "no e-mail") {
        User::getDefault()->setEmail(QString());
    }

    Analytics::post("d-warm-up", {}); // the reporter exists, gated or not
    QTRY_COMPARE(pendingReplies(), 0);
    m_service.clearRequests();

    report();
    // A stopped report never makes a request, so there is nothing to wait for.
    QCOMPARE(pendingReplies(), endpoint.isEmpty() ? 0 : 1);
    if (!endpoint.isEmpty())
        QVERIFY(m_service.waitForRequests(endpoint));
}

void TestAnalytics::endpointDownOrSlowNeverHoldsTheCaller()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QString down = QString("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();

    qRegisterMetaType<QNetworkReply *>();
    Analytics::crashed(); // the reporter exists before the spy watches it
    QTRY_COMPARE(pendingReplies(), 0);
    QSignalSpy finished(reportSender(), &QNetworkAccessManager::finished);

    QVERIFY(m_service.delay("/collect", 1500, 1));
    Analytics::setEndpoints(down, m_service.urlString());
    Analytics::crashed();
    Analytics::startUp();
    Analytics::setEndpoints(m_service.urlString(), m_service.urlString());

    // Both calls returned with their requests still under way.
    const QList<QNetworkReply *> replies = reportSender()->findChildren<QNetworkReply *>();
    QCOMPARE(replies.size(), 2);
    QList<QPointer<QNetworkReply>> watched;
    for (QNetworkReply *reply : replies) {
        QVERIFY(!reply->isFinished());
        watched << reply;
    }

    QVERIFY(TestSupport::waitForCount(finished, 2, 10000));
    QTRY_VERIFY(
        std::all_of(watched.begin(), watched.end(), [](const QPointer<QNetworkReply> &r) { return r.isNull(); }));
    QCOMPARE(m_service.requestCount("/collect"), 1);
}

PANORELL_TEST_MAIN(TestAnalytics)
#include "tst_analytics.moc"
