#include "networkmanager.h"

#include "filelocations.h"
#include "settings.h"
#include "user.h"

#include "buildconfig.h"

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkRequest>
#include <QSaveFile>

QString NetworkManager::kServiceUrl;
const QString NetworkManager::kDefaultServiceUrl = QString::fromLatin1(BuildConfig::kDefaultServiceUrl);

namespace {

QMutex &serviceUrlLock()
{
    static QMutex lock;
    return lock;
}

const QByteArray kTokenHeader = QByteArrayLiteral("X-Auth-Token");

// Qt's error texts quote the URL; the token must not reach the log even if a URL ever carried it.
QString withoutToken(QString text)
{
    const QString token = User::getDefault()->getAuthenticationToken();
    if (!token.isEmpty())
        text.replace(token, QLatin1String("<token>"));
    return text;
}

// Every key and value is percent-encoded whole, so no value can add or split a query item.
QString buildQuery(const QMap<QString, QString> &query)
{
    QByteArray text;
    for (auto it = query.cbegin(); it != query.cend(); ++it) {
        if (!text.isEmpty())
            text += '&';
        text += QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value());
    }
    return QString::fromLatin1(text);
}

// Only these are fetched for a URL that outside data names: anything else could read a local file.
bool isWebUrl(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

bool sameHost(const QUrl &a, const QUrl &b)
{
    return !a.host().isEmpty() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0;
}

} // namespace

NetworkManager::NetworkManager(QObject *parent, int cache)
    : QObject(parent)
    , cache(cache)
{
    // Read before taking the URL lock: the settings store has a lock of its own.
    const QString url = Settings::getString("kServiceUrlX", kDefaultServiceUrl);
    QMutexLocker locker(&serviceUrlLock());
    kServiceUrl = url;
}

QString NetworkManager::getServiceUrl()
{
    QMutexLocker locker(&serviceUrlLock());
    return kServiceUrl;
}

QByteArray NetworkManager::synchronousCall(HttpMethod method, QString baseUrl, QString path, QByteArray body, bool auth,
    QMap<QString, QString> query, QNetworkRequest *request, QFile *file, bool *ok)
{
    // A target remembered from an earlier call must not stop this call's first redirect.
    lastRedirectUrl.clear();
    return call(method, baseUrl, path, body, auth, query, request, file, ok, 0);
}

QByteArray NetworkManager::call(HttpMethod method, const QString &baseUrl, const QString &path, const QByteArray &body,
    bool auth, const QMap<QString, QString> &query, QNetworkRequest *request, QFile *file, bool *ok,
    int redirectsFollowed)
{
    if (!accessManager) {
        accessManager = new QNetworkAccessManager(this);
        // Redirects are followed here, under this class's own rule.
        accessManager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        if (cache > 0) {
            FileLocations locations;
            auto *diskCache = new QNetworkDiskCache(this);
            const QString folder = FileLocations::panorellFolder + QDir::separator() + ".cachedir";
            diskCache->setCacheDirectory(folder);
            qDebug() << "diskCache:" << folder;
            accessManager->setCache(diskCache);
        }
    }
    accessManager->setTransferTimeout(transferTimeout);

    *ok = false;

    QNetworkRequest built;
    if (request) {
        built = *request;
    } else {
        const QString serviceUrl = getServiceUrl();
        QUrl url = baseUrl.isEmpty() ? QUrl(serviceUrl, QUrl::TolerantMode) : QUrl(baseUrl, QUrl::TolerantMode);
        if (!path.isEmpty())
            url.setPath(path, QUrl::DecodedMode);
        url.setQuery(query.isEmpty() ? QString() : buildQuery(query), QUrl::StrictMode);
        built.setUrl(url);
        if (auth) {
            const QString token = User::getDefault()->getAuthenticationToken();
            if (!token.isEmpty() && sameHost(url, QUrl(serviceUrl)))
                built.setRawHeader(kTokenHeader, token.toLatin1());
        }
        built.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        if (method == Head)
            built.setRawHeader("Accept", "json");
    }

    QNetworkReply *reply = nullptr;
    switch (method) {
    case Get:
        reply = accessManager->get(built);
        break;
    case Post:
        reply = accessManager->post(built, body);
        break;
    case Put:
        if (!body.isEmpty()) {
            reply = accessManager->put(built, body);
        } else if (file && (file->isOpen() || file->open(QIODevice::ReadOnly))) {
            reply = accessManager->put(built, file);
        } else {
            qDebug() << "NetworkManager: a PUT without body or file is not sent";
            return QByteArray();
        }
        break;
    case Delete:
        debugRequest(built);
        reply = accessManager->deleteResource(built);
        break;
    case Head:
        reply = accessManager->head(built);
        break;
    }

    connect(reply, &QNetworkReply::uploadProgress, this, &NetworkManager::uploadProgress);
    connect(reply, &QNetworkReply::errorOccurred, this, &NetworkManager::error);
    connect(reply, &QNetworkReply::sslErrors, this, &NetworkManager::sslErrors);
    bool tooLarge = false;
    const QMetaObject::Connection sizeLimit
        = connect(reply, &QNetworkReply::downloadProgress, this, [this, reply, &tooLarge](qint64 received, qint64) {
              if (received > maxReplySize && !tooLarge) {
                  tooLarge = true;
                  reply->abort();
              }
          });

    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();

    disconnect(sizeLimit);

    // An aborted reply is closed already.
    QByteArray result = reply->isOpen() ? reply->readAll() : QByteArray();
    const QNetworkReply::NetworkError code = reply->error();
    if (code == QNetworkReply::NoError && !tooLarge) {
        *ok = true;
        const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool redirected = !target.isEmpty()
            || (status >= 300 && status < 400 && reply->hasRawHeader(QByteArrayLiteral("Location")));
        // A relative target is taken relative to the URL that was asked for.
        const QUrl next = target.isValid() && !target.isEmpty() ? reply->url().resolved(target) : QUrl();
        if (!redirected || (next.isValid() && next == lastRedirectUrl)) {
            lastRedirectUrl.clear();
        } else if (redirectsFollowed >= kMaxRedirects) {
            qDebug() << "NetworkManager: more than" << kMaxRedirects << "redirects";
            lastRedirectUrl.clear();
            *ok = false;
        } else if (!next.isValid() || !isWebUrl(next)) {
            // Neither an unreadable target nor one that would turn a download into a read of a local file is
            // followed, and the redirect reply is not taken for the answer.
            qDebug() << "NetworkManager: a redirect to" << withoutToken(next.toString()) << "is not followed";
            lastRedirectUrl.clear();
            *ok = false;
        } else {
            lastRedirectUrl = next;
            disconnect(reply, nullptr, this, nullptr);
            reply->deleteLater();
            return call(method, next.toString(QUrl::FullyEncoded), QString(), QByteArray(), false, {}, nullptr, file,
                ok, redirectsFollowed + 1);
        }
    } else {
        if (tooLarge) {
            // Nothing of a cut-off reply is handed on.
            qDebug() << "NetworkManager: a reply larger than" << maxReplySize << "bytes was cut off";
            result.clear();
        }
        qDebug().nospace() << "ERROR: " << int(code) << ":" << withoutToken(reply->errorString());
    }
    reply->deleteLater();
    return result;
}

