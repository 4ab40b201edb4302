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
    QNetworkReply *reply = QNetworkAccessManager::createRequest(operation, request, data);
    struct Watch
    {
        QByteArray head;
        bool decided = false;
    };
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
