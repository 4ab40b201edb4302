#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRandomGenerator>
#include <QSize>

#include <sys/resource.h>

namespace TestSupport {

// The bytes of a real image file, for answers that the client must take for a photo. With `noise` the
// pixels are random, so the file is large for its size (as a real photo is) and compresses badly.
inline QByteArray imageBytes(const QSize &size = QSize(320, 180), const char *format = "JPG", bool noise = false)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 60));
    if (noise) {
        QRandomGenerator random(7);
        for (int y = 0; y < size.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < size.width(); ++x)
                line[x] = 0xff000000u | (random.generate() & 0xffffffu);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 95);
    return bytes;
}

// The most memory this process has held at once, in MiB.
inline qint64 peakMemoryMiB()
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
#ifdef Q_OS_MACOS
    return qint64(usage.ru_maxrss) / (1024 * 1024);
#else
    return qint64(usage.ru_maxrss) / 1024;
#endif
}

} // namespace TestSupport
