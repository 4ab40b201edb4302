// The C++ side of the stand-in service as the client's tests use it: start and stop, the request log,
// the faults as Qt's network stack sees them, HTTPS with the test's own CA, and the generated photos
// and calendar page decoded and rendered by Qt itself.

#include "support/devservice.h"
#include "support/hermetichome.h"

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPalette>
#include <QTest>
#include <QWebFrame>
#include <QWebPage>

#include <signal.h>

namespace {

// What the tests need from a finished reply, copied out so that the reply itself can be deleted.
// The status stays 0 when no HTTP status arrived, as in the drop row of the fault table, and
// redirect stays empty when the answer names no target.
struct Result
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QUrl redirect;
};

// Turns Qt's asynchronous request into a blocking call by running a local event loop until the
// reply reports that it has finished, which it does after a failure too.
Result send(QNetworkAccessManager &manager, const QByteArray &method, QNetworkRequest request,
    const QByteArray &body = QByteArray())
{
    // Keeps Qt from following redirects by itself, so a test sees each 302 and its target.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply *reply = manager.sendCustomRequest(request, method, body);
    QEventLoop loop;
    // Connected before the loop starts; a finished signal that went by unnoticed would leave
    // exec() waiting for good.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Result result;
    result.error = reply->error();
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.redirect = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    // The body and attributes have been copied by now. Deletion is left to the event loop because
    // a reply shouldn't be deleted directly around its own finished signal.
    reply->deleteLater();
    return result;
}

// A body that isn't valid JSON, or whose root isn't an object, gives an empty object. Look-ups in
// it then yield empty values, and the caller's comparison fails in the ordinary way.
QJsonObject object(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

// Signal 0 delivers nothing and only asks whether the process exists. The check for a positive pid
// matters because kill() takes 0 and negative numbers as process groups. A child that has ended
// but hasn't been waited for still counts as alive.
bool processAlive(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// Stands where the client's main window offers itself to the pages as `native_bridge`.
class Bridge : public QObject
{
    Q_OBJECT
public:
    QStringList favorites;
    // One entry per call in order of arrival, its fields joined by '|', such as
    // "home|<uuid>|<url>|share"; drops start with "drop|".
    QStringList calls;

    // Q_INVOKABLE is what lets the page's script call these methods, so their names and the order
    // of their arguments are a contract with the page.
    Q_INVOKABLE QStringList loadFavorites() { return favorites; }
    Q_INVOKABLE void photoClicked(
        const QString &channel, const QString &uuid, const QString &url, const QString &action)
    {
        calls.append(QStringList {channel, uuid, url, action}.join('|'));
    }
    Q_INVOKABLE void nextDropUrl(const QString &url) { calls.append("drop|" + url); }
};

bool load(QWebPage &page, const QUrl &url)
{
    QEventLoop loop;
    bool ok = false;
    // The loop is also the context object, so the connection ends with it and a later loadFinished
    // can't write to ok after this function has returned.
    QObject::connect(page.mainFrame(), &QWebFrame::loadFinished, &loop, [&](bool success) {
        ok = success;
        loop.quit();
    });
    page.mainFrame()->load(url);
    loop.exec();
    return ok;
}

// The uuid of a photo that the service offers. It forms the photo's address as well as the id of
// its tile on the gallery page.
const char kBeach[] = "a1f3c9e0-beach-4d2a-9a51-000000000001";

} // namespace

// Each test creates a DevService of its own, so logged requests and injected faults don't carry
// over. As a local object it is also destroyed when a failed check returns early.
class TestDevService : public QObject
{
    Q_OBJECT

private slots:
    void signInIsAnsweredAndLogged();
    void refusalsCarryTheClientsCodes_data();
    void refusalsCarryTheClientsCodes();
    void faultsAsQtSeesThem_data();
    void faultsAsQtSeesThem();
    void httpsTrustsOnlyTheTestCa();
    void destructorLeavesNothingRunning();
    void photosDecode_data();
    void photosDecode();
    void calendarDrawsOnATransparentPage();
    void photoPageTalksToTheBridge();
};

void TestDevService::signInIsAnsweredAndLogged()
{
    DevService service;
    QVERIFY2(service.start(), qPrintable(service.errorString()));
    const DevAccount guest = DevService::account(DevService::Guest);
    QNetworkAccessManager manager;

    const QByteArray credentials = QJsonDocument(
        QJsonObject {{"email", guest.email}, {"password", guest.password}, {"desktop_version", "1.7.0.101"},
            {"first_time_at",
                "1700000000"}}).toJson();
    const Result signIn = send(manager, "POST", QNetworkRequest(service.url("/api/v3/tokens")), credentials);
    QCOMPARE(signIn.status, 200);
    const QString token = object(signIn.body).value("token").toString();
    const QJsonObject user = object(signIn.body).value("user").toObject();
    QVERIFY(!token.isEmpty());
    QCOMPARE(user.value("email").toString(), guest.email);
    QCOMPARE(user.value("uuid").toString(), guest.uuid);

    QNetworkRequest check(service.url("/api/v3/users/" + guest.uuid));
    check.setRawHeader("X-Auth-Token", token.toLatin1());
    QCOMPARE(send(manager, "GET", check).status, 200);

    const QList<DevRequest> logged = service.requests();
    // One sign-in and one user request were sent; asking for the log must not add an entry to it.
    QCOMPARE(logged.size(), 2);
    QCOMPARE(logged.at(0).method, QString("POST"));
    QCOMPARE(logged.at(0).path, QString("/api/v3/tokens"));
    QCOMPARE(logged.at(0).header("Content-Type"), QString("application/json"));
    QCOMPARE(logged.at(0).json().toObject().value("first_time_at").toString(), QString("1700000000"));
    // Sent as X-Auth-Token but looked up in lower case, while Content-Type above is looked up in
    // capitals: the look-up has to ignore letter case.
    QCOMPARE(logged.at(1).header("x-auth-token"), token);
    QVERIFY(logged.at(0).seq < logged.at(1).seq);

    QVERIFY(service.reset());
    QVERIFY(service.requests().isEmpty());
}

void TestDevService::refusalsCarryTheClientsCodes_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("rightPassword");
    // Qt derives these errors from the HTTP status: 401 gives AuthenticationRequiredError, 405
    // gives ContentOperationNotPermittedError, and a 4xx status without an error of its own gives
    // UnknownContentError.
    QTest::addColumn<int>("error");

    QTest::newRow("wrong password") << int(DevService::User) << false
                                    << int(QNetworkReply::AuthenticationRequiredError);
    QTest::newRow("unconfirmed") << int(DevService::Unconfirmed) << true
                                 << int(QNetworkReply::ContentOperationNotPermittedError);
    QTest::newRow("locked") << int(DevService::Locked) << true << int(QNetworkReply::UnknownContentError);
}

