/*
 * Runs a Python web service as a child process on the loopback address and drives it for tests
 * over plain HTTP requests. start() launches the script, reads the port it prints and keeps it in
 * m_port, from which the addresses and the control calls are built, so a call made before start()
 * or attach() reaches nothing. The methods that set answers, faults, accounts or the clock turn
 * their arguments into a JSON object that goes through control() to exchange(), which opens a new
 * blocking socket per call. What the program under test sent is read back from the service's
 * request list and parsed into DevRequest values.
 */
#include "support/devservice.h"

#include "buildconfig.h"
#include "core/settings.h"
#include "support/sandboxprogram.h"
#include "support/waiting.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrlQuery>

#include <memory>

namespace {

// Applied twice in start(): once to the launch of the process and once, as a single deadline, to
// the port lines it prints. A start can therefore take about 40 seconds before it gives up,
// without the time for certificates.
const int kStartTimeoutMs = 20000;
// Applied to the connection and then anew to the reply, so one control call blocks for up to about
// 30 seconds.
const int kControlTimeoutMs = 15000;
// A test never runs this long; the limit only ends a server whose test vanished without closing it.
const int kServerTimeLimitSeconds = 900;

QString serverScript()
{
    return QStringLiteral(PANORELL_SOURCE_DIR) + "/devservice/server.py";
}

// Returns true only for a normal exit with code 0. A missing program fails too, because
// waitForFinished() returns false when nothing runs. `error` is written on failure alone, so a
// chain of calls joined by && keeps the message of the step that broke it.
bool runOpenssl(const QStringList &arguments, const QString &workingDir, QString *error)
{
    QProcess openssl;
    openssl.setWorkingDirectory(workingDir);
    // Merged, so that readAll() below finds what openssl wrote to its error output as well.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start("openssl", arguments);
    if (!openssl.waitForFinished(20000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        *error = "openssl " + arguments.join(' ') + " failed: " + QString::fromLocal8Bit(openssl.readAll());
        return false;
    }
    return true;
}

// Turns one entry of the service's request list into a DevRequest. Missing keys are no error: they
// give 0 or an empty string.
DevRequest parseRequest(const QJsonObject &o)
{
    DevRequest r;
    r.seq = o.value("seq").toInt();
    r.time = o.value("time").toDouble();
    r.method = o.value("method").toString();
    r.path = o.value("path").toString();
    r.target = o.value("target").toString();
    r.query = o.value("query").toString();
    // Kept as a list of pairs, so a parameter given twice stays twice and in its order.
    for (const QJsonValue &item : o.value("query_items").toArray()) {
        const QJsonArray pair = item.toArray();
        r.queryItems.append({pair.at(0).toString(), pair.at(1).toString()});
    }
    const QJsonObject headers = o.value("headers").toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it)
        r.headers.insert(it.key(), it.value().toString());
    // A body arrives under one of two keys: Base64 where "body_base64" is present, otherwise text
    // that is turned back into UTF-8 bytes.
    if (o.contains("body_base64"))
        r.body = QByteArray::fromBase64(o.value("body_base64").toString().toLatin1());
    else
        r.body = o.value("body").toString().toUtf8();
    return r;
}

} // namespace

// The first pair with this name wins; a name that is not in the query gives a null string.
QString DevRequest::queryValue(const QString &name) const
{
    for (const auto &item : queryItems) {
        if (item.first == name)
            return item.second;
    }
    return QString();
}

