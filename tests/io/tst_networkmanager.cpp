#include "core/filelocations.h"
#include "core/settings.h"
#include "core/user.h"
#include "io/networkmanager.h"
#include "support/devservice.h"
#include "support/hermetichome.h"
#include "support/imagebytes.h"
#include "support/smalldisk.h"

#include "buildconfig.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QMutex>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>

using Query = QMap<QString, QString>;
// Registers the enum as a metatype, which the type of a test table's column has to be.
Q_DECLARE_METATYPE(NetworkManager::HttpMethod)

namespace {

// A distinctive text, so that finding it in the log can only mean that the token itself was
// written there.
const QString kToken = QStringLiteral("tok-5f2c9a71e3");

// Collects the debug lines that the code under test writes, to show what would reach the log.
QStringList g_lines;
// Messages can come from worker threads as well as from the test's own, so the handler and text()
// take this lock.
QMutex g_linesLock;
QtMessageHandler g_previous = nullptr;

// Keeps every message, whatever its type, but passes on all except the debug lines, so warnings
// still reach the handler that was installed before. The lock is released before that handler
// runs, so it is not held while foreign code does its work.
void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker locker(&g_linesLock);
        g_lines << message;
    }
    if (type != QtDebugMsg && g_previous)
        g_previous(type, context, message);
}

// Collects for as long as the object lives and puts the earlier handler back at the end of its
// scope. Create it before the code whose lines are wanted, and keep to one at a time: the list is
// shared and cleared by the constructor, and a second object would record collect() itself as the
// handler to pass messages on to.
class CollectedLines
{
public:
    CollectedLines()
    {
        g_lines.clear();
        g_previous = qInstallMessageHandler(collect);
    }
    ~CollectedLines() { qInstallMessageHandler(g_previous); }
    QString text() const
    {
        QMutexLocker locker(&g_linesLock);
        return g_lines.join('\n');
    }
};

// The marker text tells an absent file from an empty one, so a single comparison covers both the
// contents and the existence of a file.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

class TestNetworkManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void requestUrl_data();
    void requestUrl();
    void headersByMethod_data();
    void headersByMethod();
    void tokenOnlyToServiceOrigin_data();
    void tokenOnlyToServiceOrigin();
    void redirects_data();
    void redirects();
    void redirectStateEndsWithTheCall();
    void redirectCarriesNoToken();
    void redirectsNotFollowed_data();
    void redirectsNotFollowed();
    void failedReplyKeepsItsBody();
    void putNeedsBodyOrFile();
    void getFile_data();
    void getFile();
    void getFileWriteCutShort_data();
    void getFileWriteCutShort();
    void getFileOnWorkerThread();
    void storedPhotoAndALaterReply_data();
    void storedPhotoAndALaterReply();
    void partialDownloadsOfAnInterruptedRunAreRemoved();
    void diskCacheOnlyWhenAsked();
    void constructionRefreshesServiceUrl();
    void deleteLogsRequestWithoutToken();
    void slowRepliesEnd_data();
    void slowRepliesEnd();
    void defaultLimits_data();
    void defaultLimits();
    void hugeReplyIsCutOff();
    void hugeRepliesKeepMemoryBounded();
    void certificateErrorsFail();
    void parseReply_data();
    void parseReply();

private:
    QString serviceUrl() const { return m_service.urlString(); }
    // Gives an empty request when none was recorded, so a test can compare its fields without
    // checking the count first.
    DevRequest lastRequest() const
    {
        const QList<DevRequest> all = m_service.requests();
        return all.isEmpty() ? DevRequest() : all.last();
    }

    DevService m_service;
    // Lives as long as the test object and is not emptied by init(). A test that needs its target
    // absent removes it first, and a new test should pick a name that the listing patterns of the
    // others, such as *photo.jpg*, do not match.
    QTemporaryDir m_files;
};

void TestNetworkManager::initTestCase()
{
    // Qt derives its default settings and data paths from these names, so they are set before
    // Settings and FileLocations are used.
    QCoreApplication::setOrganizationName(BuildConfig::kOrganizationName);
    QCoreApplication::setOrganizationDomain(BuildConfig::kServiceDomain);
    QCoreApplication::setApplicationName("PanorellWallpaperScreensaver");
    Settings::initialize();
    FileLocations locations;
    FileLocations::createStructure();
    // The second port gives the token tests another origin on the same host.
    QVERIFY2(m_service.start(DevService::Http, {"--second-port", "0"}), qPrintable(m_service.errorString()));
    QVERIFY(m_files.isValid());
}

void TestNetworkManager::init()
{
    m_service.clearRules();
    m_service.clearRequests();
    // A client takes the address over from the settings when it is constructed, so this has to be
    // in place before a test creates one.
    m_service.pointSettingsAt();
    User::getDefault()->setAuthenticationToken(kToken);
    TransferLimits::restoreDefaults();
}

void TestNetworkManager::requestUrl_data()
{
    // An empty base means the service address. SERVICE is replaced with that address by the test,
    // so the rows need not know the port. The two expected columns describe what the service
    // recorded, not what the client returned.
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("path");
    QTest::addColumn<Query>("query");
    QTest::addColumn<QString>("expectedPath");
    QTest::addColumn<QString>("expectedQuery");

    QTest::newRow("service base") << QString() << "/x" << Query() << "/x" << QString();
    QTest::newRow("path replaced, query dropped") << "SERVICE/a?b=1"
                                                  << "/x" << Query() << "/x" << QString();
    QTest::newRow("no path keeps the base's") << "SERVICE/a/b?b=1" << QString() << Query() << "/a/b" << QString();
    // The map is sorted by key, and "page" comes before "per_page" although the row writes them
    // the other way round.
    QTest::newRow("items by ascending key") << QString() << "/x" << Query {{"per_page", "2"}, {"page", "1"}} << "/x"
                                            << "page=1&per_page=2";
    QTest::newRow("map replaces the base's query") << "SERVICE/a?b=1" << QString() << Query {{"c", "3"}} << "/a"
                                                   << "c=3";
    // Encoded, the value "a&b=c d+e" cannot start a second item: & becomes %26, = becomes %3D, the
    // space %20 and + becomes %2B. A bare + would be read as a space where form rules apply.
    QTest::newRow("values stay inside their item") << QString() << "/x" << Query {{"q", "a&b=c d+e"}} << "/x"
                                                   << "q=a%26b%3Dc%20d%2Be";
    // The # must reach the service as part of the path; unescaped in a URL it would start the
    // fragment, and the path would end at "a b".
    QTest::newRow("path is plain text") << QString() << "/photos/a b#c.jpg" << Query() << "/photos/a b#c.jpg"
                                        << QString();
}

