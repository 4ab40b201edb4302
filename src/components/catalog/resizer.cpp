#include "components/catalog/resizer.h"

#include "components/catalog/imagerecord.h"
#include "core/boundedimagereader.h"
#include "core/safefile.h"

#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

namespace {

const QSize kThumbnailBox(256, 144);
// The photo a thumbnail was made from, as a comment in the thumbnail: its size and modification time.
const QString kSourceKey = QStringLiteral("Source");
// A photo that keeps changing while it is read (a copy still being written) is tried this often.
constexpr int kReadAttempts = 3;

// What tells one photo file from another under the same name: its size and modification time, to the
// millisecond. Empty when the photo is not there.
QString stampOf(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return QString();
    return QStringLiteral("%1 %2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
}

// Whether the thumbnail at `path` is whole and was made from the photo as it is now.
bool isCurrent(const QString &path, const QString &stamp)
{
    if (QFileInfo(path).size() <= 0)
        return false;
    BoundedImageReader reader(path);
    return reader.isCompleteJpeg() && reader.checkHeader() && reader.text(kSourceKey) == stamp;
}

} // namespace

QString Resizer::createThumbnail(const QString &path)
{
    ImageRecord record;
    record.setInfo(path);
    const QString thumbnailPath = record.getThumbnailFilepath();
    if (thumbnailPath.isEmpty())
        return thumbnailPath;
    const QString photoPath = record.getOriginalFilepath();
    QString stamp = stampOf(photoPath);
    if (stamp.isEmpty() || isCurrent(thumbnailPath, stamp))
        return thumbnailPath;

    // A thumbnail is kept once made, so a photo whose download was cut short makes none: the next
    // listing after the whole photo has arrived makes it. Nor does a photo that changed while it was
    // read: it is read again as it is now.
    QImage thumbnail;
    for (int attempt = 0; attempt < kReadAttempts && thumbnail.isNull(); ++attempt) {
        BoundedImageReader reader(photoPath, true);
        reader.setRequireComplete(true);
        thumbnail = reader.readScaled(kThumbnailBox, Qt::KeepAspectRatio);
        const QString after = stampOf(photoPath);
        if (after != stamp) {
            thumbnail = QImage();
            stamp = after;
            if (stamp.isEmpty())
                break;
        } else if (thumbnail.isNull()) {
            break;
        }
    }
    if (thumbnail.isNull()) {
        // A thumbnail left from another photo of this name must not stand in for this one.
        if (QFileInfo::exists(thumbnailPath) && !isCurrent(thumbnailPath, stamp))
            QFile::remove(thumbnailPath);
        return thumbnailPath;
    }

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setText(kSourceKey, stamp);
    if (!writer.write(thumbnail)) {
        qDebug() << "Resizer, cannot encode the thumbnail of" << photoPath << writer.errorString();
        return thumbnailPath;
    }
    // Written whole or not at all, so two threads making the same thumbnail each replace the file whole,
    // and a failed write leaves nothing that looks like a thumbnail.
    if (QDir().mkpath(QFileInfo(thumbnailPath).absolutePath()))
        SafeFile::write(thumbnailPath, bytes, 0644);
    return thumbnailPath;
}

QImage Resizer::thumbnailImage(const QString &info, const QSize &box, Qt::AspectRatioMode mode)
{
    const QString thumbnail = createThumbnail(info);
    if (thumbnail.isEmpty() || !QFileInfo::exists(thumbnail))
        return QImage();
    return BoundedImageReader(thumbnail).readScaled(box, mode);
}
