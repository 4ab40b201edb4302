#include "app/wallpapermanager.h"

#include "app/calendarwidget.h"
#include "components/catalog/imagestore.h"
#include "core/boundedimagereader.h"
#include "core/desktoppicture.h"
#include "core/settings.h"
#include "core/settingskeys.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QScreen>
#include <QTimer>
#include <QTimerEvent>
#include <QUuid>

#include <limits>

namespace {

constexpr int kMargin = 32;
constexpr int kJpegQuality = 100;
constexpr int kFirstCalendarUpdateMs = 3000;
constexpr int kCalendarUpdateMs = 3600000;
constexpr int kCompositeNameLength = 20;

// The size a photo of `photo` pixels has on a screen of `screen`; a photo for no screen keeps its own.
QSize coverSize(const QSize &photo, const QSize &screen)
{
    return screen.isEmpty() ? photo : photo.scaled(screen, Qt::KeepAspectRatioByExpanding);
}

template<typename Write>
bool writeAtomically(const QString &path, Write write)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!write(file)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Paints the calendar onto `picture`, made for a screen of `screen` with `free` left by its panels.
void paintCalendar(QImage &picture, const QSize &screen, const QRect &free, const QPixmap &calendar, int position)
{
    const QSize shown = screen.isEmpty() ? picture.size() : screen;
    const QRect whole(QPoint(0, 0), shown);
    // The desktop cuts the middle out of a picture that is longer than the screen.
    const QPoint visible((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2);
    const QRect area = (free.isNull() ? whole : free & whole).translated(visible);
    const QSize room(area.width() - 2 * kMargin, area.height() - kMargin);
    QSize size = calendar.size();
    if (size.width() > room.width() || size.height() > room.height())
        size = size.scaled(room.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio);
    const QPoint corner = WallpaperImage::calendarPosition(area, size, position);
    QPainter painter(&picture);
    if (size == calendar.size()) {
        painter.drawPixmap(corner, calendar);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRect(corner, size), calendar);
    }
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

// The desktop fills the whole screen with its picture and lays its panels over it.
QSize screenSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
}

// The part of the primary screen that the desktop's panels leave uncovered, in the screen's coordinates.
QRect freeArea()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QRect();
    const QRect geometry = screen->geometry();
    return screen->availableGeometry().translated(-geometry.topLeft()) & QRect(QPoint(0, 0), geometry.size());
}

} // namespace

QPoint WallpaperImage::calendarPosition(const QRect &area, const QSize &calendar, int position)
{
    QPoint corner(area.left() + kMargin, area.top() + kMargin);
    if (position == 1 || position == 3)
        corner.setX(area.left() + area.width() - kMargin - calendar.width());
    if (position == 2 || position == 3)
        corner.setY(area.top() + area.height() - calendar.height());
    return corner;
}