void TestNetworkManager::requestUrl()
{
    QFETCH(QString, base);
    QFETCH(QString, path);
    QFETCH(Query, query);
    QFETCH(QString, expectedPath);
    QFETCH(QString, expectedQuery);
    base.replace("SERVICE", serviceUrl());

    NetworkManager network(nullptr, 0);
    // Starts as the opposite of what is expected, so a call that leaves the flag untouched fails
    // the test. redirects() does the same with its own flag.
    bool ok = true;
    network.synchronousGet(base, path, query, &ok);
    QVERIFY(!ok); // the stand-in knows none of these paths
    QCOMPARE(m_service.requests().size(), 1);
    QCOMPARE(lastRequest().path, expectedPath);
    QCOMPARE(lastRequest().query, expectedQuery);
}

void TestNetworkManager::headersByMethod_data()
{
    QTest::addColumn<NetworkManager::HttpMethod>("method");
    QTest::addColumn<QString>("verb");
    // An empty cell means that the Accept header must not mention JSON, not that the header must
    // be absent.
    QTest::addColumn<QString>("accept");

    QTest::newRow("GET") << NetworkManager::Get << "GET" << QString();
    QTest::newRow("POST") << NetworkManager::Post << "POST" << QString();
    QTest::newRow("PUT") << NetworkManager::Put << "PUT" << QString();
    QTest::newRow("DELETE") << NetworkManager::Delete << "DELETE" << QString();
    QTest::newRow("HEAD") << NetworkManager::Head << "HEAD"
                          << "json";
}

void TestNetworkManager::headersByMethod()
{
    QFETCH(NetworkManager::HttpMethod, method);
    QFETCH(QString, verb);
    QFETCH(QString, accept);

    QVERIFY(m_service.setAnswer("/echo", 200, QJsonObject {{"fine", true}}));
    NetworkManager network(nullptr, 0);
    bool ok = false;
    const QByteArray reply
        = network.synchronousCall(method, QString(), "/echo", "{\"a\": 1}", true, {}, nullptr, nullptr, &ok);
    QVERIFY(ok);
    // HTTP gives a HEAD reply no body, so this is the one method whose result is empty although
    // the call succeeds.
    QCOMPARE(reply.isEmpty(), method == NetworkManager::Head);
    const DevRequest request = lastRequest();
    QCOMPARE(request.method, verb);
    QCOMPARE(request.header("Content-Type"), QString("application/json"));
    QCOMPARE(request.header("Accept").contains("json"), !accept.isEmpty());
    if (!accept.isEmpty())
        QCOMPARE(request.header("Accept"), accept);
    QCOMPARE(request.header("X-Auth-Token"), kToken);
    // The same body is handed to all five methods, but a GET, DELETE or HEAD has to go out without
    // it.
    const bool sendsBody = method == NetworkManager::Post || method == NetworkManager::Put;
    QCOMPARE(request.body, sendsBody ? QByteArray("{\"a\": 1}") : QByteArray());
}

void TestNetworkManager::tokenOnlyToServiceOrigin_data()
{
    // PORT is the stand-in's port, SECOND its second (plain HTTP) port on the same host.
    QTest::addColumn<QString>("serviceSetting");
    QTest::addColumn<QString>("requestBase");
    QTest::addColumn<bool>("auth");
    QTest::addColumn<QString>("token");
    // The token goes out only if it is set, asked for, and the scheme, host and port of the
    // request match the service setting. Each row with false here breaks exactly one of these
    // conditions.
    QTest::addColumn<bool>("sent");

    QTest::newRow("service origin") << "http://127.0.0.1:PORT"
                                    << "http://127.0.0.1:PORT" << true << kToken << true;
    QTest::newRow("auth off") << "http://127.0.0.1:PORT"
                              << "http://127.0.0.1:PORT" << false << kToken << false;
    QTest::newRow("no token") << "http://127.0.0.1:PORT"
                              << "http://127.0.0.1:PORT" << true << QString() << false;
    // Both names reach this server, but as text they are different hosts, and that is what
    // decides.
    QTest::newRow("another host") << "http://127.0.0.1:PORT"
                                  << "http://localhost:PORT" << true << kToken << false;
    QTest::newRow("host compared without case") << "http://LocalHost:PORT"
                                                << "http://localhost:PORT" << true << kToken << true;
    QTest::newRow("another port of the host") << "http://127.0.0.1:PORT"
                                              << "http://127.0.0.1:SECOND" << true << kToken << false;
    // An https service's token never travels in the clear, not even to its own host and port.
    QTest::newRow("plain http to an https service") << "https://127.0.0.1:SECOND"
                                                    << "http://127.0.0.1:SECOND" << true << kToken << false;
}

void TestNetworkManager::tokenOnlyToServiceOrigin()
{
    QFETCH(QString, serviceSetting);
    QFETCH(QString, requestBase);
    QFETCH(bool, auth);
    QFETCH(QString, token);
    QFETCH(bool, sent);

    const auto ports = [this](QString text) {
        return text.replace("SECOND", QString::number(m_service.secondPort()))
            .replace("PORT", QString::number(m_service.port()));
    };
    User::getDefault()->setAuthenticationToken(token);
    // Set before the client is created, because the constructor is what picks up a changed
    // address.
    Settings::set("kServiceUrlX", ports(serviceSetting));
    QVERIFY(m_service.setAnswer("/who", 200, QJsonObject {{"fine", true}}));
    NetworkManager network(nullptr, 0);
    bool ok = false;
    network.synchronousCall(NetworkManager::Get, ports(requestBase), "/who", {}, auth, {}, nullptr, nullptr, &ok);
    // Expected in every row: withholding the token does not hold back the request.
    QVERIFY(ok);
    QCOMPARE(lastRequest().hasHeader("X-Auth-Token"), sent);
    if (sent)
        QCOMPARE(lastRequest().header("X-Auth-Token"), token);
}