void TestDevService::refusalsCarryTheClientsCodes()
{
    QFETCH(int, role);
    QFETCH(bool, rightPassword);
    QFETCH(int, error);
    DevService service;
    QVERIFY2(service.start(), qPrintable(service.errorString()));
    const DevAccount account = DevService::account(DevService::Role(role));
    QNetworkAccessManager manager;
    // Only the first row sends a wrong password. The other two send the right one, so their
    // refusal must come from the state of the account.
    const QByteArray body
        = QJsonDocument(QJsonObject {{"email", account.email}, {"password", rightPassword ? account.password : "nope"}})
              .toJson();
    const Result result = send(manager, "POST", QNetworkRequest(service.url("/api/v3/tokens")), body);
    QCOMPARE(int(result.error), error);
    // The body stays readable although the reply ended in an error.
    QVERIFY(!object(result.body).value("message").toString().isEmpty());
}

void TestDevService::faultsAsQtSeesThem_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("status");

    QTest::newRow("status") << QJsonObject {{"kind", "status"}, {"status", 503}}
                            << int(QNetworkReply::ServiceUnavailableError) << 503;
    // The connection closes before any status line arrives, which leaves the status at 0.
    QTest::newRow("drop") << QJsonObject {{"kind", "drop"}} << int(QNetworkReply::RemoteHostClosedError) << 0;
    // The status line arrives but the body is cut short, so 200 appears together with an error.
    // The status alone doesn't tell whether a body is complete.
    QTest::newRow("truncate") << QJsonObject {{"kind", "truncate"}} << int(QNetworkReply::RemoteHostClosedError) << 200;
    QTest::newRow("redirect") << QJsonObject {{"kind", "redirect"}, {"count", 2}} << int(QNetworkReply::NoError) << 302;
}