QImage WallpaperImage::scaleToScreen(const QImage &image, const QSize &screen, const QSize &photo)
{
    if (image.isNull())
        return image;
    const QSize target = coverSize(photo.isEmpty() ? image.size() : photo, screen);
    // A photo read reduced may differ from its own shape by the rounding of the reduction.
    return image.size() == target ? image : image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

WallpaperImage::Result WallpaperImage::prepare(
    const QString &path, const QSize &screen, const QPixmap *calendar, int position, const QRect &free)
{
    Result result;
    BoundedImageReader reader(path);
    const QSize full = reader.size();
    if (!reader.checkHeader()) {
        result.error = reader.errorString();
        return result;
    }
    const QSize target = coverSize(full, screen);
    if (reader.format() == "jpeg") {
        // A JPEG cut short still decodes, its missing part painted grey; such a photo is refused instead.
        if (!reader.isCompleteJpeg()) {
            result.error = QStringLiteral("the JPEG data ends early");
            return result;
        }
        // Nothing to change: the desktop gets the photo as it is, spared a decode and an encode. A photo
        // that asks to be turned (Exif orientation) is not: not every desktop turns it.
        if (!calendar && target == full && reader.transformation() == QImageIOHandler::TransformationNone) {
            result.original = reader.completeJpegBytes();
            if (!result.original.isEmpty())
                return result;
        }
    }

    // A photo at least twice the size it will have on the screen is read at a half, a quarter or an
    // eighth of its size without losing anything the screen shows; a JPEG decoder does that while it
    // reads, so the full photo is never held in memory. Other formats are read whole. A photo over the
    // bounds is refused before it is decoded.
    QImage image = reader.read(target);
    if (image.isNull()) {
        result.error = reader.errorString();
        return result;
    }

    QImage picture = scaleToScreen(image, screen, full);
    // Painting on a picture that still shared its pixels with the photo would copy them first.
    image = QImage();
    if (calendar) {
        if (!paintable(picture.format()))
            picture = picture.convertToFormat(
                picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        // On the picture as the screen shows it, so the calendar keeps its own pixels and stays in sight.
        paintCalendar(picture, screen, free, *calendar, position);
    }
    result.picture = picture;
    return result;
}

bool WallpaperImage::saveJpeg(const QImage &image, const QString &path)
{
    return writeAtomically(path, [&](QSaveFile &file) {
        QImageWriter writer(&file, "jpeg");
        writer.setQuality(kJpegQuality);
        return writer.write(image);
    });
}

bool WallpaperImage::save(const Result &result, const QString &path)
{
    if (result.original.isEmpty())
        return saveJpeg(result.picture, path);
    return writeAtomically(
        path, [&](QSaveFile &file) { return file.write(result.original) == qint64(result.original.size()); });
}

WallpaperManager *WallpaperManager::getInstance()
{
    return Singleton<WallpaperManager>::instance();
}

WallpaperManager::WallpaperManager()
{
    calendarWidget = new CalendarWidget(nullptr);
    calendarWidget->move(-10000, -10000);
    connect(calendarWidget, &CalendarWidget::loadFinished_Signal, this, &WallpaperManager::showCurrentWallpaper_Slot);
    QTimer::singleShot(kFirstCalendarUpdateMs, this, &WallpaperManager::updateCalendar);
    calendarTimer = new QTimer(this);
    connect(calendarTimer, &QTimer::timeout, this, &WallpaperManager::updateCalendar);
    calendarTimer->start(kCalendarUpdateMs);
}

WallpaperManager::~WallpaperManager()
{
    if (timerId)
        killTimer(timerId);
}

void WallpaperManager::SetEnlargeToFit(bool enlarge)
{
    enlargeToFit = enlarge;
}

bool WallpaperManager::Started() const
{
    return timerId != 0;
}

QImage WallpaperManager::scaleImage(QImage image)
{
    return WallpaperImage::scaleToScreen(image, screenSize());
}

QString WallpaperManager::convertToBmpFile(QImage image, bool scale)
{
    const QString file = tempFilePath(QStringLiteral("PanorellWallpaper.bmp"));
    const QImage picture = scale ? scaleImage(image) : image;
    if (!writeAtomically(file, [&](QSaveFile &out) { return QImageWriter(&out, "bmp").write(picture); })) {
        // The picture of an earlier call must not pass for this one.
        QFile::remove(file);
        return QString();
    }
    return file;
}

void WallpaperManager::start()
{
    const int seconds = Settings::get(Keys::kChangePicture);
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
    const QString current = Settings::get(Keys::kCurrentWallpaper);
    if (!current.isEmpty())
        SetWallpaperFromFile(current);
}

void WallpaperManager::updateCalendar()
{
    if (!Settings::get(Keys::kEnable))
        return;
    qDebug() << "updating calendar";
    calendarWidget->updatePixmap();
}

void WallpaperManager::SetWallpaperFromFile(QString path)
{
    Settings::set(Keys::kCurrentWallpaper, path);
    const QString wallpaper = setOsWallpaper(path);
    if (!wallpaper.isNull())
        SetTempImage(wallpaper);
}

QString WallpaperManager::setOsWallpaper(const QString &path)
{
    const bool withCalendar = Settings::get(Keys::kEnable);
    QPixmap calendar;
    if (withCalendar)
        calendar = calendarWidget->grabPixmap();
    const WallpaperImage::Result prepared = WallpaperImage::prepare(
        path, screenSize(), withCalendar ? &calendar : nullptr, Settings::get(Keys::kPosition), freeArea());
    if (prepared.isNull()) {
        qDebug() << "WallpaperManager::setOsWallpaper(), photo" << path << "not read:" << prepared.error;
        qDebug() << "WallpaperManager::setOsWallpaper(), ERROR, image null";
        return QString();
    }
    if (withCalendar)
        addCalendar(path, prepared.picture);

    const QString file = tempFilePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1String(".jpg"));
    qDebug() << "WallpaperManager::setOsWallpaper(), file:" << file;
    if (!WallpaperImage::save(prepared, file)) {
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