void TestNetworkManager::redirects_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("bodyHas");
    QTest::addColumn<QString>("lastQuery"); // the query of the request that got the answer

    QTest::newRow("one") << "chain" << 1 << true << 2 << "\"assets\""
                         << "";
    QTest::newRow("ten") << "chain" << 10 << true << 11 << "\"assets\""
                         << "";
    QTest::newRow("eleven") << "chain" << 11 << false << 11 << "{\"redirect\": 11}"
                            << "";
    // The second reply names the target just followed: it is returned as it is.
    QTest::newRow("to itself") << "loop" << 0 << true << 2 << "{\"redirect\": 2}"
                               << "";
    QTest::newRow("relative target") << "/api/v3/assets" << 0 << true << 2 << "\"assets\""
                                     << "";
    // The target's own query is part of what it names.
    QTest::newRow("target with a query") << "/api/v3/assets?page=2&b=%2F" << 0 << true << 2 << "\"assets\""
                                         << "page=2&b=%2F";
}

void TestNetworkManager::redirects()
{
    QFETCH(QString, kind);
    QFETCH(int, count);
    QFETCH(bool, ok);
    QFETCH(int, requests);
    QFETCH(QString, bodyHas);
    QFETCH(QString, lastQuery);

    const bool moved = kind.startsWith('/');
    if (kind == "chain")
        QVERIFY(m_service.redirectChain("/api/v3/assets", count));
    else if (kind == "loop")
        QVERIFY(m_service.redirectLoop("/api/v3/assets"));
    else
        QVERIFY(m_service.redirectTo("/moved", kind));

    NetworkManager network(nullptr, 0);
    bool success = !ok;
    const QByteArray body
        = network.synchronousGet(QString(), moved ? "/moved" : "/api/v3/assets", Query {{"page", "1"}}, &success);
    QCOMPARE(success, ok);
    QVERIFY2(body.contains(bodyHas.toUtf8()), body.left(200).constData());
    QCOMPARE(m_service.requests().size(), requests);
    QCOMPARE(lastRequest().query, lastQuery);
}

void TestNetworkManager::redirectStateEndsWithTheCall()
{
    // The first call's redirect leads to a failure; the second call is redirected to the same target and
    // must follow it rather than take the redirect reply for the answer.
    QVERIFY(m_service.redirectTo("/first", "/api/v3/missing"));
    QVERIFY(m_service.redirectTo("/second", "/api/v3/missing"));
    NetworkManager network(nullptr, 0);
    bool ok = true;
    network.synchronousGet(QString(), "/first", &ok);
    QVERIFY(!ok);
    ok = true;
    const QByteArray body = network.synchronousGet(QString(), "/second", &ok);
    QVERIFY(!ok);
    QCOMPARE(NetworkManager::parseReply(body).value("message").toString(), QString("Not found"));
    // Two calls with two requests each, the redirect and its target. If the second call stopped at
    // its redirect, the count would be 3.
    QCOMPARE(m_service.requests().size(), 4);
}

void TestNetworkManager::redirectCarriesNoToken()
{
    QVERIFY(m_service.redirectChain("/api/v3/assets", 2));
    NetworkManager network(nullptr, 0);
    bool ok = false;
    network.synchronousGet(QString(), "/api/v3/assets", Query {{"page", "1"}}, &ok);
    QVERIFY(ok);
    const QList<DevRequest> all = m_service.requests();
    QCOMPARE(all.size(), 3);
    QCOMPARE(all[0].header("X-Auth-Token"), kToken);
    QCOMPARE(all[0].query, QString("page=1"));
    // Starts at 1 because only the original request may carry the token. The two redirected ones
    // go without it even though they stay on the same service, while the content type is kept.
    for (int i = 1; i < all.size(); ++i) {
        QVERIFY(!all[i].hasHeader("X-Auth-Token"));
        QCOMPARE(all[i].header("Content-Type"), QString("application/json"));
    }
}

void TestNetworkManager::redirectsNotFollowed_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("method");

    // The bracket of the IPv6 address is not closed, so the text does not parse as a URL.
    QTest::newRow("unparsable target") << "http://[::1"
                                       << "GET";
    QTest::newRow("local file") << "file:///etc/passwd"
                                << "GET";
    // This target is valid and on the same service; it is the PUT with a body that is not repeated
    // at the new address.
    QTest::newRow("redirected PUT of a body") << "/api/v3/assets"
                                              << "PUT";
}

void TestNetworkManager::redirectsNotFollowed()
{
    QFETCH(QString, location);
    QFETCH(QString, method);

    QVERIFY(m_service.redirectTo("/moved", location));
    NetworkManager network(nullptr, 0);
    bool ok = true;
    QByteArray body;
    if (method == "PUT")
        body = network.synchronousPut("/moved", {{"uuid", "u-1"}}, &ok);
    else
        body = network.synchronousGet(QString(), "/moved", &ok);
    QVERIFY(!ok);
    // On Unix the file named in the local row has an entry for root, so this text in the body
    // would show that it had been read.
    QVERIFY(!body.contains("root:"));
    QCOMPARE(m_service.requests().size(), 1);
}

void TestNetworkManager::failedReplyKeepsItsBody()
{
    QVERIFY(m_service.failWithStatus("/api/v3/albums/favorites", 404, "No such album"));
    NetworkManager network(nullptr, 0);
    bool ok = true;
    const QByteArray body = network.synchronousGet(QString(), "/api/v3/albums/favorites", &ok);
    QVERIFY(!ok);
    // The call reports failure through the flag alone; the body of the error reply still comes
    // back, so the caller can show the service's message.
    QCOMPARE(NetworkManager::parseReply(body).value("message").toString(), QString("No such album"));

    // A refused connection: no body, no success.
    QTcpServer closed;
    // Listening on a port the system picks and closing again leaves a port on which, in all
    // likelihood, nobody answers, so the connection is refused.
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QString refused = "http://127.0.0.1:" + QString::number(closed.serverPort());
    closed.close();
    ok = true;
    QVERIFY(network.synchronousGet(refused, "/x", &ok).isEmpty());
    QVERIFY(!ok);
}