void TestDevService::faultsAsQtSeesThem()
{
    QFETCH(QJsonObject, fault);
    QFETCH(int, error);
    QFETCH(int, status);
    DevService service;
    QVERIFY2(service.start(), qPrintable(service.errorString()));
    // The path is given without a query, yet it has to match the request below, which carries one.
    fault.insert("path", "/api/v3/assets");
    QVERIFY(service.injectFault(fault));
    QNetworkAccessManager manager;
    const Result result = send(manager, "GET", QNetworkRequest(service.url("/api/v3/assets?page=1&per_page=2")));
    QCOMPARE(int(result.error), error);
    QCOMPARE(result.status, status);
    if (fault.value("kind") == "redirect") {
        // Following the chain by hand: two redirects, then the real answer.
        const Result second = send(manager, "GET", QNetworkRequest(result.redirect));
        QCOMPARE(second.status, 302);
        const Result last = send(manager, "GET", QNetworkRequest(second.redirect));
        QCOMPARE(last.status, 200);
        QVERIFY(object(last.body).value("assets").isArray());
    }
    // Qt sends an idempotent request once more after the peer hung up, so a drop may be logged twice.
    QVERIFY(!service.requests("/api/v3/assets").isEmpty());
}

void TestDevService::httpsTrustsOnlyTheTestCa()
{
    DevService service;
    QVERIFY2(service.start(DevService::Https), qPrintable(service.errorString()));
    QVERIFY(service.urlString().startsWith("https://127.0.0.1:"));
    {
        // A manager of its own, so the trusted request below can't share a connection with the
        // refused one.
        QNetworkAccessManager manager;
        const Result untrusted = send(manager, "GET", QNetworkRequest(service.url("/api/v3/assets")));
        QCOMPARE(int(untrusted.error), int(QNetworkReply::SslHandshakeFailedError));
    }
    QNetworkAccessManager manager;
    QNetworkRequest request(service.url("/api/v3/assets"));
    // The trust belongs to this request only. Qt's default configuration stays as it is, so other
    // requests still refuse the test's CA.
    request.setSslConfiguration(service.trustingSslConfiguration());
    const Result trusted = send(manager, "GET", request);
    QCOMPARE(int(trusted.error), int(QNetworkReply::NoError));
    QVERIFY(object(trusted.body).value("assets").toArray().size() > 0);
    // The control interface speaks TLS too, and saw the trusted request only (the other never got past TLS).
    QCOMPARE(service.requests("/api/v3/assets").size(), 1);
}

void TestDevService::destructorLeavesNothingRunning()
{
    qint64 pid = 0;
    {
        DevService service;
        QVERIFY2(service.start(), qPrintable(service.errorString()));
        QVERIFY(service.isRunning());
        // With an answer held back for 60 seconds and a wait of only 100 ms below, the request is
        // still pending when the service is destroyed.
        QVERIFY(service.delay("/api/v3/assets", 60000));
        QNetworkAccessManager manager;
        manager.get(QNetworkRequest(service.url("/api/v3/assets"))); // left hanging on purpose
        // get() returns at once and needs the event loop to send anything, so the wait is what
        // gets the request on its way.
        QTest::qWait(100);
        // The control interface has to answer while the other request is still hanging.
        const QJsonObject state = service.control("GET", "state").toObject();
        QVERIFY(state.contains("accounts"));
        // Noted inside the block, because the object that knows it is gone by the time of the
        // check.
        pid = service.processId();
    }
    QVERIFY(!processAlive(pid));
}

void TestDevService::photosDecode_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QSize>("size");

    QTest::newRow("full") << ".jpg" << QSize(1920, 1080);
    QTest::newRow("thumbnail") << "-256x144.jpg" << QSize(256, 144);
    QTest::newRow("preview") << "-1024x576x.jpg" << QSize(1024, 576);
}

void TestDevService::photosDecode()
{
    QFETCH(QString, suffix);
    QFETCH(QSize, size);
    DevService service;
    QVERIFY2(service.start(), qPrintable(service.errorString()));
    QNetworkAccessManager manager;
    // The suffix follows the uuid directly, so the thumbnail's address ends in
    // 000000000001-256x144.jpg.
    const Result result = send(manager, "GET", QNetworkRequest(service.url("/photos/" + QString(kBeach) + suffix)));
    QCOMPARE(result.status, 200);
    const QImage image = QImage::fromData(result.body, "JPEG");
    // Data that can't be decoded gives a null image of size 0 x 0, so this check stops the test
    // before pixels are read from it.
    QCOMPARE(image.size(), size);
    // A beach under a sky: blue at the top, sand at the bottom.
    const QColor sky = image.pixelColor(size.width() / 4, size.height() / 8);
    // Both points scale with the image: for the 256 x 144 thumbnail, sky is read at (64, 18) and
    // sand at (128, 126).
    const QColor sand = image.pixelColor(size.width() / 2, size.height() * 7 / 8);
    QVERIFY2(sky.blue() > sky.red() + 40, qPrintable(sky.name()));
    QVERIFY2(sand.red() > sand.blue() + 40, qPrintable(sand.name()));
}