// A body of "x" in quotes becomes ["x"], and its first element is the result. A blank body would
// turn into the valid empty array [], so it is tested for separately; like a parse error it gives
// Undefined, which differs from a JSON null.
QJsonValue DevRequest::json() const
{
    QJsonParseError error;
    // Wrapped, so a body that is a bare JSON value parses as well.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + body + "]", &error);
    if (error.error != QJsonParseError::NoError || body.trimmed().isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    return doc.array().at(0);
}

// The X's are replaced by random characters, so objects alive at the same time have separate
// folders for their request log and certificates.
DevService::DevService()
    : m_dir(QDir::tempPath() + "/panorell-devservice.XXXXXX")
{
}

DevService::~DevService()
{
    stop();
}

// Blocks until the service has printed its port or has failed; after false, m_error holds the
// reason. `extraArguments` go to the script unchanged, and "--second-port" among them also makes
// this method wait for a second port line.
bool DevService::start(Scheme scheme, const QStringList &extraArguments)
{
    // A second start() is a restart: the old process ends first and both ports go back to 0.
    stop();
    // Set before the certificates are made and before a port is known, because the addresses and
    // the certificate path depend on it.
    m_scheme = scheme;
    m_error.clear();
    if (!m_dir.isValid()) {
        m_error = "no temporary folder";
        return false;
    }
    // Port 0 lets the system choose a free port, so test programs can run side by side; the number
    // comes back in the "PORT " line. The cache folder lies outside m_dir under a fixed name, so
    // it outlives this object and is shared by later starts.
    QStringList arguments {serverScript(), "--port", "0", "--log", m_dir.filePath("requests.jsonl"), "--time-limit",
        QString::number(kServerTimeLimitSeconds), "--watch-stdin", "--guest-email",
        QString::fromUtf8(BuildConfig::kGuestEmail), "--guest-password", QString::fromUtf8(BuildConfig::kGuestPassword),
        "--cache", QDir::tempPath() + "/panorell-devservice-cache"};
    // The files must exist before the process is launched with their paths.
    if (scheme == Https) {
        if (!makeCertificates())
            return false;
        arguments << "--https"
                  << "--cert" << m_dir.filePath("server.pem") << "--key" << m_dir.filePath("server.key");
    }
    arguments << extraArguments;

    // Its error output goes straight to the test's, where a failure of the stand-in itself is seen.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start("python3", arguments);
    if (!m_process.waitForStarted(kStartTimeoutMs)) {
        m_error = "python3 did not start: " + m_process.errorString();
        return false;
    }
    // The number on the next line of the stand-in's output that starts with `label`; 0 when there is none.
    QDeadlineTimer deadline(kStartTimeoutMs);
    // Reads one line and returns the number after `label`: "PORT 4567" gives 4567, while another
    // text, or a number that is not positive, gives 0 and sets m_error. Both calls share the
    // deadline above, so the second has just the time the first left over.
    const auto portLine = [&](const QByteArray &label) {
        while (!m_process.canReadLine()) {
            if (m_process.state() == QProcess::NotRunning || deadline.hasExpired()) {
                m_error = "the stand-in printed no " + QString::fromLatin1(label).trimmed();
                return 0;
            }
            // Waits in short slices, so that a process that has died or a deadline that has passed
            // is noticed within about a tenth of a second.
            m_process.waitForReadyRead(100);
        }
        const QByteArray line = m_process.readLine().trimmed();
        const int port = line.startsWith(label) ? line.mid(label.size()).toInt() : 0;
        if (port <= 0)
            m_error = "unexpected line from the stand-in: " + QString::fromUtf8(line);
        return port;
    };
    // The lines are read in the order they are printed, the main port before the second one;
    // swapping the two calls would make both labels mismatch.
    m_port = portLine("PORT ");
    if (m_port > 0 && extraArguments.contains("--second-port"))
        m_secondPort = portLine("SECOND_PORT ");
    // A half-started service is not kept. stop() clears the ports but leaves m_error, so the
    // reason survives.
    if (m_port <= 0 || (extraArguments.contains("--second-port") && m_secondPort <= 0)) {
        stop();
        return false;
    }
    return true;
}

// Asks the process to end, waits up to 5 seconds, then kills it and waits up to 5 more. May be
// called when nothing runs. The ports are cleared in either case, which makes exchange() return at
// once from then on.
void DevService::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    m_port = 0;
    m_secondPort = 0;
}

// Uses a service that something else started on this port, over plain HTTP. No process belongs to
// this object then, so isRunning() stays false although control calls work.
void DevService::attach(int port)
{
    stop();
    m_scheme = Http;
    m_port = port;
}

bool DevService::isRunning() const
{
    return m_process.state() == QProcess::Running && m_port > 0;
}

QUrl DevService::url() const
{
    return QUrl(urlString());
}

