#include "io/networkmanager.h"

#include "core/boundedimagereader.h"
#include "core/filelocations.h"
#include "core/settings.h"
#include "core/settingskeys.h"
#include "core/user.h"
#include "core/webaddress.h"

#include "buildconfig.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>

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

// A download in progress: "." + the photo's name + ".part-" + eight hex digits, beside the photo. The
// folder's readers (scanner, lister, playlist store, favourites) list no hidden file, and the rename
// into place stays within one folder, so it is atomic.
const QRegularExpression kPartialName(QStringLiteral("^\\..+\\.part-[0-9a-f]{8}$"));

QString partialName(const QString &fileName)
{
    return QStringLiteral(".%1.part-%2")
        .arg(fileName)
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

// Why a downloaded file is no photo to keep, or nothing: it must be a JPEG or PNG by its content (told by
// the program's one picture reader; nothing is decoded here), and a JPEG must run to its end marker, since
// a reply without Content-Length that breaks off ends like a whole one and only the stream itself tells.
QString pictureProblem(const QString &path)
{
    const BoundedImageReader picture(path);
    if (picture.format().isEmpty())
        return QStringLiteral("is not an image");
    if (picture.format() == "jpeg" && !picture.isCompleteJpeg())
        return QStringLiteral("is cut short");
    return QString();
}

// The disk cache of the photo downloads. When the service answers a server error (5xx) for a photo it
// has stored, Qt's HTTP reply stands the stored photo in for the error unless the stored reply says
// "must-revalidate": depending on whether the error or the stored photo comes through first, the call
// then ends as a success with the old photo, or the reply never finishes and only the silence limit
// ends it. So a stored photo past its expiry date is handed out as "must-revalidate": it is used again
// only when the service confirms it (304), and a failing service fails the download at once. A photo
// that is still fresh is served from the cache as before, without asking.
class PhotoCache : public QNetworkDiskCache
{
public:
    using QNetworkDiskCache::QNetworkDiskCache;

    QNetworkCacheMetaData metaData(const QUrl &url) override
    {
        QNetworkCacheMetaData stored = QNetworkDiskCache::metaData(url);
        const QDateTime expires = stored.expirationDate();
        if (!stored.isValid() || (expires.isValid() && QDateTime::currentDateTimeUtc().secsTo(expires) >= 0))
            return stored;
        QNetworkCacheMetaData::RawHeaderList headers = stored.rawHeaders();
        auto control = std::find_if(headers.begin(), headers.end(), [](const QNetworkCacheMetaData::RawHeader &header) {
            return header.first.compare("Cache-Control", Qt::CaseInsensitive) == 0;
        });
        if (control == headers.end())
            headers.append({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("must-revalidate")});
        else if (!control->second.toLower().contains("must-revalidate"))
            control->second += control->second.trimmed().isEmpty() ? QByteArrayLiteral("must-revalidate")
                                                                   : QByteArrayLiteral(", must-revalidate");
        stored.setRawHeaders(headers);
        return stored;
    }
};

} // namespace

NetworkManager::NetworkManager(QObject *parent, int cache)
    : QObject(parent)
    , cache(cache)
    , textLimits(TransferLimits::text())
    , fileLimits(TransferLimits::file())
{
    // Read before taking the URL lock: the settings store has a lock of its own.
    const QString url = Settings::get(Keys::kServiceUrlX);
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
    return call(method, baseUrl, path, body, auth, query, request, file, ok, 0, nullptr);
}

