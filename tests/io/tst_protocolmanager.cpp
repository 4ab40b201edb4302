/*
 * Drives the process-wide ProtocolManager against a DevService running inside the test and checks
 * three things after a sign-in attempt: the outcome signal, the HTTP request the service received,
 * and what is left in the User record, the settings and the credential store. Most tests go
 * through attempt(), which ties one login() call to one authAttempt_Signal. ProtocolManager, User,
 * Settings and TransferLimits are shared by the whole process, so a test would inherit its
 * predecessor's state if init() did not reset it. Table-driven tests take their rows from the
 * matching _data slot.
 */
#include "app/logger.h"
#include "app/startup.h"
#include "core/credentialstore.h"
#include "core/filelocations.h"
#include "core/settings.h"
#include "core/user.h"
#include "io/networkmanager.h"
#include "io/protocolmanager.h"
#include "io/transferlimits.h"
#include "support/devservice.h"
#include "support/hermetichome.h"
#include "support/testclock.h"
#include "support/waiting.h"

#include "buildconfig.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

using Error = QNetworkReply::NetworkError;

namespace {

QString appName()
{
    return BuildConfig::applicationName();
}

// Reads the credential store directly rather than through User, so a test can show that the token
// in memory and the stored one agree.
QString storedToken()
{
    return CredentialStore::read(appName(), User::kTokenAccount);
}

// The record as a test sees it, to show that a failed attempt changed nothing.
QStringList record()
{
    // The in-memory token and the stored one are separate entries, so a failed attempt that
    // touched just one of them still makes two snapshots differ.
    User *user = User::getDefault();
    return {user->getFirstName(), user->getEmail(), user->getUuid(), user->getAuthenticationToken(),
        user->getAccountUrl(), user->isLoggedIn() ? "in" : "out", storedToken()};
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty result as an empty file. A test that
    // expects some text to be absent must therefore first find text that is known to be present.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots in order of declaration: initTestCase() once, then init() before
// each test function and before each of its data rows. A slot named like a test with _data
// appended supplies that test's rows. Because the class carries Q_OBJECT in a .cpp file, the
// generated .moc has to be included at the end.
class TestProtocolManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void credentialsRequest_data();
    void credentialsRequest();
    void firstTimeAtIsSettledOnce();
    void credentialsOutcomes_data();
    void credentialsOutcomes();
    void tokenCheck_data();
    void tokenCheck();
    void failureBeforeAnyTraffic_data();
    void failureBeforeAnyTraffic();
    void attemptsInFlightSideBySide();
    void guestLogin();
    void slowServerEndsTheAttempt_data();
    void slowServerEndsTheAttempt();
    void certificateErrorsFail();
    void tokenStaysOutOfSettingsAndLog();
    void loginSynchronous();

private:
    // Runs one attempt and returns its one outcome; fails the test unless exactly one arrives, after
    // login() returned.
    bool attempt(const QString &user, const QString &secret, bool tokenMode, Error *code, QString *message);

    // One service serves the whole run. It is started in initTestCase() and reset in init(), so
    // faults and recorded requests belong to a single row.
    DevService m_service;
};

void TestProtocolManager::initTestCase()
{
    // QSignalSpy keeps signal arguments as QVariant, which requires the enum to be a registered
    // meta type. The tests later take it back out with value<Error>().
    qRegisterMetaType<QNetworkReply::NetworkError>();
    // Qt derives its default settings and data locations from these names, so they are set before
    // the settings and the folder structure are created.
    QCoreApplication::setOrganizationName(BuildConfig::kOrganizationName);
    QCoreApplication::setOrganizationDomain(BuildConfig::kServiceDomain);
    QCoreApplication::setApplicationName(appName());
    Settings::initialize();
    FileLocations locations;
    FileLocations::createStructure();
    QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
}

// The order matters. The settings are cleared before pointSettingsAt() so that the service address
// survives, and the stored token is removed before User::read() so that the shared record is
// reloaded without it. Tests that expect an empty token after a failed attempt depend on this. The
// transfer limits are restored because slowServerEndsTheAttempt() lowers them for the whole
// process.
void TestProtocolManager::init()
{
    QVERIFY(m_service.reset());
    Settings::settings->clear();
    m_service.pointSettingsAt();
    QVERIFY(CredentialStore::remove(appName(), User::kTokenAccount));
    User::getDefault()->read();
    TransferLimits::restoreDefaults();
}

// QVERIFY leaves the enclosing function with a plain return, which a bool function cannot do, so
// failures are reported by a warning and false. The output parameters are written only on success;
// callers wrap the call in QVERIFY before they read them.
bool TestProtocolManager::attempt(
    const QString &user, const QString &secret, bool tokenMode, Error *code, QString *message)
{
    // The spy is connected before login() so that an outcome emitted during the call is counted
    // too, which is what the next check looks for. The signal belongs to the shared instance, so
    // an outcome left over from another attempt would be counted as well.
    QSignalSpy spy(ProtocolManager::getInstance(), &ProtocolManager::authAttempt_Signal);
    ProtocolManager::getInstance()->login(user, secret, tokenMode);
    if (spy.count() != 0) {
        qWarning("the outcome arrived before login() returned");
        return false;
    }
    if (!TestSupport::waitForCount(spy, 1, 10000))
        return false;
    // A second outcome of the same attempt would come right behind the first.
    QTest::qWait(50);
    if (spy.count() != 1) {
        qWarning("%d outcomes for one attempt", int(spy.count()));
        return false;
    }
    *code = spy.at(0).at(0).value<Error>();
    *message = spy.at(0).at(1).toString();
    return true;
}

void TestProtocolManager::credentialsRequest_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("key");

