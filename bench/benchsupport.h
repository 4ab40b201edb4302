#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QObject>
#include <QRandomGenerator>
#include <QSize>
#include <QString>
#include <QTimer>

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

// A field of /proc/self/status in kilobytes, or -1.
inline long statusKilobytes(const QByteArray &field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Starts a new peak of the resident memory at the current size (Linux 4.0 and later); false when the
// system does not allow it.
inline bool resetPeak()
{
    QFile clear("/proc/self/clear_refs");
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// The longest time between two turns of the event loop, from a timer that asks for every turn.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        timer.setInterval(1);
        connect(&timer, &QTimer::timeout, this, [this] {
            const qint64 now = clock.nsecsElapsed();
            longest = qMax(longest, now - last);
            last = now;
        });
    }
    void start()
    {
        longest = 0;
        clock.start();
        last = 0;
        timer.start();
    }
    double stop()
    {
        timer.stop();
        return longest / 1e6;
    }

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
};