QByteArray NetworkManager::synchronousGet(QString url, QString path, bool *ok)
{
    return synchronousCall(Get, url, path, QByteArray(), true, {}, nullptr, nullptr, ok);
}

QByteArray NetworkManager::synchronousGet(QString url, QString path, QMap<QString, QString> query, bool *ok)
{
    return synchronousCall(Get, url, path, QByteArray(), true, query, nullptr, nullptr, ok);
}

QByteArray NetworkManager::synchronousPut(QString path, QMap<QString, QVariant> map, bool *ok)
{
    return synchronousCall(
        Put, QString(), path, QJsonDocument::fromVariant(map).toJson(), true, {}, nullptr, nullptr, ok);
}

QByteArray NetworkManager::synchronousDelete(QString path, QMap<QString, QString> query, bool *ok)
{
    return synchronousCall(Delete, QString(), path, QByteArray(), true, query, nullptr, nullptr, ok);
}

QByteArray NetworkManager::synchronousPost(QString path, QMap<QString, QVariant> map, bool *ok, bool auth)
{
    return synchronousCall(
        Post, QString(), path, QJsonDocument::fromVariant(map).toJson(), auth, {}, nullptr, nullptr, ok);
}

bool NetworkManager::synchronousGetFile(QString url, QString filePath)
{
    // The URLs come from album and page data; a local file named there is not copied into a playlist.
    if (!isWebUrl(QUrl(url, QUrl::TolerantMode))) {
        qDebug() << "NetworkManager: a download from" << withoutToken(url) << "is not fetched";
        return false;
    }
    bool ok = false;
    const QByteArray body = synchronousGet(url, QString(), &ok);
    if (!ok)
        return false;
    // An empty reply leaves whatever the file held.
    if (body.isEmpty())
        return true;
    // Written beside the target and renamed into place, so a failed write never leaves a cut-off photo
    // where a complete one is expected.
    QSaveFile out(filePath);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(body) != body.size())
        return false;
    return out.commit();
}

QVariantMap NetworkManager::parseReply(QByteArray body)
{
    return QJsonDocument::fromJson(body).object().toVariantMap();
}

void NetworkManager::error(QNetworkReply::NetworkError code)
{
    qDebug().nospace() << "NetworkManager::OnError(): " << int(code);
}

void NetworkManager::sslErrors(QList<QSslError> errors)
{
    // Certificate errors are only logged, never ignored: the reply then fails its handshake.
    for (const QSslError &e : qAsConst(errors))
        qDebug() << e.errorString();
}

void debugRequest(QNetworkRequest request)
{
    qDebug() << withoutToken(request.url().toString());
    const QList<QByteArray> headers = request.rawHeaderList();
    for (const QByteArray &name : headers) {
        if (name.compare(kTokenHeader, Qt::CaseInsensitive) == 0)
            continue;
        qDebug() << request.rawHeader(name);
    }
}