void TestNetworkManager::putNeedsBodyOrFile()
{
    NetworkManager network(nullptr, 0);
    bool ok = true;
    QVERIFY(network
                .synchronousCall(
                    NetworkManager::Put, QString(), "/api/v3/albums/favorites", {}, true, {}, nullptr, nullptr, &ok)
                .isEmpty());
    QVERIFY(!ok);
    // The call gives up before sending: a PUT with neither body nor file does not reach the
    // service.
    QCOMPARE(m_service.requests().size(), 0);

    QVERIFY(m_service.setAnswer("/upload", 200, QJsonObject {{"stored", true}}));
    const QString path = m_files.filePath("upload.bin");
    QVERIFY(writeFile(path, "file contents"));
    // Handed over unopened; opening it for reading is left to the call.
    QFile file(path);
    network.synchronousCall(NetworkManager::Put, QString(), "/upload", {}, true, {}, nullptr, &file, &ok);
    QVERIFY(ok);
    QCOMPARE(lastRequest().body, QByteArray("file contents"));
}

void TestNetworkManager::getFile_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QByteArray>("expected"); // the file afterwards; "<missing>" when there is none

    const QByteArray photo = TestSupport::imageBytes();
    QTest::newRow("new file") << "photo" << false << true << photo;
    QTest::newRow("replaces existing") << "photo" << true << true << photo;
    QTest::newRow("a PNG is an image too") << "png" << false << true << TestSupport::imageBytes(QSize(64, 36), "PNG");
    // The body of the redirect is not the photo; the photo at its target is, in the caller's file.
    QTest::newRow("through a redirect") << "redirect" << true << true << photo;
    // Other formats Qt reads are no photos of the service: a PPM or BMP is never kept.
    QTest::newRow("a PPM is refused") << "ppm" << false << false << QByteArray("<missing>");
    QTest::newRow("a BMP keeps existing") << "bmp" << true << false << QByteArray("old photo");
    // An empty or failed download is never a fetched photo.
    QTest::newRow("empty body keeps existing") << "empty" << true << false << QByteArray("old photo");
    QTest::newRow("empty body creates nothing") << "empty" << false << false << QByteArray("<missing>");
    QTest::newRow("text served as a photo") << "text" << false << false << QByteArray("<missing>");
    QTest::newRow("text keeps existing") << "text" << true << false << QByteArray("old photo");
    QTest::newRow("404 keeps existing") << "404" << true << false << QByteArray("old photo");
    QTest::newRow("cut-off reply keeps existing") << "truncate" << true << false << QByteArray("old photo");
    QTest::newRow("dropped connection") << "drop" << false << false << QByteArray("<missing>");
    QTest::newRow("folder missing") << "nofolder" << false << false << QByteArray("<missing>");
    // The URL comes from album or page data: it may name only a file on a web server, never a local one.
    QTest::newRow("local file URL") << "local" << false << false << QByteArray("<missing>");
}

void TestNetworkManager::getFile()
{
    QFETCH(QString, fault);
    QFETCH(bool, existing);
    QFETCH(bool, result);
    QFETCH(QByteArray, expected);

    const QString path = fault == "nofolder" ? m_files.filePath("absent/photo.jpg") : m_files.filePath("photo.jpg");
    QFile::remove(path);
    if (existing)
        QVERIFY(writeFile(path, "old photo"));

    // The stand-in's own photo, unless the row serves bytes of its own.
    QString photoPath = "/photos/a1f3c9e0-beach-4d2a-9a51-000000000001-256x144.jpg";
    if (fault == "photo" || fault == "nofolder" || fault == "truncate")
        QVERIFY(m_service.setRawAnswer(photoPath, 200, TestSupport::imageBytes(), "image/jpeg"));
    if (fault == "png")
        QVERIFY(m_service.setRawAnswer(photoPath, 200, expected, "image/png"));
    if (fault == "ppm" || fault == "bmp") {
        const QByteArray other = TestSupport::imageBytes(QSize(64, 36), fault == "ppm" ? "PPM" : "BMP");
        QVERIFY(!other.isEmpty());
        QVERIFY(m_service.setRawAnswer(photoPath, 200, other, "image/jpeg"));
    }
    if (fault == "redirect") {
        QVERIFY(m_service.setRawAnswer("/photos/elsewhere.jpg", 200, expected, "image/jpeg"));
        QVERIFY(m_service.redirectTo(photoPath, "/photos/elsewhere.jpg"));
    }
    if (fault == "empty")
        QVERIFY(m_service.emptyBody(photoPath));
    if (fault == "text")
        QVERIFY(m_service.setRawAnswer(photoPath, 200, "<html><body>Sorry, no photo.</body></html>", "image/jpeg"));
    if (fault == "404")
        QVERIFY(m_service.failWithStatus(photoPath, 404, "No such photo"));
    if (fault == "truncate")
        QVERIFY(m_service.truncateBody(photoPath));
    if (fault == "drop")
        QVERIFY(m_service.dropConnection(photoPath));

    QString url = serviceUrl() + photoPath + "?size=full";
    if (fault == "local") {
        const QString privateFile = m_files.filePath("private.jpg");
        QVERIFY(writeFile(privateFile, TestSupport::imageBytes()));
        url = QUrl::fromLocalFile(privateFile).toString();
    }

    NetworkManager network(nullptr, 0);
    QCOMPARE(network.synchronousGetFile(url, path), result);
    QCOMPARE(fileBytes(path), expected);
    QCOMPARE(lastRequest().query, QString()); // the URL's own query is not sent
    // Nothing is left beside the photo, under a hidden name or another.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList({"*photo.jpg*"}, QDir::Files | QDir::Hidden),
        QFileInfo::exists(path) ? QStringList {"photo.jpg"} : QStringList());
}

