#include "components/catalog/resizer.h"

#include "components/catalog/imagerecord.h"
#include "core/boundedimagereader.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

namespace {

const QSize kThumbnailBox(256, 144);

} // namespace

QString Resizer::createThumbnail(const QString &path)
{
    ImageRecord record;
    record.setInfo(path);
    const QString thumbnailPath = record.getThumbnailFilepath();
    if (thumbnailPath.isEmpty() || QFileInfo::exists(thumbnailPath))
        return thumbnailPath;

    // A thumbnail is kept for good once made, so a photo whose download was cut short makes none: the
    // next listing after the whole photo has arrived makes it.
    BoundedImageReader reader(record.getOriginalFilepath());
    reader.setRequireComplete(true);
    const QImage thumbnail = reader.readScaled(kThumbnailBox, Qt::KeepAspectRatio);
    if (thumbnail.isNull())
        return thumbnailPath;

    QDir().mkpath(QFileInfo(thumbnailPath).absolutePath());
    // Written under a temporary name and renamed into place: two threads making the same thumbnail
    // each replace the file whole, and a failed write leaves nothing that looks like a thumbnail.
    QSaveFile file(thumbnailPath);
    if (file.open(QIODevice::WriteOnly) && thumbnail.save(&file, "JPG", -1))
        file.commit();
    else
        file.cancelWriting();
    return thumbnailPath;
}

QImage Resizer::thumbnailImage(const QString &info, const QSize &box, Qt::AspectRatioMode mode)
{
    const QString thumbnail = createThumbnail(info);
    if (thumbnail.isEmpty() || !QFileInfo::exists(thumbnail))
        return QImage();
    return BoundedImageReader(thumbnail).readScaled(box, mode);
}
