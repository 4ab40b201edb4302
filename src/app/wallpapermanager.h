#pragma once

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QString>

class CalendarWidget;
class QFile;
class QTimer;
class QTimerEvent;

// How one photo becomes the picture of a screen: read, with the calendar drawn on when there is one,
// and scaled to cover the screen. Kept apart from the engine's timers and files so that it can be
// checked and timed for any screen size.
class WallpaperImage
{
public:
    struct Result
    {
        QImage picture; // the picture for the screen; null when the photo could not be read
        QImage composite; // the photo with the calendar, at the size it was decoded; null without one
        QString error; // why the photo was refused, for the log
    };

    // `calendar`, when not null, is painted where `position` puts it on the photo at its own size (see
    // calendarPosition); a photo decoded smaller gets the calendar scaled by the same factor, so the
    // picture on the screen is the same either way.
    static Result prepare(
        const QString &path, const QSize &screen, const QPixmap *calendar = nullptr, int position = 0);

    // Top-left corner of the calendar on a photo: 32 pixels in from the left or right edge, 32 down
    // from the top or flush with the bottom. Positions: 0 top left, 1 top right, 2 bottom left,
    // 3 bottom right; any other value counts as 0.
    static QPoint calendarPosition(const QSize &photo, const QSize &calendar, int position);

    // Writes `image` as a JPEG of quality 100 in one step: the file either appears whole or not at all.
    static bool saveJpeg(const QImage &image, const QString &path);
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

public slots:
    void start();
    void stop();
    void updateCalendar();
    void showNextWallpaper();
    void showCurrentWallpaper_Slot();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    WallpaperManager();
    ~WallpaperManager() override;

    QString setOsWallpaper(const QString &path);
    QString addCalendar(const QString &path, const QImage &composite);
    bool setMacWallpaper(QFile &file);
    void SetTempImage(const QString &path);

    static WallpaperManager *instance;

    QString tempImage;
    int timerId = 0;
    CalendarWidget *calendarWidget = nullptr;
    QTimer *calendarTimer = nullptr;
};