void TestNetworkManager::getFileWriteCutShort_data()
{
    QTest::addColumn<QString>("limit");
    // The write stops some bytes before the end, inside the last piece a buffered file would hold back
    // until it is closed, where the failure would go unseen. A PNG, so no check of a JPEG's end marker
    // stands in for the failed write.
    QTest::newRow("file size limit") << "fsize";
    QTest::newRow("full disk") << "disk";
}

void TestNetworkManager::getFileWriteCutShort()
{
    QFETCH(QString, limit);
    const QByteArray photo = TestSupport::imageBytes(QSize(160, 120), "PNG", true);
    QVERIFY(photo.size() > 8 * SmallDisk::kPage);
    // In pieces far smaller than a file's buffer, as a slow link brings them.
    QVERIFY(m_service.injectFault({{"path", "/photos/big.png"}, {"kind", "trickle"}, {"bytes", 1024},
        {"interval_ms", 1}, {"body_base64", QString::fromLatin1(photo.toBase64())}, {"content_type", "image/png"}}));
    std::unique_ptr<SmallDisk> disk;
    QString path = m_files.filePath("big.png");
    if (limit == "disk") {
        disk = std::make_unique<SmallDisk>();
        if (!disk->isMounted())
            QSKIP("a tmpfs can be mounted only as root");
        path = disk->filePath("big.png");
    }
    QVERIFY(writeFile(path, "old photo"));

    struct rlimit saved;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (limit == "fsize") {
        struct rlimit small = saved;
        small.rlim_cur = photo.size() - 100;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    } else {
        // Room for all but the last page's worth.
        QVERIFY(disk->leaveFree(int(photo.size() / SmallDisk::kPage)));
    }
    NetworkManager network(nullptr, 0);
    const bool result = network.synchronousGetFile(serviceUrl() + "/photos/big.png", path);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!result);
    QCOMPARE(fileBytes(path), QByteArray("old photo"));
    QCOMPARE(
        QDir(QFileInfo(path).path()).entryList({"*big.png*"}, QDir::Files | QDir::Hidden), QStringList {"big.png"});
}

void TestNetworkManager::getFileOnWorkerThread()
{
    // The download worker keeps one instance with the disk cache on its own thread for its whole life.
    const QByteArray photo = TestSupport::imageBytes(QSize(640, 360));
    QVERIFY(m_service.setRawAnswer("/photos/w.jpg", 200, photo, "image/jpeg"));
    const QString url = serviceUrl() + "/photos/w.jpg";
    const QString path = m_files.filePath("w.jpg");
    bool result = false;
    // The client is created inside the thread, since Qt's network objects must be used on the
    // thread they belong to. It makes two downloads to the same path, so the second has to replace
    // the file of the first.
    QThread *worker = QThread::create([&] {
        NetworkManager network(nullptr, 50);
        result = network.synchronousGetFile(url, path) && network.synchronousGetFile(url, path);
    });
    worker->start();
    // Once wait() returns true the thread has ended, so result can be read here without a lock.
    QVERIFY(worker->wait(20000));
    delete worker;
    QVERIFY(result);
    QCOMPARE(fileBytes(path), photo);
}

using Headers = QList<QPair<QByteArray, QByteArray>>;
// The alias keeps the comma of the pair type out of the macro argument, which the preprocessor
// would split there.
Q_DECLARE_METATYPE(Headers)

void TestNetworkManager::storedPhotoAndALaterReply_data()
{
    QTest::addColumn<Headers>("stored"); // cache headers of the reply that put the photo in the disk cache
    QTest::addColumn<int>("later"); // the status the service answers afterwards
    QTest::addColumn<bool>("sameClient"); // the later call on the client that stored it, or on a new one
    QTest::addColumn<bool>("served"); // the stored photo is the later call's result
    QTest::addColumn<bool>("asked"); // the later call reaches the service

    const Headers none;
    // With an entity tag but no lifetime the stored photo has to be confirmed by the service
    // before use. With max-age=3600 it counts as fresh for an hour and needs no request.
    const Headers tagged {{"ETag", "\"v1\""}};
    const Headers fresh {{"Cache-Control", "max-age=3600"}};
    // A failing service is a failed download, at once: not the stored photo, not a wait for the silence
    // limit.
    QTest::newRow("server error, photo stored without cache headers") << none << 500 << false << false << true;
    QTest::newRow("server error on revalidation") << tagged << 500 << false << false << true;
    QTest::newRow("server error on revalidation, same client") << tagged << 500 << true << false << true;
    QTest::newRow("service unavailable on revalidation") << tagged << 503 << false << false << true;
    // A stored photo the service confirms, or one that is still fresh, is served from the cache.
    QTest::newRow("confirmed unchanged") << tagged << 304 << false << true << true;
    QTest::newRow("still fresh, service failing") << fresh << 500 << false << true << false;
}

void TestNetworkManager::storedPhotoAndALaterReply()
{
    QFETCH(Headers, stored);
    QFETCH(int, later);
    QFETCH(bool, sameClient);
    QFETCH(bool, served);
    QFETCH(bool, asked);
    FileLocations locations;
    // Emptied so that a photo stored by an earlier row is not found. An absent folder counts as
    // success as well.
    QVERIFY(QDir(FileLocations::panorellFolder + "/.cachedir").removeRecursively());
    const QByteArray photo = TestSupport::imageBytes(QSize(640, 360));
    const QString photoPath = "/photos/stored.jpg";
    const QString url = serviceUrl() + photoPath;
    const QString path = m_files.filePath("stored.jpg");

    // The download worker's client: the disk cache on.
    NetworkManager first(nullptr, 50);
    QVERIFY(m_service.setRawAnswer(photoPath, 200, photo, "image/jpeg", stored, "*", 1));
    QVERIFY(first.synchronousGetFile(url, path));
    QCOMPARE(fileBytes(path), photo);

    if (later == 304)
        QVERIFY(m_service.setRawAnswer(photoPath, 304, QByteArray(), QByteArray(), {}, "*", 1));
    else
        QVERIFY(m_service.failWithStatus(photoPath, later, "broken"));
    m_service.clearRequests();
    // Overwrites the file of the first download. Without this, a photo served from the cache could
    // not be told from one that was simply left there.
    QVERIFY(writeFile(path, "old photo"));
    NetworkManager next(nullptr, 50);
    QElapsedTimer clock;
    clock.start();
    // The second client shares only the cache folder with the first, so the rows with a new client
    // show what survives on disk.
    const bool result = (sameClient ? first : next).synchronousGetFile(url, path);
    const qint64 took = clock.elapsed();

    QCOMPARE(result, served);
    QCOMPARE(fileBytes(path), served ? photo : QByteArray("old photo"));
    const QList<DevRequest> requests = m_service.requests(photoPath);
    // A fresh photo is served without asking the service, which is why the failure planted in that
    // row does not show.
    QCOMPARE(requests.size(), asked ? 1 : 0);
    // A stored entity tag is offered for revalidation.
    const QByteArray tag = stored.value(0).first == "ETag" ? stored.value(0).second : QByteArray();
    if (asked)
        QCOMPARE(requests.first().header("If-None-Match").toLatin1(), tag);
    // The files' silence limit is 30 s; the fault was a wait of that long.
    QVERIFY2(took < 10000, qPrintable(QString::number(took)));
    QCOMPARE(QDir(m_files.path()).entryList({"*stored.jpg*"}, QDir::Files | QDir::Hidden), QStringList {"stored.jpg"});
}