    QTest::newRow("e-mail address") << DevService::account(DevService::User).email << "email";
    QTest::newRow("user name") << DevService::account(DevService::User).username << "panorell_username";
    // An at sign in first position is enough to send the name as "email". The value matches no
    // account, so this row expects the request to be well formed and the sign-in to be refused.
    QTest::newRow("at sign anywhere") << "@" + DevService::account(DevService::User).username << "email";
}

void TestProtocolManager::credentialsRequest()
{
    QFETCH(QString, user);
    QFETCH(QString, key);
    const DevAccount ada = DevService::account(DevService::User);

    Error code;
    QString message;
    QVERIFY(attempt(user, ada.password, false, &code, &message));

    const QList<DevRequest> sent = m_service.requests("/api/v3/tokens");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].method, QString("POST"));
    QCOMPARE(sent[0].header("Content-Type"), QString("application/json"));
    QVERIFY(!sent[0].hasHeader("X-Auth-Token"));
    const QJsonObject body = sent[0].json().toObject();
    // QJsonObject::keys() returns ascending order, so the expected list is sorted to match. With
    // "email" the key lands between desktop_version and first_time_at; with "panorell_username" it
    // lands just before password. Comparing the whole list also rules out additional fields.
    QStringList keys = {"desktop_version", "first_time_at", "password", key};
    keys.sort();
    QCOMPARE(body.keys(), keys);
    QCOMPARE(body.value(key).toString(), user);
    QCOMPARE(body.value("password").toString(), ada.password);
    // The version is written out here, so a change to the version the client sends has to be
    // repeated in this line.
    QCOMPARE(body.value("desktop_version").toString(), QString("1.7.0.101"));
    QVERIFY(body.value("first_time_at").isString());
    // The indented form, keys in ascending order.
    QVERIFY(sent[0].body.contains("\n    \"desktop_version\""));
    QVERIFY(sent[0].body.indexOf("desktop_version") < sent[0].body.indexOf("first_time_at"));

    // && binds tighter than ||, so this reads: the user name key, or an address that contains the
    // user name and does not begin with an at sign. The "at sign anywhere" row has the key "email"
    // and a leading @, fails both halves and goes to the else branch.
    if (key == "panorell_username" || user.contains(ada.username) && !user.startsWith('@')) {
        QCOMPARE(code, QNetworkReply::NoError);
        QCOMPARE(message, QString("No Error"));
        User *record = User::getDefault();
        QCOMPARE(record->getEmail(), ada.email);
        QCOMPARE(record->getUuid(), ada.uuid);
        QCOMPARE(record->getFirstName(), ada.firstName);
        QVERIFY(record->isLoggedIn());
        QVERIFY(!record->getAuthenticationToken().isEmpty());
        QCOMPARE(storedToken(), record->getAuthenticationToken());
    } else {
        QCOMPARE(code, QNetworkReply::AuthenticationRequiredError);
    }
}

