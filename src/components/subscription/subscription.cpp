#include "components/subscription/subscription.h"

#include "buildconfig.h"
#include "core/user.h"
#include "io/transferlimits.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {
const int kStartDelayMs = 1000;
// The pause after a failed poll.
const int kRetryDelayMs = 1000;
const int kMaxFailures = 2;
} // namespace

Subscription *Subscription::getInstance()
{
    return Singleton<Subscription>::instance();
}

Subscription::Subscription()
    : QObject(nullptr)
    , accessManager(new QNetworkAccessManager(this))
    , serviceUrl(QUrl(QString::fromUtf8(BuildConfig::kPushUrl)))
{
    connect(accessManager, &QNetworkAccessManager::finished, this, &Subscription::replyFinished);
}

void Subscription::setServiceUrl(const QUrl &url)
{
    serviceUrl = url;
}

void Subscription::start()
{
    QTimer::singleShot(kStartDelayMs, this, &Subscription::getNextMessage);
}

void Subscription::getNextMessage()
{
    if (!running || failures > kMaxFailures) {
        qDebug() << "Subscription::getNextMessage(), ending";
        return;
    }

    // Each account listens on a channel of its own, so a push reaches only the desktops of the
    // account it was sent to. Without an account there is no channel to listen on yet; that is no
    // failed poll, and a later start() listens once the account is known.
    const QString uuid = User::getDefault()->getUuid();
    if (uuid.isEmpty()) {
        qDebug() << "Subscription::getNextMessage(), no account";
        return;
    }
    // The uuid and the time token come from the network: each stays within its own path segment.
    const QString channel = "content-" + QString::fromLatin1(QUrl::toPercentEncoding(uuid));
    const QString rest = "/" + channel + "/0/" + QString::fromLatin1(QUrl::toPercentEncoding(timetoken));

    QUrl url = serviceUrl;
    url.setPath("/subscribe/" + QString::fromUtf8(BuildConfig::kPushSubscribeKey) + rest);
    QUrl shown = serviceUrl;
    shown.setPath("/subscribe" + rest);
    qDebug() << "subscribing:" << shown.toString();

    QNetworkRequest request(url);
    TransferGuard::askUncompressed(&request);
    QNetworkReply *reply = accessManager->get(request);
    qDebug() << "Subscription::getNextMessage(): " << reply->error();
}

void Subscription::replyFinished(QNetworkReply *reply)
{
    bool failed = reply->error() != QNetworkReply::NoError;
    if (failed) {
        qDebug() << "Subscription::replyFinished" << reply->error() << reply->errorString();
        reply->deleteLater();
    } else {
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        qDebug() << "Subscription::replyFinished" << reply->error() << ":" << QString::fromUtf8(body);
        // A reply that is no message list at all is a failed poll: answered at once, it would otherwise
        // start the next poll at once, without end.
        failed = !readMessages(body);
    }
    if (!failed) {
        // The next long poll starts at once; the service holds it until a message comes or its hold ends.
        getNextMessage();
        return;
    }
    ++failures;
    QTimer::singleShot(kRetryDelayMs, this, &Subscription::getNextMessage);
}

bool Subscription::readMessages(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isArray())
        return false;
    const QJsonArray array = document.array();

    for (const QJsonValue &element : array) {
        const QJsonArray messages = element.toArray();
        if (messages.isEmpty())
            continue;
        const QJsonObject message = messages.first().toObject();
        const QString v1 = message.value("v1").toString();
        if (v1.isEmpty()) {
            qWarning() << "unknown:" << message;
            continue;
        }
        const QJsonObject content = QJsonDocument::fromJson(v1.toUtf8()).object();
        if (content.isEmpty())
            continue;

        const QString app = content.value("app").toString();
        const QString verb = content.value("verb").toString();
        const QJsonArray urls = content.value("urls").toArray();
        const QString destination = content.value("destination").toString();
        if (verb.isEmpty() || urls.isEmpty() || destination.isEmpty()) {
            qDebug() << "ERROR: subscription message format!";
            continue;
        }

        QStringList urlList;
        for (const QJsonValue &url : urls)
            urlList << url.toString();
        qDebug() << "app:" << app << "destination:" << destination << "verb:" << verb << urlList;
        for (const QString &url : urlList)
            emit addUrlToDesktop_Signal(app, verb, url, destination);
    }

    timetoken = array.at(1).toString();
    qDebug() << "messages:" << array;
    return true;
}
