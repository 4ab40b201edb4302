#include "core/boundedimagereader.h"

#include "core/jpegscans.h"

#include <QDebug>
#include <QFile>

#include <atomic>

namespace {

std::atomic<bool> dcScansAllowed {true};

qint64 pixels(const QSize &size)
{
    return qint64(size.width()) * qint64(size.height());
}

} // namespace

BoundedImageReader::BoundedImageReader(const QString &path)
    : path(path)
    , reader(path)
{
    reader.setDecideFormatFromContent(true);
    fullSize = reader.size();
    imageFormat = reader.format();
}

QSize BoundedImageReader::reducedSize(const QSize &full, const QSize &target)
{
    // Qt's JPEG reader asks libjpeg for the largest scale of eighths that still gives the size asked
    // for, so a size rounded down gets exactly the halving (or quartering, or eighth) meant here;
    // a size rounded up would get five eighths where a half was meant.
    for (int denominator : {8, 4, 2}) {
        const QSize reduced(full.width() / denominator, full.height() / denominator);
        if (reduced.width() >= target.width() && reduced.height() >= target.height() && !reduced.isEmpty())
            return reduced;
    }
    return full;
}

void BoundedImageReader::setDcScansAllowed(bool allowed)
{
    dcScansAllowed = allowed;
}

QImage BoundedImageReader::fail(const QString &why)
{
    error = why;
    return QImage();
}

bool BoundedImageReader::checkHeader()
{
    error.clear();
    if (!fullSize.isValid() || fullSize.isEmpty()) {
        error = reader.errorString();
        return false;
    }
    if (pixels(fullSize) > kMaxPhotoPixels) {
        qDebug() << "BoundedImageReader, refused:" << path << fullSize;
        error = QStringLiteral("%1 x %2 pixels is more than a picture may have")
                    .arg(fullSize.width())
                    .arg(fullSize.height());
        return false;
    }
    return true;
}

QImage BoundedImageReader::read(const QSize &target)
{
    dcScansUsed = false;
    if (!checkHeader())
        return QImage();
    const bool jpeg = imageFormat == "jpeg";
    const QSize decoded = jpeg && target.isValid() ? reducedSize(fullSize, target) : fullSize;
    if (pixels(decoded) > kMaxDecodedPixels) {
        qDebug() << "BoundedImageReader, refused:" << path << fullSize << "decoded at" << decoded;
        return fail(
            QStringLiteral("%1 x %2 pixels is too large to decode").arg(fullSize.width()).arg(fullSize.height()));
    }

    const bool eighth = jpeg && dcScansAllowed && decoded == QSize(fullSize.width() / 8, fullSize.height() / 8);
    if (jpeg && (eighth || requireComplete)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return fail(file.errorString());
        const JpegScans::Result scans = JpegScans::walk(&file, eighth);
        if (requireComplete && !scans.complete) {
            qDebug() << "BoundedImageReader, refused, the JPEG data ends early:" << path;
            return fail(QStringLiteral("the JPEG data ends early"));
        }
        if (scans.dcUsable) {
            JpegScans::DcStream stream(&file, scans.dcRanges);
            stream.open(QIODevice::ReadOnly);
            QImageReader dcReader(&stream, "jpeg");
            dcReader.setScaledSize(decoded);
            const QImage image = dcReader.read();
            if (!image.isNull() && image.size() == decoded) {
                dcScansUsed = true;
                return image;
            }
            // libjpeg found something the walk let through: the stream is decoded whole instead.
        }
    }

    if (decoded != fullSize)
        reader.setScaledSize(decoded);
    const QImage image = reader.read();
    if (image.isNull())
        return fail(reader.errorString());
    return image;
}

QImage BoundedImageReader::readScaled(const QSize &box, Qt::AspectRatioMode mode)
{
    if (!fullSize.isValid() || fullSize.isEmpty())
        return fail(reader.errorString());
    // The shown size comes from the full size: a reduced decode rounds its sides and would otherwise
    // shift the aspect ratio by a pixel (2400x1350 decodes at 300x168).
    const QSize shown = fullSize.scaled(box, mode);
    const QImage image = read(shown);
    if (image.isNull() || image.size() == shown)
        return image;
    return image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
