#include "core/boundedimagereader.h"

#include "core/jpegscans.h"

#include <QDebug>
#include <QTransform>

#include <atomic>

namespace {

std::atomic<bool> dcScansAllowed {true};

qint64 pixels(const QSize &size)
{
    return qint64(size.width()) * qint64(size.height());
}

QSize turnedSize(const QSize &size, QImageIOHandler::Transformations turn)
{
    return (turn & QImageIOHandler::TransformationRotate90) ? size.transposed() : size;
}

// `image` turned as Qt's readers turn a picture for its Exif orientation: mirrored and flipped first,
// then a quarter turn to the right.
QImage turned(QImage image, QImageIOHandler::Transformations turn)
{
    if (turn & (QImageIOHandler::TransformationMirror | QImageIOHandler::TransformationFlip))
        image
            = image.mirrored(turn & QImageIOHandler::TransformationMirror, turn & QImageIOHandler::TransformationFlip);
    if (turn & QImageIOHandler::TransformationRotate90)
        image = image.transformed(QTransform().rotate(90));
    return image;
}

// The format by the file's first bytes: JPEG or PNG, or nothing.
QByteArray formatOf(const QByteArray &head)
{
    if (head.startsWith("\xFF\xD8"))
        return QByteArrayLiteral("jpeg");
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return QByteArrayLiteral("png");
    return QByteArray();
}

} // namespace

BoundedImageReader::BoundedImageReader(const QString &path, bool forSmallPicture)
    : path(path)
    , file(path)
{
    if (!file.open(QIODevice::ReadOnly)) {
        refusal = file.errorString();
        return;
    }
    imageFormat = formatOf(file.peek(8));
    if (imageFormat.isEmpty()) {
        refusal = QStringLiteral("not a JPEG or PNG picture");
        return;
    }
    if (imageFormat == "jpeg") {
        scans = JpegScans::walk(&file, forSmallPicture);
        if (scans.flooded) {
            qDebug() << "BoundedImageReader, refused, more than" << JpegScans::kMaxMarkerSegments
                     << "application segments:" << path;
            refusal = QStringLiteral("more application segments than a photo has");
            return;
        }
        if (!file.seek(0)) {
            refusal = file.errorString();
            return;
        }
    }
    reader.setDevice(&file);
    reader.setFormat(imageFormat);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(false);
    storedSize = reader.size();
    // libjpeg decodes the frame the walk read; a reader that reports another size would make another picture.
    if (imageFormat == "jpeg" && storedSize.isValid() && storedSize != scans.size) {
        qDebug() << "BoundedImageReader, refused, the reader's size is not the frame's:" << path << storedSize
                 << scans.size;
        refusal = QStringLiteral("the picture's size is not its frame's");
        storedSize = QSize();
        return;
    }
    if (storedSize.isValid())
        turn = reader.transformation();
    fullSize = turnedSize(storedSize, turn);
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

QString BoundedImageReader::text(const QString &key)
{
    return checkHeader() ? reader.text(key) : QString();
}

QByteArray BoundedImageReader::completeJpegBytes()
{
    if (!isCompleteJpeg())
        return QByteArray();
    const qint64 at = file.pos();
    QByteArray bytes;
    if (file.seek(0))
        bytes = file.read(scans.end);
    file.seek(at);
    return bytes.size() == scans.end ? bytes : QByteArray();
}

bool BoundedImageReader::checkHeader()
{
    error.clear();
    if (!refusal.isEmpty()) {
        error = refusal;
        return false;
    }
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
    const qint64 coefficientBytes = pixels(fullSize) * qMax(scans.components, 1) * 2;
    if (imageFormat == "jpeg" && scans.multiScan && coefficientBytes > kMaxDecodedBytes) {
        qDebug() << "BoundedImageReader, refused:" << path << fullSize << scans.components
                 << "components, all their coefficients kept";
        error = QStringLiteral("%1 x %2 pixels in %3 components is too large to decode in several scans")
                    .arg(fullSize.width())
                    .arg(fullSize.height())
                    .arg(scans.components);
        return false;
    }
    return true;
}

QImage BoundedImageReader::readDcScans(const QSize &decoded)
{
    // Unless the first walk noted the parts of the cut stream, a second one, for a stream known to be
    // usable, does. The position Qt's reader left the file at is where it goes on should the cut
    // stream fail.
    const qint64 at = file.pos();
    QImage image;
    if (file.seek(0)) {
        const JpegScans::Result cut = scans.dcRanges.isEmpty() ? JpegScans::walk(&file, true) : scans;
        if (cut.dcUsable && !cut.dcRanges.isEmpty()) {
            JpegScans::DcStream stream(&file, cut.dcRanges);
            stream.open(QIODevice::ReadOnly);
            QImageReader dcReader(&stream, "jpeg");
            dcReader.setAutoDetectImageFormat(false);
            dcReader.setAutoTransform(false);
            dcReader.setScaledSize(decoded);
            image = dcReader.read();
        }
    }
    file.seek(at);
    return image.size() == decoded ? image : QImage();
}

QImage BoundedImageReader::read(const QSize &target)
{
    dcScansUsed = false;
    if (!checkHeader())
        return QImage();
    const bool jpeg = imageFormat == "jpeg";
    const QSize decoded = jpeg && target.isValid() ? reducedSize(storedSize, turnedSize(target, turn)) : storedSize;
    if (pixels(decoded) > kMaxDecodedPixels) {
        qDebug() << "BoundedImageReader, refused:" << path << fullSize << "decoded at" << decoded;
        return fail(
            QStringLiteral("%1 x %2 pixels is too large to decode").arg(fullSize.width()).arg(fullSize.height()));
    }

    if (jpeg && requireComplete && !scans.complete) {
        qDebug() << "BoundedImageReader, refused, the JPEG data ends early:" << path;
        return fail(QStringLiteral("the JPEG data ends early"));
    }
    const bool eighth = jpeg && dcScansAllowed && decoded == QSize(storedSize.width() / 8, storedSize.height() / 8);
    if (eighth && scans.dcUsable) {
        const QImage image = readDcScans(decoded);
        if (!image.isNull()) {
            dcScansUsed = true;
            return turned(image, turn);
        }
        // libjpeg found something the walk let through: the stream is decoded whole instead.
    }

    if (decoded != storedSize)
        reader.setScaledSize(decoded);
    const QImage image = reader.read();
    if (image.isNull())
        return fail(reader.errorString());
    if (image.size() != decoded)
        return fail(QStringLiteral("the picture decoded at another size than its header gives"));
    return turned(image, turn);
}

QImage BoundedImageReader::readScaled(const QSize &box, Qt::AspectRatioMode mode)
{
    if (!checkHeader())
        return QImage();
    // The shown size comes from the full size: a reduced decode rounds its sides and would otherwise
    // shift the aspect ratio by a pixel (2400x1350 decodes at 300x168).
    const QSize shown = fullSize.scaled(box, mode);
    const QImage image = read(shown);
    if (image.isNull() || image.size() == shown)
        return image;
    return image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
