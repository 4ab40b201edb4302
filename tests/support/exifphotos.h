#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPointF>
#include <QVector>

// Photos that ask to be turned, as phones write them, and what they look like the right way up.
namespace ExifPhotos {

// `jpeg` with an Exif segment right after its start marker giving `orientation` (1 to 8).
inline QByteArray withOrientation(const QByteArray &jpeg, int orientation)
{
    QByteArray exif("Exif\0\0MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 32);
    exif[25] = char(orientation);
    QByteArray segment("\xFF\xE1");
    segment.append(char(0)).append(char(exif.size() + 2)).append(exif);
    return QByteArray(jpeg).insert(2, segment);
}

// Four colours, one per quadrant, so each of the eight orientations shows differently.
inline QImage fourColours(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    const int w = size.width() / 2, h = size.height() / 2;
    QPainter painter(&image);
    painter.fillRect(0, 0, w, h, QColor(220, 30, 30));
    painter.fillRect(w, 0, size.width() - w, h, QColor(30, 200, 30));
    painter.fillRect(0, h, w, size.height() - h, QColor(30, 30, 220));
    painter.fillRect(w, h, size.width() - w, size.height() - h, QColor(230, 230, 40));
    return image;
}

inline QByteArray jpegOf(const QImage &image, bool progressive, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.setQuality(quality);
    return writer.write(image) ? bytes : QByteArray();
}

// The photo as Qt's own reader shows it the right way up.
inline QImage shownByQt(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return reader.read();
}

// Whether `picture` has the shape of `shown` and the same colour in the middle of each quadrant.
inline bool sameQuadrants(const QImage &picture, const QImage &shown, QString *why)
{
    if (picture.isNull() || shown.isNull()) {
        *why = QStringLiteral("no picture");
        return false;
    }
    if ((picture.width() > picture.height()) != (shown.width() > shown.height())) {
        *why = QStringLiteral("%1x%2 for a photo shown %3x%4")
                   .arg(picture.width())
                   .arg(picture.height())
                   .arg(shown.width())
                   .arg(shown.height());
        return false;
    }
    for (const QPointF &at : {QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.25, 0.75), QPointF(0.75, 0.75)}) {
        const QColor got = picture.pixelColor(int(picture.width() * at.x()), int(picture.height() * at.y()));
        const QColor want = shown.pixelColor(int(shown.width() * at.x()), int(shown.height() * at.y()));
        if (qAbs(got.red() - want.red()) > 40 || qAbs(got.green() - want.green()) > 40
            || qAbs(got.blue() - want.blue()) > 40) {
            *why
                = QStringLiteral("%1 where %2 is shown, at %3,%4").arg(got.name(), want.name()).arg(at.x()).arg(at.y());
            return false;
        }
    }
    return true;
}

} // namespace ExifPhotos