// Only the unfinished downloads of an interrupted run go: not a photo, not a user's own hidden file.
void TestNetworkManager::partialDownloadsOfAnInterruptedRunAreRemoved()
{
    QTemporaryDir folder;
    // A leftover has a leading dot, the file's name, ".part-" and eight hex digits. Three of the
    // kept names come close: one has no dot in front, one has four digits instead of eight, and
    // one ends in ".partial" without digits.
    const QStringList left = {".a1.jpg.part-0123abcd", ".IMG 7.JPG.part-ffffffff"};
    const QStringList kept = {"a1.jpg", ".hidden", "a1.jpg.part-0123abcd", ".a1.jpg.part-0123", ".a1.jpg.partial"};
    for (const QString &name : left + kept)
        QVERIFY(writeFile(folder.filePath(name), "x"));
    QCOMPARE(NetworkManager::removePartialDownloads(folder.path()), left.size());
    QStringList remaining = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QStringList expected = kept;
    // Both lists are sorted the same way, because a directory listing may order names differently
    // from QStringList.
    expected.sort();
    remaining.sort();
    QCOMPARE(remaining, expected);
}

void TestNetworkManager::diskCacheOnlyWhenAsked()
{
    FileLocations locations;
    QDir cacheDir(FileLocations::panorellFolder + "/.cachedir");
    QVERIFY(cacheDir.removeRecursively());
    // The reply allows an hour of caching, so if nothing is stored by the first call, that is the
    // client's doing. Plain text will do as the body, since synchronousGet() does not ask for an
    // image.
    QVERIFY(m_service.setRawAnswer("/photos/c.jpg", 200, QByteArray("cached photo").repeated(100), "image/jpeg",
        {{"Cache-Control", "max-age=3600"}}));
    const QString url = serviceUrl() + "/photos/c.jpg";
    const auto filesInCache = [&] {
        int n = 0;
        // Qt's disk cache spreads its files over subfolders, hence the recursive walk.
        QDirIterator it(cacheDir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++n;
        }
        return n;
    };

    bool ok = false;
    {
        NetworkManager plain(nullptr, 0);
        plain.synchronousGet(url, QString(), &ok);
        QVERIFY(ok);
    }
    // With 0 as the second constructor argument the cache folder is not even created.
    QVERIFY(!cacheDir.exists());

    {
        // Installed before the client exists, so the line is caught whether the constructor or the
        // call writes it.
        CollectedLines lines;
        NetworkManager cached(nullptr, 50);
        cached.synchronousGet(url, QString(), &ok);
        QVERIFY(ok);
        QVERIFY(lines.text().contains("diskCache: \"" + QDir::toNativeSeparators(cacheDir.path()) + "\"")
            || lines.text().contains("diskCache: \"" + cacheDir.path() + "\""));
    }
    QVERIFY(filesInCache() > 0);
}

void TestNetworkManager::constructionRefreshesServiceUrl()
{
    NetworkManager first(nullptr, 0);
    QCOMPARE(first.getServiceUrl(), serviceUrl());
    Settings::set("kServiceUrlX", "http://127.0.0.1:9");
    QCOMPARE(first.getServiceUrl(), serviceUrl()); // the setting alone changes nothing
    NetworkManager second(nullptr, 0);
    // The address is held once for all clients and not per object: creating the second one changes
    // what the first returns.
    QCOMPARE(first.getServiceUrl(), QString("http://127.0.0.1:9"));
    QCOMPARE(second.getServiceUrl(), QString("http://127.0.0.1:9"));

    // With the setting gone, the next construction falls back to the built-in address, again for
    // the existing clients too.
    Settings::settings->remove("kServiceUrlX");
    NetworkManager third(nullptr, 0);
    QCOMPARE(first.getServiceUrl(), NetworkManager::kDefaultServiceUrl);
    QCOMPARE(NetworkManager::kDefaultServiceUrl, QString::fromLatin1(BuildConfig::kDefaultServiceUrl));

    // Constructions on other threads race with reads here; every read sees one whole value.
    m_service.pointSettingsAt();
    QList<QThread *> threads;
    // Counted rather than checked in place, as a QVERIFY inside the lambda would only leave the
    // lambda. It is atomic because four threads may add to it.
    QAtomicInt torn(0);
    for (int i = 0; i < 4; ++i) {
        threads << QThread::create([&] {
            for (int n = 0; n < 200; ++n) {
                NetworkManager network(nullptr, 0);
                const QString url = network.getServiceUrl();
                // Four threads create 200 clients each, so 800 constructions renew the address
                // while other threads read it. Either complete address is accepted; anything else
                // counts as torn.
                if (url != serviceUrl() && url != NetworkManager::kDefaultServiceUrl)
                    torn.ref();
            }
        });
        threads.last()->start();
    }
    for (QThread *thread : qAsConst(threads)) {
        QVERIFY(thread->wait(20000));
        delete thread;
    }
    QCOMPARE(torn.loadAcquire(), 0);
}