QByteArray NetworkManager::call(HttpMethod method, const QString &baseUrl, const QString &path, const QByteArray &body,
    bool auth, const QMap<QString, QString> &query, QNetworkRequest *request, QFile *file, bool *ok,
    int redirectsFollowed, QIODevice *sink)
{
    if (!accessManager) {
        accessManager = new QNetworkAccessManager(this);
        // Redirects are followed here, under this class's own rule.
        accessManager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        if (cache > 0) {
            FileLocations locations;
            auto *diskCache = new PhotoCache(this);
            const QString folder = FileLocations::panorellFolder + QDir::separator() + ".cachedir";
            diskCache->setCacheDirectory(folder);
            qDebug() << "diskCache:" << folder;
            accessManager->setCache(diskCache);
        }
    }

    *ok = false;

    QNetworkRequest built;
    if (request) {
        built = *request;
    } else {
        const QString serviceUrl = getServiceUrl();
        QUrl url = baseUrl.isEmpty() ? QUrl(serviceUrl, QUrl::TolerantMode) : QUrl(baseUrl, QUrl::TolerantMode);
        if (!path.isEmpty())
            url.setPath(path, QUrl::DecodedMode);
        // A redirect's target is followed as it stands, its query included; a caller's URL takes the
        // caller's query alone.
        if (redirectsFollowed == 0)
            url.setQuery(query.isEmpty() ? QString() : buildQuery(query), QUrl::StrictMode);
        built.setUrl(url);
        if (auth) {
            // Only to the service's own origin: not to another port of its host, not over plain http to
            // the host of an https service.
            const QString token = User::getDefault()->getAuthenticationToken();
            if (!token.isEmpty() && WebAddress::sameOrigin(url, QUrl(serviceUrl, QUrl::TolerantMode)))
                built.setRawHeader(kTokenHeader, token.toLatin1());
        }
        built.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        if (method == Head)
            built.setRawHeader("Accept", "json");
    }
    TransferGuard::askUncompressed(&built);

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
    // The guard reads the reply as it comes: a file into its sink, so it is never held whole in memory.
    const TransferGuard *guard = TransferGuard::watch(reply, sink ? fileLimits : textLimits, sink);

    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();

    QByteArray result = guard->body();
    const QNetworkReply::NetworkError code = reply->error();
    const QString limitBroken = guard->problem();
    if (code == QNetworkReply::NoError && limitBroken.isEmpty()) {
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
        } else if (!next.isValid() || !WebAddress::isWeb(next)) {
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
                ok, redirectsFollowed + 1, sink);
        }
    } else {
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
    if (!WebAddress::isWeb(QUrl(url, QUrl::TolerantMode))) {
        qDebug() << "NetworkManager: a download from" << withoutToken(url) << "is not fetched";
        return false;
    }
    const QFileInfo target(filePath);
    // Created new (never through a link or into a file someone made) and written straight through, so a
    // full disk shows at the write that fails.
    QFile partial(target.absolutePath() + QLatin1Char('/') + partialName(target.fileName()));
    if (!partial.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        qDebug() << "NetworkManager: cannot write" << partial.fileName() << partial.errorString();
        return false;
    }
    bool ok = false;
    lastRedirectUrl.clear();
    call(Get, url, QString(), QByteArray(), true, {}, nullptr, nullptr, &ok, 0, &partial);
    partial.close();

    QString problem;
    if (!ok)
        problem = QStringLiteral("failed");
    else if (partial.size() == 0)
        problem = QStringLiteral("was empty");
    else
        problem = pictureProblem(partial.fileName());
    if (problem.isEmpty()
        && std::rename(QFile::encodeName(partial.fileName()).constData(), QFile::encodeName(filePath).constData()) != 0)
        problem = QStringLiteral("could not be put in place");
    if (problem.isEmpty())
        return true;
    partial.remove();
    qDebug().noquote() << "NetworkManager: the download of" << withoutToken(url) << problem;
    return false;
}

int NetworkManager::removePartialDownloads(const QString &folder)
{
    int removed = 0;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (kPartialName.match(name).hasMatch() && QFile::remove(folder + QLatin1Char('/') + name))
            ++removed;
    }
    if (removed > 0)
        qDebug() << "NetworkManager: removed" << removed << "unfinished downloads in" << folder;
    return removed;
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
