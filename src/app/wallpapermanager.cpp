#include "wallpapermanager.h"

#include "boundedimagereader.h"
#include "calendarwidget.h"
#include "desktoppicture.h"
#include "imagestore.h"
#include "settings.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QSaveFile>
#include <QScreen>
#include <QTimer>
#include <QTimerEvent>
#include <QUuid>

WallpaperManager *WallpaperManager::instance = nullptr;

namespace {

constexpr int kMargin = 32;
constexpr int kJpegQuality = 100;
constexpr int kFirstCalendarUpdateMs = 3000;
constexpr int kCalendarUpdateMs = 3600000;
constexpr int kCompositeNameLength = 20;

// A JPEG cut short still decodes, its missing part painted grey; such a photo is refused instead. The
// file is complete when an end-of-image marker follows its first scan: inside the scan data a 0xFF
// byte is always followed by 0x00 or a restart marker, so the first 0xFF 0xD9 after the scan header
// ends the picture (data a camera appends after it does no harm).
bool jpegIsComplete(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 4 || file.size() > std::numeric_limits<int>::max())
        return false;
    const qint64 size = file.size();
    const uchar *data = file.map(0, size);
    QByteArray copy;
    if (!data) {
        copy = file.readAll();
        data = reinterpret_cast<const uchar *>(copy.constData());
    }
    if (data[0] != 0xFF || data[1] != 0xD8)
        return false;
    qint64 at = 2;
    qint64 scanStart = -1;
    while (at + 4 <= size) {
        if (data[at] != 0xFF)
            return false;
        const uchar marker = data[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const qint64 length = (qint64(data[at + 2]) << 8) | data[at + 3];
        if (marker == 0xDA) {
            scanStart = at + 2 + length;
            break;
        }
        at += 2 + length;
    }
    if (scanStart < 0 || scanStart > size)
        return false;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    return bytes.lastIndexOf("\xFF\xD9") >= scanStart;
}

bool paintable(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
        || format == QImage::Format_ARGB32_Premultiplied;
}

QString tempFilePath(const QString &name)
{
    return QDir::toNativeSeparators(QDir::tempPath() + QLatin1Char('/') + name);
}

QSize screenSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize();
}

} // namespace

QPoint WallpaperImage::calendarPosition(const QSize &photo, const QSize &calendar, int position)
{
    QPoint corner(kMargin, kMargin);
    if (position == 1 || position == 3)
        corner.setX(photo.width() - kMargin - calendar.width());
    if (position == 2 || position == 3)
        corner.setY(photo.height() - calendar.height());
    return corner;
}