void TestNetworkManager::deleteLogsRequestWithoutToken()
{
    QVERIFY(m_service.failWithStatus("/api/v3/albums/favorites", 500, "Broken"));
    CollectedLines lines;
    NetworkManager network(nullptr, 0);
    bool ok = true;
    network.synchronousDelete("/api/v3/albums/favorites", Query {{"uuid", "photo-7"}}, &ok);
    QVERIFY(!ok);
    // Shows that the token did travel, so its absence from the log below is down to the logging.
    QCOMPARE(lastRequest().header("X-Auth-Token"), kToken);
    const QString text = lines.text();
    QVERIFY2(text.contains("/api/v3/albums/favorites?uuid=photo-7"), qPrintable(text));
    QVERIFY2(text.contains("\"application/json\""), qPrintable(text));
    QVERIFY2(text.contains("ERROR: "), qPrintable(text));
    QVERIFY2(!text.contains(kToken), qPrintable(text));

    // A request handed in whole keeps its URL, but a token in that URL is not logged either.
    QNetworkRequest request(QUrl(serviceUrl() + "/x?auth_token=" + kToken));
    // Puts the token in the header as well as in the URL, so neither place may show up in the log
    // with it.
    request.setRawHeader("X-Auth-Token", kToken.toLatin1());
    debugRequest(request);
    QVERIFY(!lines.text().contains(kToken));
}

void TestNetworkManager::slowRepliesEnd_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("file");
    QTest::addColumn<bool>("ok");

    QTest::newRow("silent server") << "silent" << false << false;
    // A byte every 100 ms is never silent for long: the deadline of the whole call ends it.
    QTest::newRow("trickled JSON") << "trickle" << false << false;
    // A file is held to a minimum rate instead, which a trickle does not reach...
    QTest::newRow("trickled photo") << "trickle" << true << false;
    // ... in every window, not only the first: a photo that comes fast and then trickles ends too.
    QTest::newRow("fast, then trickled photo") << "fast then trickle" << true << false;
    // ... and a slow but steady link does, however long past the JSON deadline it takes.
    QTest::newRow("slow honest photo") << "steady" << true << true;
}

void TestNetworkManager::slowRepliesEnd()
{
    QFETCH(QString, kind);
    QFETCH(bool, file);
    QFETCH(bool, ok);
    User::getDefault()->setAuthenticationToken(QString());
    const QString path = file ? "/photos/d4a6f2b3-lake-4a5d-8d84-000000000004.jpg" : "/api/v3/assets";
    // The stand-in's own photo, as it comes without a fault.
    QByteArray photo;
    if (file) {
        bool fetched = false;
        photo = NetworkManager().synchronousGet(serviceUrl() + path, QString(), &fetched);
        QVERIFY(fetched && photo.size() > 20000);
        m_service.clearRequests();
    }
    int steps = 0;
    if (kind == "silent") {
        QVERIFY(m_service.delay(path, 20000));
    } else if (kind == "trickle") {
        QVERIFY(m_service.trickle(path, 100));
    } else if (kind == "fast then trickle") {
        QVERIFY(m_service.injectFault(
            {{"path", path}, {"kind", "trickle"}, {"bytes", 1}, {"interval_ms", 100}, {"first_bytes", 16000}}));
    } else {
        const int piece = 2048;
        steps = (photo.size() + piece - 1) / piece;
        QVERIFY(m_service.trickle(path, 50, piece));
    }
    TransferLimits text = TransferLimits::text();
    text.silenceMs = 300;
    text.deadlineMs = 600;
    TransferLimits files = TransferLimits::file();
    files.silenceMs = 300;
    files.rateWindowMs = 400;
    files.minimumBytesPerWindow = 4096;
    // Only so that a rate check that never ends a transfer fails the time check below instead of hanging.
    if (kind == "fast then trickle")
        files.deadlineMs = 6000;
    NetworkManager network(nullptr, 0);
    network.setTextLimits(text);
    network.setFileLimits(files);

    QElapsedTimer clock;
    clock.start();
    bool success = !ok;
    QByteArray body;
    const QString target = m_files.filePath("slow.jpg");
    QFile::remove(target);
    if (file)
        success = network.synchronousGetFile(serviceUrl() + path, target);
    else
        body = network.synchronousGet(QString(), path, &success);
    const qint64 took = clock.elapsed();

    QCOMPARE(success, ok);
    QCOMPARE(m_service.requests().size(), 1);
    if (ok) {
        QCOMPARE(fileBytes(target), photo);
        QVERIFY2(took >= qMax<qint64>(text.deadlineMs, (steps - 1) * 50), qPrintable(QString::number(took)));
    } else {
        // Had the call waited for the server, the slow reply would have succeeded in the end.
        QVERIFY(body.isEmpty());
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY2(took < 3000, qPrintable(QString::number(took)));
    }
}

// The limits every client has unless a caller sets its own. A JSON reply may be 4 MiB and not a byte
// more. The JSON deadline (40 s) and the files' minimum rate (32 KiB in every 30 s) are compared with
// their figures here, since waiting them out would take a test that long.
void TestNetworkManager::defaultLimits_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("ok");
    QTest::newRow("JSON of 4 MiB") << qint64(4 * 1024 * 1024) << true;
    QTest::newRow("JSON of 4 MiB and a byte") << qint64(4 * 1024 * 1024 + 1) << false;
}

void TestNetworkManager::defaultLimits()
{
    QFETCH(qint64, size);
    QFETCH(bool, ok);
    QCOMPARE(TransferLimits::text().deadlineMs, 40000);
    QCOMPARE(TransferLimits::file().rateWindowMs, 30000);
    QCOMPARE(TransferLimits::file().minimumBytesPerWindow, qint64(32 * 1024));
    QVERIFY(m_service.oversizedBody("/api/v3/assets", size));
    NetworkManager network(nullptr, 0);
    bool success = !ok;
    const QByteArray body = network.synchronousGet(QString(), "/api/v3/assets", &success);
    QCOMPARE(success, ok);
    QCOMPARE(body.size(), ok ? size : 0);
}

