#pragma once

#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QSize>
#include <QString>

// Gradients with fine noise, so the JPEG carries detail the way a photo does.
inline QImage makeBenchPhoto(const QSize &size, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int noise = int(random.bounded(32u));
            line[x] = qRgb((x * 255 / size.width() + noise) & 255, (y * 255 / size.height() + noise) & 255,
                ((x + y) / 16 + noise) & 255);
        }
    }
    return image;
}

// Points the program's folders into `home`, before the application object exists: the playlists and
// thumbnails of a run go to a temporary documents folder.
inline void useBenchHome(const QString &home)
{
    qputenv("HOME", QFile::encodeName(home));
    qunsetenv("XDG_DOCUMENTS_DIR");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + "/data"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + "/cache"));
}
