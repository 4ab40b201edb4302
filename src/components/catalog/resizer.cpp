#include "resizer.h"

#include "imagerecord.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>

namespace {

const QSize kThumbnailBox(256, 144);

// The largest of libjpeg's decode reductions (1/2, 1/4, 1/8) that still leaves at least `target`,
// so the final smooth scaling only ever shrinks and keeps its quality.
QSize reducedDecodeSize(const QSize &full, const QSize &target)
{
    for (int denominator : {8, 4, 2}) {
        const QSize reduced(full.width() / denominator, full.height() / denominator);
        if (reduced.width() >= target.width() && reduced.height() >= target.height())
            return reduced;
    }
    return QSize();
}

QImage readScaled(const QString &path)
{
    QImageReader reader(path);
    const QSize full = reader.size();
    // The box size comes from the full size: a reduced decode rounds its sides down and would
    // otherwise shift the aspect ratio by a pixel (2400x1350 decodes at 300x168).
    QSize target;
    if (full.isValid()) {
        target = full.scaled(kThumbnailBox, Qt::KeepAspectRatio);
        if (reader.supportsOption(QImageIOHandler::ScaledSize)) {
            const QSize reduced = reducedDecodeSize(full, target);
            if (reduced.isValid())
                reader.setScaledSize(reduced);
        }
    }
    const QImage image = reader.read();
    if (image.isNull())
        return QImage();
    if (!target.isValid())
        target = image.size().scaled(kThumbnailBox, Qt::KeepAspectRatio);
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QString Resizer::createThumbnail(const QString &path)
{
    ImageRecord record;
    record.setInfo(path);
    const QString thumbnailPath = record.getThumbnailFilepath();
    if (thumbnailPath.isEmpty() || QFileInfo::exists(thumbnailPath))
        return thumbnailPath;

    const QImage thumbnail = readScaled(record.getOriginalFilepath());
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
