#pragma once

#include "core/jpegscans.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>

// The one way the program reads a picture file. Only JPEG and PNG are read, told by their first bytes
// whatever the file's name; a JPEG's markers are walked (JpegScans) before libjpeg sees a byte of it.
// The header's size is read first and a picture over the bounds is refused with a log line before a
// byte of it is decoded, whatever the file claims; a JPEG is decoded no larger than the size it is
// shown at, libjpeg reducing it by a half, a quarter or an eighth while it reads. For an eighth or
// less, a progressive JPEG is decoded from its DC scans alone. Pictures come the way up their Exif
// orientation asks for. The file is opened once, so every read is of the same file.
class BoundedImageReader
{
public:
    // Pictures beyond these are refused rather than decoded: the first bounds the work of a decode, the
    // second the memory the decoded picture takes (four bytes a pixel). The same memory bounds what
    // libjpeg keeps of a progressive or multi-scan JPEG: every coefficient of the photo, two bytes each
    // per component, whatever the size it is decoded at.
    static constexpr qint64 kMaxPhotoPixels = qint64(1) << 28;
    static constexpr qint64 kMaxDecodedPixels = qint64(1) << 26;
    static constexpr qint64 kMaxDecodedBytes = kMaxDecodedPixels * 4;

    // A reader that will be asked for an eighth of the photo or less (a thumbnail) notes the parts of
    // the cut stream in the walk it makes anyway; any other walks again only when such a read comes.
    explicit BoundedImageReader(const QString &path, bool forSmallPicture = false);

    // From the header, the way up the picture is shown; invalid when the file is not a JPEG or PNG
    // picture, or was refused before its header was read.
    QSize size() const { return fullSize; }
    QByteArray format() const { return imageFormat; }
    // How the picture asks to be turned (Exif orientation); read() applies it.
    QImageIOHandler::Transformations transformation() const { return turn; }
    // A text the picture carries under `key` (a JPEG comment "key: value"); empty when refused.
    QString text(const QString &key);
    // For a JPEG whose frame and scans are whole up to its end-of-image marker: its bytes up to that
    // marker, read from the file the header came from. Empty otherwise.
    bool isCompleteJpeg() const { return imageFormat == "jpeg" && scans.complete; }
    QByteArray completeJpegBytes();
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
    QImage readDcScans(const QSize &decoded);

    QString path;
    QFile file;
    QImageReader reader;
    JpegScans::Result scans;
    QString refusal; // why the file was refused before its header was read
    QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone;
    QSize storedSize; // the size as stored, before the turn
    QSize fullSize;
    QByteArray imageFormat;
    QString error;
    bool requireComplete = false;
    bool dcScansUsed = false;
};
