#pragma once

#include "core/singleton.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class CalendarWidget;
class QFile;
class QTimer;
class QTimerEvent;

// How one photo becomes the picture of a screen: read, scaled to cover the screen, with the calendar
// drawn on when there is one. Kept apart from the engine's timers and files so that it can be
// checked and timed for any screen size.
class WallpaperImage
{
public:
    struct Result
    {
        QImage picture; // the picture for the screen; null when the photo could not be read or `original` holds it
        QByteArray original; // the photo's own bytes when they already are the picture: see prepare
        QString error; // why the photo was refused, for the log

        bool isNull() const { return picture.isNull() && original.isEmpty(); }
    };

    // `screen` is the size of the screen the desktop fills with the picture, `free` the part of it the
    // desktop's panels leave uncovered, in the screen's own coordinates (the whole screen when null).
    // The picture covers the screen (see scaleToScreen) and the desktop shows its middle, cut to the
    // screen's size. `calendar`, when not null, is painted at its own size, pixel for pixel, where
    // `position` puts it in the uncovered part of what the desktop shows (see calendarPosition); only
    // a calendar that would not fit there whole is made smaller. A JPEG that needs neither scaling nor
    // a calendar, and that asks to be shown unturned, is not decoded: its own bytes are the picture.
    static Result prepare(const QString &path, const QSize &screen, const QPixmap *calendar = nullptr, int position = 0,
        const QRect &free = QRect());

    // `image`, a photo of `photo` pixels read at any size (its own size when `photo` is empty), scaled
    // smoothly to the size the photo has on a screen of `screen`: keeping its shape, it covers the screen
    // with one side equal to the screen's and the other as long or longer. Smaller photos are enlarged.
    static QImage scaleToScreen(const QImage &image, const QSize &screen, const QSize &photo = QSize());

    // Top-left corner of a calendar in `area`: 32 pixels in from its left or right edge, 32 down from
    // its top or flush with its bottom. Positions: 0 top left, 1 top right, 2 bottom left, 3 bottom
    // right; any other value counts as 0.
    static QPoint calendarPosition(const QRect &area, const QSize &calendar, int position);

    // Writes `image` as a JPEG of quality 100 in one step: the file either appears whole or not at all.
    static bool saveJpeg(const QImage &image, const QString &path);
    // Writes a prepared picture in one step: the photo's own bytes when they are the picture, otherwise
    // as saveJpeg does.
    static bool save(const Result &result, const QString &path);
};

// Makes photos the desktop picture: a random photo of the active playlists on a timer, or a given one
// on request, with the month calendar drawn on when the user turned it on. Lives on the GUI thread for
// the whole run.
class WallpaperManager : public QObject
{
    Q_OBJECT
public:
    static WallpaperManager *getInstance();

    void SetWallpaperFromFile(QString path);

    void SetEnlargeToFit(bool enlarge);
    // True while the wallpaper-change timer runs.
    bool Started() const;
    // `image` scaled to cover the primary screen, as every wallpaper is.
    QImage scaleImage(QImage image);
    // Writes `image`, first scaled as scaleImage does when `scale` is set, as the BMP file
    // "PanorellWallpaper.bmp" in the temporary folder, replacing the one there; returns its path, or an
    // empty string when it could not be written (and then leaves no such file).
    QString convertToBmpFile(QImage image, bool scale);

public slots:
    void start();
    void stop();
    void updateCalendar();
    void showNextWallpaper();
    void showCurrentWallpaper_Slot();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    friend class Singleton<WallpaperManager>;
    WallpaperManager();
    ~WallpaperManager() override;

    QString setOsWallpaper(const QString &path);
    QString addCalendar(const QString &path, const QImage &composite);
    bool setMacWallpaper(QFile &file);
    void SetTempImage(const QString &path);

    QString tempImage;
    int timerId = 0;
    bool enlargeToFit = true;
    CalendarWidget *calendarWidget = nullptr;
    QTimer *calendarTimer = nullptr;
};