void TestDevService::calendarDrawsOnATransparentPage()
{
    DevService service;
    QVERIFY2(service.start(), qPrintable(service.errorString()));
    QWebPage page;
    QPalette palette = page.palette();
    // The page's background is painted with this brush, which is normally opaque and would hide
    // the transparency under test.
    palette.setBrush(QPalette::Base, Qt::transparent);
    page.setPalette(palette);
    // One month takes 379 x 381 pixels. One past month, the current one and one future month make
    // three, 1143 pixels high.
    const QSize size(379, 381 * 3);
    page.setViewportSize(size);
    QVERIFY(load(page, service.url("/calendar?size=1&past_months=1&future_months=1&first_day=0")));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so without this the margin checks would read chance
    // values.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    page.mainFrame()->render(&painter);
    painter.end();
    QCOMPARE(qAlpha(image.pixel(2, 2)), 0); // the margin stays see-through
    QCOMPARE(qAlpha(image.pixel(size.width() - 3, size.height() - 3)), 0);
    for (int month = 0; month < 3; ++month) { // each of the three months is drawn
        int drawn = 0;
        // Samples every fourth pixel, leaving 20 pixels out on each side of the month. That makes
        // 86 rows of 85 points, or 7310 samples, of which more than 2000 must have an alpha above
        // 100.
        for (int y = month * 381 + 20; y < (month + 1) * 381 - 20; y += 4) {
            for (int x = 20; x < size.width() - 20; x += 4)
                drawn += qAlpha(image.pixel(x, y)) > 100;
        }
        QVERIFY2(drawn > 2000, qPrintable(QString("month %1: %2 drawn samples").arg(month).arg(drawn)));
    }
}

void TestDevService::photoPageTalksToTheBridge()
{
    DevService service;
    QVERIFY2(service.start(), qPrintable(service.errorString()));
    QWebPage page;
    Bridge bridge;
    bridge.favorites = QStringList {kBeach};
    // The signal comes with each load, before the page's own scripts run. An object added only
    // once ahead of load() would be lost when the window object is cleared, so the connection is
    // made first and adds it each time.
    QObject::connect(page.mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, &bridge,
        [&] { page.mainFrame()->addToJavaScriptWindowObject("native_bridge", &bridge); });
    QVERIFY(load(page, service.url("/gallery/home")));
    QWebFrame *frame = page.mainFrame();
    const QString tile = QString("document.getElementById('tile-%1')").arg(kBeach);
    const QString url = service.urlString() + "/photos/" + kBeach + ".jpg";

    // The photo is in the favorites when the page loads, so its button has to offer removal.
    QCOMPARE(frame->evaluateJavaScript(tile + ".querySelector('.fav').getAttribute('data-action')").toString(),
        QString("fav1-remove"));
    frame->evaluateJavaScript(tile + ".querySelector('.wallpaper').click()");
    frame->evaluateJavaScript(tile + ".querySelector('.share').click()");
    // photoClicked() only records, so the test itself plays the removal. It does so before the
    // click, so that a page asking for the list again in answer to the click finds the photo gone.
    bridge.favorites.clear();
    frame->evaluateJavaScript(tile + ".querySelector('.fav').click()");
    QCOMPARE(frame->evaluateJavaScript(tile + ".querySelector('.fav').getAttribute('data-action')").toString(),
        QString("fav1"));
    // A made-up event stands in for a mouse drag; the two flags let it bubble and be cancelled.
    frame->evaluateJavaScript("var e = document.createEvent('Event'); e.initEvent('dragstart', true, true);" + tile
        + ".querySelector('img').dispatchEvent(e)");
    // The order of the calls counts too. The favorite click is reported with the action shown when
    // it was made, fav1-remove, although the button reads fav1 afterwards. The parentheses around
    // the list keep the macro from splitting it at its commas.
    QCOMPARE(bridge.calls,
        (QStringList {"home|" + QString(kBeach) + "|" + url + "|wallpaper",
            "home|" + QString(kBeach) + "|" + url + "|share", "home|" + QString(kBeach) + "|" + url + "|fav1-remove",
            "drop|" + url}));
}

PANORELL_TEST_MAIN(TestDevService)
#include "tst_devservice.moc"