void TestNetworkManager::hugeReplyIsCutOff()
{
    QVERIFY(m_service.oversizedBody("/photos/huge.jpg", qint64(256) * 1024 * 1024));
    TransferLimits limits = TransferLimits::text();
    // The service offers 256 times this much. The text and file limits are set alike, so one
    // client covers both ways of reading, into memory and into a file.
    limits.maxBytes = 1024 * 1024;
    NetworkManager network(nullptr, 0);
    network.setTextLimits(limits);
    network.setFileLimits(limits);
    bool ok = true;
    QVERIFY(network.synchronousGet(serviceUrl() + "/photos/huge.jpg", QString(), &ok).isEmpty());
    QVERIFY(!ok);
    const QString path = m_files.filePath("huge.jpg");
    QVERIFY(!network.synchronousGetFile(serviceUrl() + "/photos/huge.jpg", path));
    QVERIFY(!QFile::exists(path));
}

// With the limits every client has: a JSON reply of 600 MiB is refused after a few, and a file of
// 160 MiB goes to disk as it arrives. Either held whole would take the process past this bound. So
// would a reply of 1 MB on the wire that unpacks to 1 GiB, as JSON or as a photo.
void TestNetworkManager::hugeRepliesKeepMemoryBounded()
{
    QVERIFY(m_service.gzipBomb("/api/v3/assets", qint64(1) << 30));
    QVERIFY(m_service.gzipBomb("/photos/packed.jpg", qint64(1) << 30));
    {
        NetworkManager network(nullptr, 0);
        bool ok = true;
        QVERIFY(network.synchronousGet(QString(), "/api/v3/assets", &ok).isEmpty());
        QVERIFY(!ok);
        QVERIFY(!network.synchronousGetFile(serviceUrl() + "/photos/packed.jpg", m_files.filePath("packed.jpg")));
        QVERIFY(!QFile::exists(m_files.filePath("packed.jpg")));
    }
    QVERIFY(m_service.oversizedBody("/api/v3/albums/favorites", qint64(600) * 1024 * 1024));
    QVERIFY(m_service.oversizedBody("/photos/huge.jpg", qint64(160) * 1024 * 1024));
    NetworkManager network(nullptr, 0);
    bool ok = true;
    QVERIFY(network.synchronousGet(QString(), "/api/v3/albums/favorites", &ok).isEmpty());
    QVERIFY(!ok);
    const QString path = m_files.filePath("huge.jpg");
    qint64 largest = 0;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        for (const QFileInfo &partial :
            QDir(m_files.path()).entryInfoList({".huge.jpg.part-*"}, QDir::Files | QDir::Hidden))
            largest = qMax(largest, partial.size());
    });
    watch.start(20);
    // Not an image, so it is not kept; but it arrived whole, on disk as it came (a busy machine may
    // deliver most of it between two looks, so the log, not the largest size seen, says it was whole).
    CollectedLines lines;
    QVERIFY(!network.synchronousGetFile(serviceUrl() + "/photos/huge.jpg", path));
    watch.stop();
    QVERIFY(!QFile::exists(path));
    QVERIFY2(lines.text().contains("/photos/huge.jpg is not an image"), qPrintable(lines.text()));
    QVERIFY2(largest > 0, qPrintable(QString::number(largest)));
    QVERIFY2(TestSupport::peakMemoryMiB() < 150, qPrintable(QString::number(TestSupport::peakMemoryMiB())));
}

void TestNetworkManager::certificateErrorsFail()
{
    DevService secure;
    QVERIFY2(secure.start(DevService::Https), qPrintable(secure.errorString()));
    const QString url = secure.urlString() + "/api/v3/assets";

    CollectedLines lines;
    NetworkManager untrusted(nullptr, 0);
    bool ok = true;
    untrusted.synchronousGet(url, QString(), &ok);
    QVERIFY(!ok);
    // The log line carries Qt's error number, which ties the failure to the handshake and not,
    // say, to a refused connection.
    QVERIFY2(lines.text().contains("ERROR: " + QString::number(QNetworkReply::SslHandshakeFailedError) + ":"),
        qPrintable(lines.text()));
    // The handshake fails before any HTTP is sent, so the service sees neither a request nor a
    // token.
    QCOMPARE(secure.requests().size(), 0);

    // The same server, its CA trusted through the request's own TLS configuration.
    QNetworkRequest request {QUrl(url)};
    // The configuration applies to this request alone. The address and path arguments of the call
    // below stay empty because the request brings its own URL.
    request.setSslConfiguration(secure.trustingSslConfiguration());
    NetworkManager trusted(nullptr, 0);
    const QByteArray body
        = trusted.synchronousCall(NetworkManager::Get, QString(), QString(), {}, true, {}, &request, nullptr, &ok);
    QVERIFY(ok);
    QVERIFY(body.contains("\"assets\""));
    QCOMPARE(secure.requests().size(), 1);
}

void TestNetworkManager::parseReply_data()
{
    QTest::addColumn<QByteArray>("body");
    // Counts the top level only: token and user make 2, and the uuid inside user is left out. A
    // reply that is not an object gives 0, and so does one cut off after a complete first member,
    // as no part of it is salvaged.
    QTest::addColumn<int>("keys");

    QTest::newRow("object") << QByteArray("{\"token\": \"t\", \"user\": {\"uuid\": \"u\"}}") << 2;
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("not JSON") << QByteArray("<html>Bad gateway</html>") << 0;
    QTest::newRow("array") << QByteArray("[{\"token\": \"t\"}]") << 0;
    QTest::newRow("text") << QByteArray("\"token\"") << 0;
    QTest::newRow("cut off") << QByteArray("{\"token\": \"t\", \"user\": {\"uu") << 0;
}

void TestNetworkManager::parseReply()
{
    QFETCH(QByteArray, body);
    QFETCH(int, keys);
    QCOMPARE(NetworkManager::parseReply(body).size(), keys);
}

// The moc include that follows is needed because the class with Q_OBJECT is defined here and not
// in a header; without it the class would lack its meta-object code at link time.
PANORELL_TEST_MAIN(TestNetworkManager)
#include "tst_networkmanager.moc"
