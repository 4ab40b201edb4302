#pragma once

#include <QByteArray>
#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QPair>
#include <QProcess>
#include <QSize>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

class SandboxProgram;

// One request as the stand-in service received it.
struct DevRequest
{
    int seq = 0;
    double time = 0; // Unix seconds, when it arrived
    QString method;
    QString path; // decoded, without the query
    QString target; // the request line's target as sent
    QString query; // the raw query text, without "?"
    QList<QPair<QString, QString>> queryItems;
    QMap<QString, QString> headers; // names in lower case
    QByteArray body;

    QString header(const QString &name) const { return headers.value(name.toLower()); }
    bool hasHeader(const QString &name) const { return headers.contains(name.toLower()); }
    QString queryValue(const QString &name) const;
    QJsonValue json() const; // the body parsed; undefined when it is not JSON
};

// A seeded account of the stand-in (devservice/data/accounts.json).
struct DevAccount
{
    QString email;
    QString username;
    QString password;
    QString firstName;
    QString uuid;
};

// The stand-in photo service (devservice/server.py) run for one test: started on a free port of
// 127.0.0.1, over HTTP or over HTTPS with a certificate of a CA made for this instance, and stopped by
// the destructor. It also stops by itself when the test process goes away (it watches its standard
// input) and after a time limit, so no test leaves it running.
//
// Control calls are blocking socket exchanges that run no event loop, so they never deliver the
// test's own queued signals behind its back.
class DevService
{
public:
    enum Scheme { Http, Https };
    enum Role { Guest, User, Unconfirmed, Locked };

    DevService();
    ~DevService();
    DevService(const DevService &) = delete;
    DevService &operator=(const DevService &) = delete;

    // Starts the server and waits for its port; false (with errorString()) when it did not come up.
    bool start(Scheme scheme = Http, const QStringList &extraArguments = {});
    void stop();
    // Speaks to a stand-in that something else started (over plain HTTP, on `port` of 127.0.0.1), which
    // stop() leaves running.
    void attach(int port);
    bool isRunning() const;
    QString errorString() const { return m_error; }

    int port() const { return m_port; }
    // Started with "--second-port": the same service over plain HTTP on another port of 127.0.0.1
    // (0 when there is none), another origin on the same host.
    int secondPort() const { return m_secondPort; }
    QString secondUrlString() const; // "http://127.0.0.1:<second port>"
    qint64 processId() const { return m_process.processId(); }
    QUrl url() const; // "http://127.0.0.1:<port>" or https, no path
    QString urlString() const; // the same as text, no trailing slash
    QUrl url(const QString &pathAndQuery) const;

    // HTTPS: the CA that signed the server's certificate, and a TLS configuration that trusts it.
    QString caCertificatePath() const;
    QSslCertificate caCertificate() const;
    QSslConfiguration trustingSslConfiguration() const;

    // The request log (control requests are not in it), oldest first.
    QList<DevRequest> requests(const QString &path = QString()) const;
    int requestCount(const QString &path) const { return requests(path).size(); }
    // The properties of each usage event named `event` that the analytics endpoint ("/track")
    // received, oldest first.
    QList<QJsonObject> trackedEvents(const QString &event) const;
    void clearRequests();
    // Runs the event loop until `count` requests to `path` have arrived; false on time-out.
    bool waitForRequests(const QString &path, int count = 1, int timeoutMs = 5000) const;

    // The raw control interface: METHOD /__control/<command> with a JSON body; the reply's JSON.
    QJsonValue control(
        const QByteArray &method, const QString &command, const QJsonObject &body = {}, bool *ok = nullptr) const;
    bool reset();

    // Answers and faults on a path ("method" "*" means any method; `times` 0 means for good).
    bool setAnswer(const QString &path, int status, const QJsonValue &json, const QString &method = "*", int times = 0);
    bool setRawAnswer(const QString &path, int status, const QByteArray &body, const QByteArray &contentType,
        const QList<QPair<QByteArray, QByteArray>> &headers = {}, const QString &method = "*", int times = 0);
    bool injectFault(const QJsonObject &fault); // {"path", "kind", ...} as the README lists
    bool failWithStatus(const QString &path, int status, const QString &message = QString(), int times = 0);
    bool delay(const QString &path, int milliseconds, int times = 0);
    bool dropConnection(const QString &path, int times = 0);
    bool redirectChain(const QString &path, int count, int times = 0);
    bool redirectLoop(const QString &path, int times = 0);
    bool redirectTo(const QString &path, const QString &location, int times = 0);
    bool malformedBody(const QString &path, int times = 0);
    // `size` bytes of "x", as JSON unless `contentType` says otherwise.
    bool oversizedBody(const QString &path, qint64 size, int times = 0, const QString &contentType = QString());
    bool truncateBody(const QString &path, int stallMs = 0, int times = 0);
    // The normal answer, `bytes` at a time with `intervalMs` between: never silent for long, never done.
    bool trickle(const QString &path, int intervalMs, int bytes = 1, int times = 0);
    // The normal answer's status and headers with no body.
    bool emptyBody(const QString &path, int times = 0);
    // A JPEG of a few kilobytes whose header claims `claimed`.
    bool hugeImage(const QString &path, const QSize &claimed = QSize(65500, 65500), int times = 0);
    // A small JPEG and zeros up to `unpackedSize` bytes, sent gzip-compressed (a thousandth on the wire).
    bool gzipBomb(const QString &path, qint64 unpackedSize, int times = 0);
    // The normal answer without Content-Length, half of its body, then the connection closed or reset.
    bool cutUnsized(const QString &path, bool reset = false, int times = 0);
    bool clearRules();

    // Service state.
    static DevAccount account(Role role);
    QString issueToken(const QString &email, QJsonObject *user = nullptr) const;
    bool putAccount(const QJsonObject &account); // adds or changes the account of that "email"
    // The service forgets every token of the account, as after a sign-out elsewhere; -1 on failure.
    int revokeTokens(const QString &email);
    QStringList favorites(const QString &email) const;
    bool setFavorites(const QString &email, const QStringList &uuids);
    bool setNotification(const QByteArray &html);
    bool setNotificationSize(int bytes);
    bool setCurrentVersion(const QString &version, const QString &features = QString(), int packageSize = -1);
    QByteArray updatePublicKeyPem() const;
    bool queuePush(const QJsonObject &message);
    bool setSubscribeHold(double seconds);
    bool setToday(const QDate &date);

    // Points a program at the stand-in: its "kServiceUrlX" setting names url().
    void pointProgramAt(SandboxProgram &program) const;
    // The same for this test process's own settings store.
    void pointSettingsAt() const;

private:
    bool makeCertificates();
    bool addRule(const QString &command, QJsonObject rule, const QString &path, int times);
    QByteArray exchange(const QByteArray &method, const QString &target, const QByteArray &body, int *status) const;

    QProcess m_process;
    QTemporaryDir m_dir;
    Scheme m_scheme = Http;
    int m_port = 0;
    int m_secondPort = 0;
    QString m_error;
};