void TestProtocolManager::firstTimeAtIsSettledOnce()
{
    const DevAccount ada = DevService::account(DevService::User);
    // Holds because init() cleared the settings. Without it the test could pass on a value settled
    // by an earlier one.
    QVERIFY(!Settings::settings->contains("kFirstTimeAt"));
    TestClock clock;
    clock.time = QDateTime::fromSecsSinceEpoch(1767225600);
    Error code;
    QString message;
    // A token check settles it too, although only the credentials request sends it.
    QVERIFY(attempt(ada.email, "not-a-token", true, &code, &message));
    // The fallback of -1 keeps a missing key apart from a stored time, so the comparison below
    // fails if the token check stored nothing.
    const qint64 settled = Settings::getQ64("kFirstTimeAt", "-1");
    QCOMPARE(settled, qint64(1767225600));

    // Later sign-ins send the time of the first use, not their own.
    clock.time = clock.time.addDays(3);
    QVERIFY(attempt(ada.email, ada.password, false, &code, &message));
    QVERIFY(attempt(ada.email, "wrong", false, &code, &message));
    const QList<DevRequest> sent = m_service.requests("/api/v3/tokens");
    // Two, although three attempts ran: the token check does not go to the tokens path. The
    // refused sign-in counts, since its request was sent all the same.
    QCOMPARE(sent.size(), 2);
    for (const DevRequest &request : sent)
        QCOMPARE(request.json().toObject().value("first_time_at").toString(), QString::number(settled));
    QCOMPARE(Settings::getQ64("kFirstTimeAt", "-1"), settled);
}

namespace {
// A sign-in answer of exactly `size` bytes, made long by a field the client does not read.
QByteArray paddedSignIn(int size)
{
    const QByteArray head = "{\"token\": \"t-1\", \"user\": {\"first_name\": \"Ada\", \"email\": \"ada@example.com\", "
                            "\"uuid\": \"u-1\"}, \"padding\": \"";
    const QByteArray tail = "\"}";
    return head + QByteArray(size - head.size() - tail.size(), 'p') + tail;
}
} // namespace

// An empty fault leaves the service to answer by itself, and reply is used only by the "answer"
// fault. "Unknown Error" is the text expected wherever the answer offers no usable message,
// whether the transfer failed or a complete reply made no sense.
void TestProtocolManager::credentialsOutcomes_data()
{
    QTest::addColumn<QString>("who"); // which seeded account signs in
    QTest::addColumn<QString>("fault"); // what the stand-in does to the request
    QTest::addColumn<QByteArray>("reply"); // the body of an answer fault
    QTest::addColumn<Error>("code");
    QTest::addColumn<QString>("message");

    const QByteArray none;
    QTest::newRow("accepted") << "user"
                              << "" << none << QNetworkReply::NoError << "No Error";
    QTest::newRow("wrong password") << "wrong"
                                    << "" << none << QNetworkReply::AuthenticationRequiredError
                                    << "Invalid email or password.";
    QTest::newRow("unconfirmed") << "unconfirmed"
                                 << "" << none << QNetworkReply::ContentOperationNotPermittedError
                                 << "You have to confirm your email address before continuing.";
    // Qt reports UnknownContentError for 4xx statuses that have no error code of their own, so the
    // message is what tells the user about the lock.
    QTest::newRow("locked") << "locked"
                            << "" << none << QNetworkReply::UnknownContentError
                            << "Your account has been locked after too many attempts. Please contact support.";
    // Status 200 alone does not make a sign-in: without a token the attempt fails, yet the
    // server's message is still passed on.
    QTest::newRow("200 without token, message")
        << "user"
        << "answer" << QByteArray("{\"message\": \"Try later\"}") << QNetworkReply::ProtocolUnknownError << "Try later";
    QTest::newRow("200 empty token") << "user"
                                     << "answer" << QByteArray("{\"token\": \"\", \"user\": {}}")
                                     << QNetworkReply::ProtocolUnknownError << "Unknown Error";
    QTest::newRow("user is a string") << "user"
                                      << "answer" << QByteArray("{\"token\": \"t-1\", \"user\": \"ada\"}")
                                      << QNetworkReply::ProtocolUnknownError << "Unknown Error";
    QTest::newRow("not JSON") << "user"
                              << "answer" << QByteArray("<html>Maintenance</html>")
                              << QNetworkReply::ProtocolUnknownError << "Unknown Error";
    QTest::newRow("JSON array") << "user"
                                << "answer" << QByteArray("[{\"token\": \"t-1\"}]")
                                << QNetworkReply::ProtocolUnknownError << "Unknown Error";
    QTest::newRow("cut-off JSON") << "user"
                                  << "malformed" << none << QNetworkReply::ProtocolUnknownError << "Unknown Error";
    QTest::newRow("500 without body") << "user"
                                      << "status500" << none << QNetworkReply::InternalServerError << "Unknown Error";
    QTest::newRow("connection dropped") << "user"
                                        << "drop" << none << QNetworkReply::RemoteHostClosedError << "Unknown Error";
    QTest::newRow("reply cut mid-body") << "user"
                                        << "truncate" << none << QNetworkReply::RemoteHostClosedError
                                        << "Unknown Error";
    // A whole sign-in answer, but past the 1 MiB that any sign-in reply stays under.
    QTest::newRow("sign-in answer of 1 MiB and a byte")
        << "user"
        << "answer" << paddedSignIn(1024 * 1024 + 1) << QNetworkReply::OperationCanceledError << "Unknown Error";
    QTest::newRow("huge body") << "user"
                               << "oversized" << none << QNetworkReply::OperationCanceledError << "Unknown Error";
}