WallpaperImage::Result WallpaperImage::prepare(
    const QString &path, const QSize &screen, const QPixmap *calendar, int position)
{
    Result result;
    BoundedImageReader reader(path);
    const QSize full = reader.size();
    const QByteArray format = reader.format();
    if (format == "jpeg" && !jpegIsComplete(path)) {
        result.error = QStringLiteral("the JPEG data ends early");
        return result;
    }

    // A photo at least twice the size it will have on the screen is read at a half, a quarter or an
    // eighth of its size without losing anything the screen shows; a JPEG decoder does that while it
    // reads, so the full photo is never held in memory. Other formats are read whole.
    const QSize target
        = screen.isEmpty() || !full.isValid() ? full : full.scaled(screen, Qt::KeepAspectRatioByExpanding);
    QImage image = reader.read(target);
    if (image.isNull()) {
        result.error = reader.errorString();
        return result;
    }

    if (calendar) {
        if (!paintable(image.format()))
            image = image.convertToFormat(
                image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        // Placed by the photo's own size; on a photo read smaller, scaled with it.
        const QSize calendarSize = calendar->size();
        const QPoint corner = calendarPosition(full, calendarSize, position);
        const qreal fx = qreal(image.width()) / full.width();
        const qreal fy = qreal(image.height()) / full.height();
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(
            QRectF(corner.x() * fx, corner.y() * fy, calendarSize.width() * fx, calendarSize.height() * fy), *calendar,
            QRectF(QPointF(0, 0), QSizeF(calendarSize)));
        painter.end();
        result.composite = image;
    }

    result.picture
        = image.size() == target ? image : image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return result;
}

bool WallpaperImage::saveJpeg(const QImage &image, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(kJpegQuality);
    if (!writer.write(image)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

WallpaperManager *WallpaperManager::getInstance()
{
    static QMutex mutex;
    QMutexLocker locker(&mutex);
    if (!instance)
        instance = new WallpaperManager;
    return instance;
}

WallpaperManager::WallpaperManager()
{
    calendarWidget = new CalendarWidget(nullptr);
    calendarWidget->move(-10000, -10000);
    connect(calendarWidget, SIGNAL(loadFinished_Signal()), this, SLOT(showCurrentWallpaper_Slot()));
    QTimer::singleShot(kFirstCalendarUpdateMs, this, SLOT(updateCalendar()));
    calendarTimer = new QTimer(this);
    connect(calendarTimer, SIGNAL(timeout()), this, SLOT(updateCalendar()));
    calendarTimer->start(kCalendarUpdateMs);
}

WallpaperManager::~WallpaperManager()
{
    if (timerId)
        killTimer(timerId);
}

void WallpaperManager::start()
{
    const int seconds = Settings::getInt(QStringLiteral("kChangePicture"), 86400);
    if (seconds < 1 || timerId != 0)
        return;
    timerId = startTimer(
        qint64(seconds) * 1000 > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : seconds * 1000,
        Qt::CoarseTimer);
    showNextWallpaper();
}

void WallpaperManager::stop()
{
    if (timerId == 0)
        return;
    killTimer(timerId);
    timerId = 0;
}

void WallpaperManager::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != timerId) {
        QObject::timerEvent(event);
        return;
    }
    showNextWallpaper();
}

void WallpaperManager::showNextWallpaper()
{
    const QString next = ImageStore::getInstance()->nextFile();
    if (!next.isEmpty())
        SetWallpaperFromFile(next);
}

void WallpaperManager::showCurrentWallpaper_Slot()
{
    const QString current = Settings::getString(QStringLiteral("kCurrentWallpaper"), QString());
    if (!current.isEmpty())
        SetWallpaperFromFile(current);
}

void WallpaperManager::updateCalendar()
{
    if (!Settings::getBoolean(QStringLiteral("kEnable"), false))
        return;
    qDebug() << "updating calendar";
    calendarWidget->updatePixmap();
}

void WallpaperManager::SetWallpaperFromFile(QString path)
{
    Settings::set(QStringLiteral("kCurrentWallpaper"), path);
    const QString wallpaper = setOsWallpaper(path);
    if (!wallpaper.isNull())
        SetTempImage(wallpaper);
}

QString WallpaperManager::setOsWallpaper(const QString &path)
{
    const bool withCalendar = Settings::getBoolean(QStringLiteral("kEnable"), false);
    QPixmap calendar;
    if (withCalendar)
        calendar = calendarWidget->grabPixmap();
    const WallpaperImage::Result prepared = WallpaperImage::prepare(
        path, screenSize(), withCalendar ? &calendar : nullptr, Settings::getInt(QStringLiteral("kPosition"), 0));
    if (prepared.picture.isNull()) {
        qDebug() << "WallpaperManager::setOsWallpaper(), photo" << path << "not read:" << prepared.error;
        qDebug() << "WallpaperManager::setOsWallpaper(), ERROR, image null";
        return QString();
    }
    if (withCalendar)
        addCalendar(path, prepared.composite);

    const QString file = tempFilePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1String(".jpg"));
    qDebug() << "WallpaperManager::setOsWallpaper(), file:" << file;
    if (!WallpaperImage::saveJpeg(prepared.picture, file)) {
        // Pointing the desktop at a file that is not there would take the current picture away.
        qDebug() << "Failed to save resized wallpaper to" << file;
        return QString();
    }
    QFile picture(file);
    if (!setMacWallpaper(picture)) {
        // The desktop still shows the previous file, which must stay; this one is of no use.
        QFile::remove(file);
        return QString();
    }
    return file;
}

QString WallpaperManager::addCalendar(const QString &path, const QImage &composite)
{
    const QString file = tempFilePath(QLatin1String("cal") + QFileInfo(path).fileName().right(kCompositeNameLength));
    if (!WallpaperImage::saveJpeg(composite, file))
        qDebug() << "WallpaperManager::addCalendar(), failed to save" << file;
    return file;
}

bool WallpaperManager::setMacWallpaper(QFile &file)
{
    return DesktopPicture::set(file.fileName()).succeeded();
}

void WallpaperManager::SetTempImage(const QString &path)
{
    if (path == tempImage || !QFile::exists(path))
        return;
    if (!tempImage.isEmpty() && QFile::exists(tempImage))
        QFile::remove(tempImage);
    tempImage = path;
}