// The numeric address is one of the names in the server certificate, so the same form serves for
// both schemes. Without a started service the port in it is 0.
QString DevService::urlString() const
{
    return QString("%1://127.0.0.1:%2").arg(m_scheme == Https ? "https" : "http").arg(m_port);
}

// Plain HTTP whatever the scheme of the main port.
QString DevService::secondUrlString() const
{
    return QString("http://127.0.0.1:%1").arg(m_secondPort);
}

// Joined as plain text: the argument has to begin with a slash and be percent-encoded where
// needed.
QUrl DevService::url(const QString &pathAndQuery) const
{
    return QUrl(urlString() + pathAndQuery);
}

// Makes a certificate authority, then a server key with a signing request, then the server
// certificate signed by that authority. Each step reads files the one before it wrote, and &&
// stops at the first failure. A client that trusts ca.pem thereby accepts the server.
bool DevService::makeCertificates()
{
    const QString dir = m_dir.path();
    QFile ext(m_dir.filePath("server.ext"));
    if (!ext.open(QIODevice::WriteOnly)) {
        m_error = "cannot write the certificate extensions";
        return false;
    }
    // Clients check the address they connect to against subjectAltName, so the loopback address
    // has to be listed there as an IP entry, not just as the subject's name.
    ext.write("basicConstraints=CA:FALSE\n"
              "keyUsage=critical,digitalSignature,keyEncipherment\n"
              "extendedKeyUsage=serverAuth\n"
              "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    ext.close();
    const QStringList ec {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    return runOpenssl(QStringList {"req", "-x509"} + ec
                   + QStringList {"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Panorell test CA",
                       "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                       "keyUsage=critical,keyCertSign,cRLSign"},
               dir, &m_error)
        && runOpenssl(QStringList {"req"} + ec
                + QStringList {"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"},
            dir, &m_error)
        && runOpenssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                          "-out", "server.pem", "-days", "2", "-extfile", "server.ext"},
            dir, &m_error);
}

// Empty for plain HTTP, which makes caCertificate() fail to open the file and return a null
// certificate.
QString DevService::caCertificatePath() const
{
    return m_scheme == Https ? m_dir.filePath("ca.pem") : QString();
}

QSslCertificate DevService::caCertificate() const
{
    QFile file(caCertificatePath());
    if (!file.open(QIODevice::ReadOnly))
        return QSslCertificate();
    return QSslCertificate(&file, QSsl::Pem);
}

// Adds the test authority to a copy of the default configuration; the program-wide default stays
// as it was.
QSslConfiguration DevService::trustingSslConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> cas = configuration.caCertificates();
    cas.append(caCertificate());
    configuration.setCaCertificates(cas);
    return configuration;
}

// Sends one request and returns the body of the reply. `status` stays 0 when there is no port, no
// connection or no complete header block, so 0 tells "no answer" from an HTTP error.
QByteArray DevService::exchange(
    const QByteArray &method, const QString &target, const QByteArray &body, int *status) const
{
    *status = 0;
    if (m_port <= 0)
        return QByteArray();
    std::unique_ptr<QTcpSocket> socket;
    if (m_scheme == Https) {
        auto *ssl = new QSslSocket;
        socket.reset(ssl);
        ssl->setSslConfiguration(trustingSslConfiguration());
        ssl->connectToHostEncrypted("127.0.0.1", quint16(m_port), "127.0.0.1");
        if (!ssl->waitForEncrypted(kControlTimeoutMs))
            return QByteArray();
    } else {
        socket.reset(new QTcpSocket);
        socket->connectToHost("127.0.0.1", quint16(m_port));
        if (!socket->waitForConnected(kControlTimeoutMs))
            return QByteArray();
    }
    // "Connection: close" makes the server end the connection after its reply. The read loop below
    // relies on that: it looks at no length and stops when the wait fails on the closed socket.
    QByteArray request = method + ' ' + target.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_port)
        + "\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket->write(request);
    QByteArray reply;
    QDeadlineTimer deadline(kControlTimeoutMs);
    while (!deadline.hasExpired()) {
        if (!socket->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        reply += socket->readAll();
    }
    reply += socket->readAll();
    const int headEnd = reply.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return QByteArray();
    // "HTTP/1.1 200 OK" splits into three parts, of which the second gives 200; a line without
    // that part gives 0.
    const QList<QByteArray> statusLine = reply.left(reply.indexOf("\r\n")).split(' ');
    *status = statusLine.value(1).toInt();
    return reply.mid(headEnd + 4);
}