void TestProtocolManager::credentialsOutcomes()
{
    QFETCH(QString, who);
    QFETCH(QString, fault);
    QFETCH(QByteArray, reply);
    QFETCH(Error, code);
    QFETCH(QString, message);

    // A signed-in record, to show that a failed attempt leaves it as it was.
    User::getDefault()->postLogin("Earlier", "earlier@example.com", "u-earlier", "tok-earlier", "https://a/e");
    const QStringList before = record();

    // "user" and "wrong" both fall through to the ordinary account; the wrong password is made
    // below by adding a character to the right one.
    DevAccount account = DevService::account(who == "unconfirmed" ? DevService::Unconfirmed
            : who == "locked"                                     ? DevService::Locked
                                                                  : DevService::User);
    if (who == "wrong")
        account.password += "x";
    const QString path = "/api/v3/tokens";
    // A row names at most one fault, so at most one of these conditions holds. Each fault is tied
    // to the tokens path and has to be in place before attempt() sends the request.
    if (fault == "answer")
        QVERIFY(m_service.setRawAnswer(path, 200, reply, "application/json", {}, "POST"));
    if (fault == "malformed")
        QVERIFY(m_service.malformedBody(path));
    if (fault == "status500")
        QVERIFY(m_service.setRawAnswer(path, 500, QByteArray(), "text/plain", {}, "POST"));
    if (fault == "drop")
        QVERIFY(m_service.dropConnection(path));
    if (fault == "truncate")
        QVERIFY(m_service.truncateBody(path));
    // This size follows the client's constant, while the row one byte over 1 MiB spells its figure
    // out. Raising the constant would leave this row passing and make that one fail.
    if (fault == "oversized")
        QVERIFY(m_service.oversizedBody(path, 4 * ProtocolManager::kMaxReplySize));

    Error got;
    QString text;
    QVERIFY(attempt(account.email, account.password, false, &got, &text));
    QCOMPARE(got, code);
    QCOMPARE(text, message);
    // The earlier record has a different address, so a match here shows that the new sign-in
    // replaced it. On failure the whole snapshot must be equal, stored token included.
    if (code == QNetworkReply::NoError) {
        QCOMPARE(User::getDefault()->getEmail(), account.email);
        QCOMPARE(storedToken(), User::getDefault()->getAuthenticationToken());
    } else {
        QCOMPARE(record(), before);
    }
}

