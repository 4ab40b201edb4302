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
#include <QStringList>

class CalendarWidget;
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

    // The bytes of the picture file: the photo's own bytes when they are the picture, otherwise a JPEG of
    // quality 100; empty when it could not be encoded.
    static QByteArray encode(const Result &result);
    // Write in one step (SafeFile): the file keeps its previous content unless the new one is on disk
    // whole, and a link at `path` is replaced, never written through.
    static bool saveJpeg(const QImage &image, const QString &path);
    static bool save(const Result &result, const QString &path);
};

// Makes photos the desktop picture: a random photo of the active playlists on a timer, or a given one
// on request, with the month calendar drawn on when the user turned it on. Lives on the GUI thread for
// the whole run; photos are read and prepared on the image threads (BackgroundImage::pool).
//
// Every picture the desktop is pointed at lives in pictureFolder(), a folder of this user's alone that
// lasts from run to run; only the current picture and the one before it are kept there.
class WallpaperManager : public QObject
{
    Q_OBJECT
public:
    static WallpaperManager *getInstance();

    void SetWallpaperFromFile(QString path);

    void SetEnlargeToFit(bool enlarge);
    // True while the wallpaper-change timer runs.
    bool Started() const;
    // True while a photo is being read and prepared for the desktop.
    bool Preparing() const;
    // The private folder of the desktop's pictures, under the program's data location.
    static QString pictureFolder();
    // `image` scaled to cover the primary screen, as every wallpaper is.
    QImage scaleImage(QImage image);
    // Writes `image`, first scaled as scaleImage does when `scale` is set, as the BMP file
    // "PanorellWallpaper.bmp" in pictureFolder(), replacing the one there; returns its path, or an
    // empty string when it could not be written (and then leaves no such file).
    QString convertToBmpFile(QImage image, bool scale);

public slots:
    // Starts the change timer (unless the period is "Never") with a first change at once, and makes the
    // picture of the current photo again when the one the desktop was last given is gone.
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

    // The picture file's bytes, or why there are none.
    struct Prepared
    {
        QByteArray bytes;
        QString error;
    };

    static QString ensurePictureFolder();
    void prepareInBackground(const QString &path);
    void pictureReady(const QString &path, bool withCalendar, const Prepared &prepared);
    bool desktopPictureInPlace() const;
    void setOsWallpaper(const QString &path, bool withCalendar, const QByteArray &picture);
    QString addCalendar(const QString &folder, const QString &path, const QByteArray &composite);
    static void keepOnly(const QString &folder, const QStringList &kept);

    QString currentPicture;
    QString previousPicture;
    bool preparing = false;
    QString waiting; // the photo asked for while another was being prepared
    int timerId = 0;
    bool enlargeToFit = true;
    CalendarWidget *calendarWidget = nullptr;
    QTimer *calendarTimer = nullptr;
};