// Sends a command and returns its reply as an array, an object or, when it is neither, as text.
// Only status 200 counts as success. A failure also prints a warning, so callers that pass no `ok`
// still leave a trace in the test output.
QJsonValue DevService::control(
    const QByteArray &method, const QString &command, const QJsonObject &body, bool *ok) const
{
    int status = 0;
    const QByteArray payload = body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    const QByteArray reply = exchange(method, "/__control/" + command, payload, &status);
    if (ok)
        *ok = status == 200;
    if (status != 200)
        qWarning("DevService: %s /__control/%s gave %d: %s", method.constData(), qPrintable(command), status,
            reply.constData());
    const QJsonDocument doc = QJsonDocument::fromJson(reply);
    if (doc.isArray())
        return doc.array();
    if (doc.isObject())
        return doc.object();
    return QString::fromUtf8(reply);
}

bool DevService::reset()
{
    bool ok = false;
    control("POST", "reset", {}, &ok);
    return ok;
}

// Fetches the whole list and filters it here by exact path, without the query; an empty `path`
// takes all. A failed call looks like an empty list, as text has no array in it.
QList<DevRequest> DevService::requests(const QString &path) const
{
    QList<DevRequest> result;
    const QJsonArray entries = control("GET", "requests").toArray();
    for (const QJsonValue &entry : entries) {
        DevRequest request = parseRequest(entry.toObject());
        if (path.isEmpty() || request.path == path)
            result.append(request);
    }
    return result;
}

// Returns the properties of the analytics events with this name, in the order of the request list.
// The data parameter has to come first in the query: "data=eyJh" loses its first five characters
// and leaves "eyJh" to decode.
QList<QJsonObject> DevService::trackedEvents(const QString &event) const
{
    QList<QJsonObject> found;
    for (const DevRequest &request : requests("/track")) {
        // The raw query: a form decoding would turn the "+" of the Base64 text into blanks.
        const QByteArray data = request.query.mid(int(qstrlen("data="))).toLatin1();
        const QJsonObject tracked = QJsonDocument::fromJson(QByteArray::fromBase64(data)).object();
        if (tracked.value("event").toString() == event)
            found << tracked.value("properties").toObject();
    }
    return found;
}

void DevService::clearRequests()
{
    control("DELETE", "requests");
}

// True as soon as at least `count` requests for the path are listed. Earlier requests count too,
// so a test that waits for new ones calls clearRequests() first or raises `count`.
bool DevService::waitForRequests(const QString &path, int count, int timeoutMs) const
{
    return TestSupport::waitUntil([&] { return requests(path).size() >= count; }, timeoutMs);
}

// Common path of the answer and fault methods. `times` is sent only when positive; with 0 or less
// the key is left out and the service's own default applies.
bool DevService::addRule(const QString &command, QJsonObject rule, const QString &path, int times)
{
    rule.insert("path", path);
    if (times > 0)
        rule.insert("times", times);
    bool ok = false;
    control("POST", command, rule, &ok);
    return ok;
}

bool DevService::setAnswer(const QString &path, int status, const QJsonValue &json, const QString &method, int times)
{
    return addRule("answer", {{"status", status}, {"json", json}, {"method", method}}, path, times);
}

bool DevService::setRawAnswer(const QString &path, int status, const QByteArray &body, const QByteArray &contentType,
    const QList<QPair<QByteArray, QByteArray>> &headers, const QString &method, int times)
{
    // A list of pairs rather than an object, so a header name can occur twice, as Set-Cookie may.
    QJsonArray headerList;
    for (const auto &header : headers)
        headerList.append(QJsonArray {QString::fromLatin1(header.first), QString::fromLatin1(header.second)});
    // As base64, so that the bytes of a real photo arrive as they are.
    return addRule("answer",
        {{"status", status}, {"body_base64", QString::fromLatin1(body.toBase64())},
            {"content_type", QString::fromLatin1(contentType)}, {"headers", headerList}, {"method", method}},
        path, times);
}

