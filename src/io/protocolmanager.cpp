#include "io/protocolmanager.h"

#include "core/settingskeys.h"
#include "core/user.h"
#include "io/networkmanager.h"
#include "io/transferlimits.h"

#include "buildconfig.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

namespace {
// Each reply is read by the mode of the login() that sent it, so attempts in flight side by side are
// never read the wrong way.
const char kTokenModeProperty[] = "panorellTokenMode";
} // namespace

ProtocolManager *ProtocolManager::getInstance()
{
    return Singleton<ProtocolManager>::instance();
}

ProtocolManager::ProtocolManager()
    : QObject(nullptr)
    , accessManager(new QNetworkAccessManager(this))
    , supportedExtensions({"jpeg", "jpg", "png"})
{
}

void ProtocolManager::login(QString user, QString secret, bool tokenMode)
{
    this->tokenMode = tokenMode;

    QVariantMap body;
    body[user.contains('@') ? QStringLiteral("email") : QStringLiteral("panorell_username")] = user;
    body["password"] = secret;
    body["desktop_version"] = QString::fromLatin1(BuildConfig::kVersion);
    body["first_time_at"] = QString::number(settleFirstTimeAt());

    QString serviceUrl;
    {
        NetworkManager network(nullptr, 0);
        serviceUrl = network.getServiceUrl();
    }
    QUrl url(serviceUrl, QUrl::TolerantMode);
    QNetworkRequest request;
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    TransferGuard::askUncompressed(&request);

    QNetworkReply *reply;
    if (!tokenMode) {
        url.setPath("/api/v3/tokens", QUrl::DecodedMode);
        request.setUrl(url);
        reply = accessManager->post(request, QJsonDocument::fromVariant(body).toJson());
    } else {
        url.setPath("/api/v3/users/" + User::getDefault()->getUuid(), QUrl::DecodedMode);
        request.setUrl(url);
        request.setRawHeader("X-Auth-Token", secret.toLocal8Bit());
        reply = accessManager->get(request);
    }
    reply->setProperty(kTokenModeProperty, tokenMode);

    // Qt reports every outcome through the reply's signals after this function has returned, even a
    // request that fails before any traffic, so each attempt ends in exactly one authAttempt_Signal.
    connect(reply, &QNetworkReply::errorOccurred, this, &ProtocolManager::error);
    connect(reply, &QNetworkReply::sslErrors, this, &ProtocolManager::sslErrors);
    // Bounded like every JSON call: a server that trickles its answer must not hold the sign-in forever.
    TransferLimits limits = TransferLimits::text();
    limits.maxBytes = kMaxReplySize;
    TransferGuard::watch(reply, limits);
    connect(reply, &QNetworkReply::finished, this, &ProtocolManager::loginCompleted_Slot);
}

void ProtocolManager::guestLogin()
{
    login(User::guestEmail(), User::guestPassword(), false);
}

void ProtocolManager::loginCompleted_Slot()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    const bool replyTokenMode = reply->property(kTokenModeProperty).toBool();

    QNetworkReply::NetworkError code = reply->error();
    QVariantMap map;
    const TransferGuard *guard = TransferGuard::of(reply);
    if (!guard->problem().isEmpty())
        code = QNetworkReply::OperationCanceledError;
    else
        map = QJsonDocument::fromJson(guard->body()).object().toVariantMap();
    if (code == QNetworkReply::NoError) {
        if (!replyTokenMode) {
            code = parseResponse(map);
        } else {
            const QVariant user = map.value("user");
            const bool hasUser = user.type() == QVariant::Map && !user.toMap().isEmpty();
            code = hasUser ? QNetworkReply::NoError : QNetworkReply::ProtocolUnknownError;
        }
    }

    QString message;
    if (code == QNetworkReply::NoError)
        message = QStringLiteral("No Error");
    else
        message = map.value("message").toString();
    if (message.isEmpty())
        message = QStringLiteral("Unknown Error");
    emit authAttempt_Signal(code, message);
}

QNetworkReply::NetworkError ProtocolManager::parseResponse(QMap<QString, QVariant> reply)
{
    // A reply without a token, or whose "user" is not an object, is not a sign-in: the record keeps
    // what it holds rather than take empty names from a broken reply.
    const QVariant token = reply.value("token");
    const QVariant user = reply.value("user");
    if (token.type() != QVariant::String || token.toString().isEmpty() || user.type() != QVariant::Map)
        return QNetworkReply::ProtocolUnknownError;
    const QVariantMap fields = user.toMap();
    QVariantMap logged = fields;
    for (auto it = logged.begin(); it != logged.end(); ++it) {
        if (it.value().toString() == token.toString())
            it.value() = QStringLiteral("<token>");
    }
    qDebug() << logged;
    User::getDefault()->postLogin(fields.value("first_name").toString(), fields.value("email").toString(),
        fields.value("uuid").toString(), token.toString(), fields.value("account_url").toString());
    return QNetworkReply::NoError;
}

bool ProtocolManager::loginSynchronous(QString email, QString password)
{
    QVariantMap body;
    body["email"] = email;
    body["password"] = password;
    bool ok = false;
    NetworkManager network(nullptr, 0);
    const QVariantMap reply = NetworkManager::parseReply(network.synchronousPost("/api/v3/tokens", body, &ok, false));
    if (ok && reply.contains("token"))
        parseResponse(reply);
    return ok;
}

bool ProtocolManager::isFileExtensionSupported(QString extension) const
{
    return supportedExtensions.contains(extension.toLower().toUtf8());
}

void ProtocolManager::error(QNetworkReply::NetworkError) { }

void ProtocolManager::sslErrors(QList<QSslError>) { }
