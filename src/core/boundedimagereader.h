#pragma once

#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>

// The one way the program reads a picture file. The header's size is read first and a picture over
// the bounds is refused with a log line before a byte of it is decoded, whatever the file claims; a
// JPEG is decoded no larger than the size it is shown at, libjpeg reducing it by a half, a quarter or
// an eighth while it reads. For an eighth or less, a progressive JPEG is decoded from its DC scans
// alone (see JpegScans).
class BoundedImageReader
{
public:
    // Pictures beyond these are refused rather than decoded: the first bounds the work of a decode, the
    // second the memory the decoded picture takes (four bytes a pixel).
    static constexpr qint64 kMaxPhotoPixels = qint64(1) << 28;
    static constexpr qint64 kMaxDecodedPixels = qint64(1) << 26;

    explicit BoundedImageReader(const QString &path);

    // From the header; invalid when the file is not a picture the reader knows.
    QSize size() const { return fullSize; }
    QByteArray format() const { return imageFormat; }
    // How the picture asks to be turned (Exif orientation); it is read unturned.
    QImageIOHandler::Transformations transformation() const { return reader.transformation(); }
    // Why the last read gave no picture, for the log.
    QString errorString() const { return error; }
    // Whether the last read decoded a progressive JPEG from its DC scans alone.
    bool usedDcScans() const { return dcScansUsed; }

    // Also refuses a JPEG that ends before its end-of-image marker (a download cut short, whose
    // missing part libjpeg would paint grey): for pictures that are kept once made.
    void setRequireComplete(bool require) { requireComplete = require; }

    // Whether the header names a picture within the bounds; when not, errorString() says why (and a
    // picture over the bounds is logged). read() makes this check first.
    bool checkHeader();

    // The picture at the largest reduction that still covers `target` (the whole picture when the
    // target is not valid or the format cannot be reduced); null when refused or unreadable.
    QImage read(const QSize &target = QSize());
    // The picture at the size it is shown: `box` applied to the picture's own size with `mode`, smoothly
    // scaled from the reduced decode.
    QImage readScaled(const QSize &box, Qt::AspectRatioMode mode);

    // The size a JPEG of `full` is decoded at for `target`: the original divided by the largest of 8, 4
    // and 2 that still covers the target, each side rounded down (libjpeg's own result is rounded up and
    // then brought to this size), or `full` itself.
    static QSize reducedSize(const QSize &full, const QSize &target);

    // The DC scans are used wherever they serve; the benchmarks and tests turn them off to compare the
    // two ways of decoding. For the whole process.
    static void setDcScansAllowed(bool allowed);

private:
    QImage fail(const QString &why);

    QString path;
    QImageReader reader;
    QSize fullSize;
    QByteArray imageFormat;
    QString error;
    bool requireComplete = false;
    bool dcScansUsed = false;
};