bool DevService::injectFault(const QJsonObject &fault)
{
    bool ok = false;
    control("POST", "fault", fault, &ok);
    return ok;
}

bool DevService::failWithStatus(const QString &path, int status, const QString &message, int times)
{
    QJsonObject rule {{"kind", "status"}, {"status", status}};
    // Tests for null, not for empty: an empty but non-null message is sent as such.
    if (!message.isNull())
        rule.insert("message", message);
    return addRule("fault", rule, path, times);
}

bool DevService::delay(const QString &path, int milliseconds, int times)
{
    return addRule("fault", {{"kind", "delay"}, {"delay_ms", milliseconds}}, path, times);
}

bool DevService::dropConnection(const QString &path, int times)
{
    return addRule("fault", {{"kind", "drop"}}, path, times);
}

bool DevService::redirectChain(const QString &path, int count, int times)
{
    return addRule("fault", {{"kind", "redirect"}, {"count", count}}, path, times);
}

bool DevService::redirectLoop(const QString &path, int times)
{
    return addRule("fault", {{"kind", "redirect_loop"}}, path, times);
}

bool DevService::redirectTo(const QString &path, const QString &location, int times)
{
    return addRule("fault", {{"kind", "redirect_to"}, {"location", location}}, path, times);
}

bool DevService::malformedBody(const QString &path, int times)
{
    return addRule("fault", {{"kind", "malformed"}}, path, times);
}

bool DevService::oversizedBody(const QString &path, qint64 size, int times, const QString &contentType)
{
    // JSON numbers are doubles here, exact for whole numbers up to 2^53, far above any usable body
    // size.
    QJsonObject spec {{"kind", "oversized"}, {"size", double(size)}};
    if (!contentType.isEmpty())
        spec.insert("content_type", contentType);
    return addRule("fault", spec, path, times);
}

bool DevService::truncateBody(const QString &path, int stallMs, int times)
{
    return addRule("fault", {{"kind", "truncate"}, {"delay_ms", stallMs}}, path, times);
}

bool DevService::trickle(const QString &path, int intervalMs, int bytes, int times)
{
    return addRule("fault", {{"kind", "trickle"}, {"interval_ms", intervalMs}, {"bytes", bytes}}, path, times);
}

bool DevService::emptyBody(const QString &path, int times)
{
    return addRule("fault", {{"kind", "empty"}}, path, times);
}

bool DevService::hugeImage(const QString &path, const QSize &claimed, int times)
{
    return addRule(
        "fault", {{"kind", "huge_image"}, {"width", claimed.width()}, {"height", claimed.height()}}, path, times);
}

bool DevService::gzipBomb(const QString &path, qint64 unpackedSize, int times)
{
    return addRule("fault", {{"kind", "gzip_bomb"}, {"size", unpackedSize}}, path, times);
}

bool DevService::cutUnsized(const QString &path, bool reset, int times)
{
    return addRule("fault", {{"kind", "cut_unsized"}, {"reset", reset}}, path, times);
}

bool DevService::clearRules()
{
    bool ok = false;
    control("DELETE", "rules", {}, &ok);
    return ok;
}

// Reads the account from the service's data file, so it needs no running service. An unreadable
// file gives an empty account, for the guest as well.
DevAccount DevService::account(Role role)
{
    // Indexed by the role's value, so the order here must match the order of the Role enumerators.
    static const char *const names[] = {"guest", "user", "unconfirmed", "locked"};
    QFile file(QStringLiteral(PANORELL_SOURCE_DIR) + "/devservice/data/accounts.json");
    DevAccount account;
    if (!file.open(QIODevice::ReadOnly))
        return account;
    for (const QJsonValue &value : QJsonDocument::fromJson(file.readAll()).array()) {
        const QJsonObject o = value.toObject();
        if (o.value("role").toString() != QLatin1String(names[role]))
            continue;
        account.email = o.value("email").toString();
        account.username = o.value("username").toString();
        account.password = o.value("password").toString();
        account.firstName = o.value("first_name").toString();
        account.uuid = o.value("uuid").toString();
    }
    // The running stand-in's guest is the build's guest (start() passes the build values).
    if (role == Guest) {
        account.email = QString::fromUtf8(BuildConfig::kGuestEmail);
        account.password = QString::fromUtf8(BuildConfig::kGuestPassword);
    }
    return account;
}

