#include "core/boundedimageaccess.h"

#include "core/boundedimagereader.h"

#include <QBuffer>
#include <QDebug>
#include <QImageReader>
#include <QNetworkReply>

#include <memory>

namespace {

// A picture's header lies in its first bytes, after what a camera puts before it (Exif, a preview);
// past this much a reply is left to the engine.
constexpr int kHeaderBytes = 256 * 1024;

} // namespace

BoundedImageAccess::BoundedImageAccess(QObject *parent)
    : QNetworkAccessManager(parent)
{
}

QNetworkReply *BoundedImageAccess::createRequest(Operation operation, const QNetworkRequest &request, QIODevice *data)
{
    // Qt unpacks a gzip or deflate reply in pieces as large as a megabyte on the wire unpacks to (a
    // gigabyte at once was seen), before anyone can count them; so these views take no compressed reply:
    // they ask for none and refuse one sent anyway.
    QNetworkRequest plain(request);
    plain.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply *reply = QNetworkAccessManager::createRequest(operation, plain, data);
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
        const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
        if (!encoding.isEmpty() && encoding != "identity" && reply->isRunning()) {
            qDebug() << "BoundedImageAccess, refused:" << reply->url().toString() << "encoded as" << encoding;
            reply->abort();
        }
    });
    struct Watch
    {
        QByteArray head;
        bool decided = false;
    };
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxReplyBytes && reply->isRunning()) {
            qDebug() << "BoundedImageAccess, cut off:" << reply->url().toString() << "larger than" << kMaxReplyBytes
                     << "bytes";
            reply->abort();
        }
    });
    auto watch = std::make_shared<Watch>();
    // Connected before the engine connects, so this sees each piece of data before the engine reads it.
    connect(reply, &QIODevice::readyRead, reply, [reply, watch] {
        if (watch->decided)
            return;
        watch->head += reply->peek(qMin<qint64>(reply->bytesAvailable(), kHeaderBytes - watch->head.size()));
        QBuffer buffer(&watch->head);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setDecideFormatFromContent(true);
        const QSize size = reader.size();
        if (!size.isValid()) {
            watch->decided = watch->head.size() >= kHeaderBytes;
            return;
        }
        watch->decided = true;
        if (qint64(size.width()) * size.height() > BoundedImageReader::kMaxDecodedPixels) {
            qDebug() << "BoundedImageAccess, refused:" << reply->url().toString() << size;
            reply->abort();
        }
    });
    return reply;
}