void TestProtocolManager::tokenCheck_data()
{
    QTest::addColumn<QString>("token"); // "issued": a token the stand-in issued for the account
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<Error>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("accepted") << "issued" << QByteArray() << QNetworkReply::NoError << "No Error";
    QTest::newRow("rejected") << "tok-unknown" << QByteArray() << QNetworkReply::AuthenticationRequiredError
                              << "Invalid or missing authentication token.";
    // A 200 answer counts as acceptance only if it holds a user object with content. An empty
    // object, a missing one and a string are all refused.
    QTest::newRow("user empty") << "issued" << QByteArray("{\"user\": {}}") << QNetworkReply::ProtocolUnknownError
                                << "Unknown Error";
    QTest::newRow("user missing, message")
        << "issued" << QByteArray("{\"message\": \"Gone\"}") << QNetworkReply::ProtocolUnknownError << "Gone";
    QTest::newRow("user is a string") << "issued" << QByteArray("{\"user\": \"ada\"}")
                                      << QNetworkReply::ProtocolUnknownError << "Unknown Error";
    QTest::newRow("not JSON") << "issued" << QByteArray("<html></html>") << QNetworkReply::ProtocolUnknownError
                              << "Unknown Error";
}

void TestProtocolManager::tokenCheck()
{
    QFETCH(QString, token);
    QFETCH(QByteArray, reply);
    QFETCH(Error, code);
    QFETCH(QString, message);

    const DevAccount ada = DevService::account(DevService::User);
    // The token is issued here and not in the data slot, because the data slot runs before init()
    // resets the service.
    if (token == "issued")
        token = m_service.issueToken(ada.email);
    QVERIFY(!token.isEmpty());
    // The record holds what the last credentials sign-in stored; a token check changes none of it.
    User::getDefault()->postLogin("Stored name", ada.email, ada.uuid, token, "https://a/stored");
    // With the flag down, the snapshot says "out". A check that raised the flag would show up as
    // "in", and this is also required of the accepted row.
    User::getDefault()->setLoggedIn(false);
    const QStringList before = record();
    const QString path = "/api/v3/users/" + ada.uuid;
    // An empty reply column leaves the service's own answer in force, which is how the accepted
    // and rejected rows run.
    if (!reply.isEmpty())
        QVERIFY(m_service.setRawAnswer(path, 200, reply, "application/json", {}, "GET"));

    Error got;
    QString text;
    QVERIFY(attempt(ada.email, token, true, &got, &text));
    QCOMPARE(got, code);
    QCOMPARE(text, message);
    QCOMPARE(record(), before);

    const QList<DevRequest> sent = m_service.requests(path);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].method, QString("GET"));
    QCOMPARE(sent[0].header("X-Auth-Token"), token);
    QCOMPARE(sent[0].header("Content-Type"), QString("application/json"));
    QVERIFY(sent[0].body.isEmpty());
}

void TestProtocolManager::failureBeforeAnyTraffic_data()
{
    QTest::addColumn<QString>("serviceUrl");
    QTest::addColumn<Error>("code");

    // Listening without a port number makes the system choose a free one. Once the probe is closed
    // nothing listens there, so a connection is refused. The number is read before close(), after
    // which serverPort() returns 0.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const QString closedPort = "http://127.0.0.1:" + QString::number(probe.serverPort());
    probe.close();
    QTest::newRow("refused port") << closedPort << QNetworkReply::ConnectionRefusedError;
    QTest::newRow("no URL at all") << "" << QNetworkReply::ProtocolUnknownError;
    QTest::newRow("unknown scheme") << "gopher://127.0.0.1" << QNetworkReply::ProtocolUnknownError;
}

// attempt() also demands that the outcome comes after login() has returned, so a failure that
// needs no network at all still has to be delivered through the event loop.
void TestProtocolManager::failureBeforeAnyTraffic()
{
    QFETCH(QString, serviceUrl);
    QFETCH(Error, code);
    Settings::set("kServiceUrlX", serviceUrl);

    for (bool tokenMode : {false, true}) {
        Error got;
        QString text;
        QVERIFY(attempt("ada@example.com", "secret", tokenMode, &got, &text));
        QCOMPARE(got, code);
        QCOMPARE(text, QString("Unknown Error"));
    }
}