// Gets a token without going through the sign-in request. When the call fails the token is empty
// and `user`, if given, is set to an empty object.
QString DevService::issueToken(const QString &email, QJsonObject *user) const
{
    const QJsonObject reply = control("POST", "token", {{"email", email}}).toObject();
    if (user)
        *user = reply.value("user").toObject();
    return reply.value("token").toString();
}

bool DevService::putAccount(const QJsonObject &account)
{
    bool ok = false;
    control("POST", "accounts", account, &ok);
    return ok;
}

// Returns -1 when the call failed, which keeps it apart from 0, the answer when no token was
// revoked.
int DevService::revokeTokens(const QString &email)
{
    bool ok = false;
    const QJsonValue reply = control("POST", "revoke", {{"email", email}}, &ok);
    return ok ? reply.toObject().value("revoked").toInt() : -1;
}

QStringList DevService::favorites(const QString &email) const
{
    QStringList uuids;
    // Encoded because a plus sign in a query can be read as a blank: a+b@c is sent as a%2Bb%40c.
    const QJsonValue reply = control("GET", "favorites?email=" + QString::fromLatin1(QUrl::toPercentEncoding(email)));
    for (const QJsonValue &uuid : reply.toObject().value("uuids").toArray())
        uuids.append(uuid.toString());
    return uuids;
}

bool DevService::setFavorites(const QString &email, const QStringList &uuids)
{
    bool ok = false;
    control("POST", "favorites", {{"email", email}, {"uuids", QJsonArray::fromStringList(uuids)}}, &ok);
    return ok;
}

bool DevService::setNotification(const QByteArray &html)
{
    bool ok = false;
    control("POST", "notification", {{"body", QString::fromUtf8(html)}}, &ok);
    return ok;
}

bool DevService::setNotificationSize(int bytes)
{
    bool ok = false;
    control("POST", "notification", {{"size", bytes}}, &ok);
    return ok;
}

// Null features and a negative package size are left out of the message, while an empty text and a
// size of 0 are sent.
bool DevService::setCurrentVersion(const QString &version, const QString &features, int packageSize)
{
    QJsonObject body {{"osx_version", version}};
    if (!features.isNull())
        body.insert("osx_features", features);
    if (packageSize >= 0)
        body.insert("package_size", packageSize);
    bool ok = false;
    control("POST", "version", body, &ok);
    return ok;
}

// Calls exchange() directly because the key is wanted as the bytes that arrived, not as a JSON
// value or text. Any status but 200 gives an empty array.
QByteArray DevService::updatePublicKeyPem() const
{
    int status = 0;
    const QByteArray pem = exchange("GET", "/__control/update-key", QByteArray(), &status);
    return status == 200 ? pem : QByteArray();
}

bool DevService::queuePush(const QJsonObject &message)
{
    bool ok = false;
    control("POST", "push", {{"message", message}}, &ok);
    return ok;
}

bool DevService::setSubscribeHold(double seconds)
{
    bool ok = false;
    control("POST", "subscribe-hold", {{"seconds", seconds}}, &ok);
    return ok;
}

bool DevService::setToday(const QDate &date)
{
    bool ok = false;
    control("POST", "clock", {{"today", date.toString(Qt::ISODate)}}, &ok);
    return ok;
}

// Writes the address as it is now, so it has to follow start() or attach(); a restart may bring
// another port and needs a new call.
void DevService::pointProgramAt(SandboxProgram &program) const
{
    program.setSetting("kServiceUrlX", urlString());
}

// The same for the settings of the test's own process, which are initialised first if nothing has
// done so yet.
void DevService::pointSettingsAt() const
{
    if (!Settings::settings)
        Settings::initialize();
    Settings::set("kServiceUrlX", urlString());
}
