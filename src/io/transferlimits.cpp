#include "io/transferlimits.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// What the network thread may read ahead of the guard.
constexpr qint64 kReadAhead = 256 * 1024;

const QByteArray kAcceptEncoding = QByteArrayLiteral("Accept-Encoding");
const QByteArray kIdentity = QByteArrayLiteral("identity");

TransferLimits defaultText()
{
    TransferLimits limits;
    // Well under a minute: a sign-in or an album reply that takes longer is not coming.
    limits.deadlineMs = 40000;
    // The largest album or version reply is a few hundred KiB.
    limits.maxBytes = qint64(4) * 1024 * 1024;
    return limits;
}

TransferLimits defaultFile()
{
    TransferLimits limits;
    // About 1 KiB/s over every half minute: below any working link, above any trickle.
    limits.rateWindowMs = 30000;
    limits.minimumBytesPerWindow = 32 * 1024;
    limits.maxBytes = qint64(512) * 1024 * 1024;
    return limits;
}

QMutex g_lock;
TransferLimits g_text = defaultText();
TransferLimits g_file = defaultFile();

} // namespace

TransferLimits TransferLimits::text()
{
    QMutexLocker locker(&g_lock);
    return g_text;
}

TransferLimits TransferLimits::file()
{
    QMutexLocker locker(&g_lock);
    return g_file;
}

void TransferLimits::setText(const TransferLimits &limits)
{
    QMutexLocker locker(&g_lock);
    g_text = limits;
}

void TransferLimits::setFile(const TransferLimits &limits)
{
    QMutexLocker locker(&g_lock);
    g_file = limits;
}

void TransferLimits::restoreDefaults()
{
    QMutexLocker locker(&g_lock);
    g_text = defaultText();
    g_file = defaultFile();
}

TransferGuard *TransferGuard::watch(QNetworkReply *reply, const TransferLimits &limits, QIODevice *sink)
{
    return new TransferGuard(reply, limits, sink);
}

void TransferGuard::askUncompressed(QNetworkRequest *request)
{
    request->setRawHeader(kAcceptEncoding, kIdentity);
}

TransferGuard *TransferGuard::of(const QNetworkReply *reply)
{
    return reply ? reply->findChild<TransferGuard *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

TransferGuard::TransferGuard(QNetworkReply *reply, const TransferLimits &limits, QIODevice *sink)
    : QObject(reply)
    , reply(reply)
    , limits(limits)
    , sink(sink)
{
    silence.setSingleShot(true);
    deadline.setSingleShot(true);
    connect(&silence, &QTimer::timeout, this,
        [this] { stop(QStringLiteral("nothing arrived for %1 ms").arg(this->limits.silenceMs)); });
    connect(&deadline, &QTimer::timeout, this,
        [this] { stop(QStringLiteral("not done after %1 ms").arg(this->limits.deadlineMs)); });
    connect(&rate, &QTimer::timeout, this, &TransferGuard::checkRate);
    // The network thread reads ahead only this far; read() empties the buffer as it fills.
    reply->setReadBufferSize(kReadAhead);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        const QByteArray encoding = this->reply->rawHeader("Content-Encoding").trimmed().toLower();
        if (this->reply->request().rawHeader(kAcceptEncoding) == kIdentity && !encoding.isEmpty()
            && encoding != kIdentity)
            stop(QStringLiteral("sent encoded as %1, which was not asked for").arg(QString::fromLatin1(encoding)));
    });
    connect(reply, &QNetworkReply::readyRead, this, &TransferGuard::read);
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 bytes, qint64) {
        if (bytes != sent) {
            sent = bytes;
            activity();
        }
    });
    // Made before any receiver of the caller's, so the last data is read before they look.
    connect(reply, &QNetworkReply::finished, this, [this] {
        read();
        silence.stop();
        deadline.stop();
        rate.stop();
    });
    if (reply->isFinished()) {
        read();
        return;
    }
    if (limits.silenceMs > 0)
        silence.start(limits.silenceMs);
    if (limits.deadlineMs > 0)
        deadline.start(limits.deadlineMs);
    if (limits.rateWindowMs > 0)
        rate.start(limits.rateWindowMs);
}

void TransferGuard::read()
{
    if (!why.isEmpty() || !reply->isOpen())
        return;
    const QByteArray chunk = reply->readAll();
    if (chunk.isEmpty())
        return;
    received += chunk.size();
    if (limits.maxBytes > 0 && received > limits.maxBytes) {
        stop(QStringLiteral("larger than %1 bytes").arg(limits.maxBytes));
        return;
    }
    activity();
    if (!sink) {
        collected += chunk;
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 200 && status < 300 && sink->write(chunk) != chunk.size())
        stop(QStringLiteral("could not be written: ") + sink->errorString());
}

void TransferGuard::activity()
{
    if (silence.isActive())
        silence.start(limits.silenceMs);
}

void TransferGuard::checkRate()
{
    const qint64 window = received - receivedAtWindowStart;
    receivedAtWindowStart = received;
    if (window < limits.minimumBytesPerWindow)
        stop(QStringLiteral("only %1 bytes in %2 ms").arg(window).arg(limits.rateWindowMs));
}

void TransferGuard::stop(const QString &reason)
{
    if (!why.isEmpty())
        return;
    why = reason;
    collected.clear();
    // Without the query, which is where a token would travel.
    qDebug().noquote() << "transfer of" << reply->url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)
                       << "ended:" << reason;
    silence.stop();
    deadline.stop();
    rate.stop();
    if (!reply->isFinished())
        reply->abort();
}