void TestProtocolManager::attemptsInFlightSideBySide()
{
    // A token check and a credentials sign-in in flight at once: each reply is read by its own mode.
    const DevAccount ada = DevService::account(DevService::User);
    const QString token = m_service.issueToken(ada.email);
    User::getDefault()->postLogin(ada.firstName, ada.email, ada.uuid, token, QString());
    // The delay keeps the token check open while the second login() starts. A mode kept in one
    // shared variable would be overwritten by then, and the late reply would be read as the wrong
    // kind.
    QVERIFY(m_service.delay("/api/v3/users/" + ada.uuid, 300));

    QSignalSpy spy(ProtocolManager::getInstance(), &ProtocolManager::authAttempt_Signal);
    ProtocolManager::getInstance()->login(ada.email, token, true);
    ProtocolManager::getInstance()->login(ada.email, ada.password, false);
    QVERIFY(TestSupport::waitForCount(spy, 2, 10000));
    QTest::qWait(50);
    QCOMPARE(spy.count(), 2);
    // The signal does not say which attempt it belongs to, so the order is left open and both
    // outcomes must be the same success.
    for (const QList<QVariant> &outcome : qAsConst(spy)) {
        QCOMPARE(outcome.at(0).value<Error>(), QNetworkReply::NoError);
        QCOMPARE(outcome.at(1).toString(), QString("No Error"));
    }
}

void TestProtocolManager::guestLogin()
{
    Error got;
    QString text;
    QSignalSpy spy(ProtocolManager::getInstance(), &ProtocolManager::authAttempt_Signal);
    ProtocolManager::getInstance()->guestLogin();
    QVERIFY(TestSupport::waitForCount(spy, 1, 10000));
    QCOMPARE(spy.at(0).at(0).value<Error>(), QNetworkReply::NoError);
    const QJsonObject body = m_service.requests("/api/v3/tokens").last().json().toObject();
    QCOMPARE(body.value("email").toString(), QString::fromUtf8(BuildConfig::kGuestEmail));
    QCOMPARE(body.value("password").toString(), QString::fromUtf8(BuildConfig::kGuestPassword));
    QVERIFY(User::getDefault()->isGuest());

    // The settings name the guest account; the build only gives their defaults.
    Settings::set("kGuestPassword", "changed-guest-password");
    // Without clearing, the first outcome would satisfy waitForCount() at once and at(0) would
    // still be the old success.
    spy.clear();
    ProtocolManager::getInstance()->guestLogin();
    QVERIFY(TestSupport::waitForCount(spy, 1, 10000));
    QCOMPARE(spy.at(0).at(0).value<Error>(), QNetworkReply::AuthenticationRequiredError);
    QCOMPARE(m_service.requests("/api/v3/tokens").last().json().toObject().value("password").toString(),
        QString("changed-guest-password"));
}

void TestProtocolManager::slowServerEndsTheAttempt_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("silent") << "silent";
    // A byte every 100 ms is never silent for long: only the deadline of the whole call ends it.
    QTest::newRow("trickled") << "trickled";
}

// Each row lowers only the limit it is about. In the silent row the service holds its answer for
// 20000 ms against 300 ms of permitted silence. In the trickled row a byte every 100 ms stays
// within the silence limit, and the 1000 ms deadline cuts the call after roughly ten bytes.
void TestProtocolManager::slowServerEndsTheAttempt()
{
    QFETCH(QString, kind);
    TransferLimits limits = TransferLimits::text();
    if (kind == "silent") {
        QVERIFY(m_service.delay("/api/v3/tokens", 20000));
        limits.silenceMs = 300;
    } else {
        QVERIFY(m_service.trickle("/api/v3/tokens", 100));
        limits.deadlineMs = 1000;
    }
    TransferLimits::setText(limits);
    const DevAccount ada = DevService::account(DevService::User);
    Error got;
    QString text;
    QElapsedTimer clock;
    clock.start();
    // Had the attempt waited for the server, the slow reply would have been a success.
    QVERIFY(attempt(ada.email, ada.password, false, &got, &text));
    // The bound lies far below the 20000 ms delay and leaves slow machines some room above the
    // limits of 300 and 1000 ms. It includes the 50 ms that attempt() waits for a second outcome.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(got, QNetworkReply::OperationCanceledError);
    QCOMPARE(text, QString("Unknown Error"));
    QVERIFY(User::getDefault()->getAuthenticationToken().isEmpty());
}

void TestProtocolManager::certificateErrorsFail()
{
    // A second service, started with HTTPS, takes the place of m_service through the setting; the
    // next init() points the settings back.
    DevService secure;
    QVERIFY2(secure.start(DevService::Https), qPrintable(secure.errorString()));
    Settings::set("kServiceUrlX", secure.urlString());
    const DevAccount ada = DevService::account(DevService::User);
    Error got;
    QString text;
    QVERIFY(attempt(ada.email, ada.password, false, &got, &text));
    QCOMPARE(got, QNetworkReply::SslHandshakeFailedError);
    // The handshake fails before any HTTP is exchanged, so the password never reached the service.
    QCOMPARE(secure.requests().size(), 0);
    QVERIFY(User::getDefault()->getAuthenticationToken().isEmpty());
}

void TestProtocolManager::tokenStaysOutOfSettingsAndLog()
{
    FileLocations locations;
    Logger::getInstance()->open();
    const QtMessageHandler previous = qInstallMessageHandler(messageHandler);
    const DevAccount ada = DevService::account(DevService::User);
    Error got;
    QString text;
    // The result is kept in a variable and checked only after the message handler is restored. A
    // failing QVERIFY returns at once and would leave the handler installed for the tests that
    // follow.
    const bool attempted = attempt(ada.email, ada.password, false, &got, &text);
    const QString token = User::getDefault()->getAuthenticationToken();
    {
        // The account's later requests write their own lines: a DELETE logs its headers.
        NetworkManager network(nullptr, 0);
        bool ok = false;
        network.synchronousDelete("/api/v3/albums/favorites", {{"uuid", "a1"}}, &ok);
    }
    Logger::getInstance()->update();
    qInstallMessageHandler(previous);
    QVERIFY(attempted);
    QCOMPARE(got, QNetworkReply::NoError);

    QVERIFY(!token.isEmpty());
    QCOMPARE(storedToken(), token);
    // Shows that the DELETE really carried the token. Otherwise its absence from the log would
    // prove nothing about how headers are logged.
    QCOMPARE(m_service.requests("/api/v3/albums/favorites").last().header("X-Auth-Token"), token);
    const QByteArray settingsFile = fileBytes(Settings::settings->fileName());
    // Finding the uuid proves that the file was read and holds this sign-in, so the missing token
    // below means something. The two log checks further down do the same for log.txt.
    QVERIFY(settingsFile.contains(ada.uuid.toUtf8()));
    QVERIFY2(!settingsFile.contains(token.toUtf8()), "the token reached the settings file");
    const QByteArray log = fileBytes(FileLocations::panorellFolder + "/log.txt");
    QVERIFY2(log.contains(ada.firstName.toUtf8()), log.constData()); // the sign-in's user line
    QVERIFY2(log.contains("/api/v3/albums/favorites?uuid=a1"), log.constData());
    QVERIFY2(!log.contains(token.toUtf8()), "the token reached log.txt");
}

void TestProtocolManager::loginSynchronous()
{
    const DevAccount ada = DevService::account(DevService::User);
    // The refused call comes first, while the token is still empty from init(), so the next line
    // can tell whether a failure stored one.
    QVERIFY(!ProtocolManager::getInstance()->loginSynchronous(ada.email, "wrong"));
    QVERIFY(User::getDefault()->getAuthenticationToken().isEmpty());
    QVERIFY(ProtocolManager::getInstance()->loginSynchronous(ada.email, ada.password));
    QCOMPARE(User::getDefault()->getUuid(), ada.uuid);
    QCOMPARE(storedToken(), User::getDefault()->getAuthenticationToken());
    const QJsonObject body = m_service.requests("/api/v3/tokens").last().json().toObject();
    // The synchronous request sends just these two fields, whereas login() adds desktop_version
    // and first_time_at.
    QCOMPARE(body.keys(), QStringList({"email", "password"}));
}

PANORELL_TEST_MAIN(TestProtocolManager)
#include "tst_protocolmanager.moc"
