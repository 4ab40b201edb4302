#include "app/wallpapermanager.h"

#include "app/calendarwidget.h"
#include "components/catalog/imagestore.h"
#include "core/backgroundimage.h"
#include "core/boundedimagereader.h"
#include "core/desktoppicture.h"
#include "core/safefile.h"
#include "core/settings.h"
#include "core/settingskeys.h"

#include <QBuffer>
#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QTimerEvent>
#include <QUuid>
#include <QtConcurrent>

#include <limits>
#include <utility>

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

// `image` encoded in `format`; empty when it could not be.
QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        return QByteArray();
    return bytes;
}

bool writeWhole(const QString &path, const QByteArray &bytes)
{
    return !bytes.isEmpty() && SafeFile::write(path, bytes).ok;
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

const QString kBmpName = QStringLiteral("PanorellWallpaper.bmp");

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

QByteArray WallpaperImage::encode(const Result &result)
{
    return result.original.isEmpty() ? encoded(result.picture, "jpeg", kJpegQuality) : result.original;
}

bool WallpaperImage::saveJpeg(const QImage &image, const QString &path)
{
    return writeWhole(path, encoded(image, "jpeg", kJpegQuality));
}

bool WallpaperImage::save(const Result &result, const QString &path)
{
    return writeWhole(path, encode(result));
}

WallpaperManager *WallpaperManager::getInstance()
{
    return Singleton<WallpaperManager>::instance();
}

WallpaperManager::WallpaperManager()
    : currentPicture(Settings::get(Keys::kDesktopPicture))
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

bool WallpaperManager::Preparing() const
{
    return preparing;
}

QString WallpaperManager::pictureFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1String("/Wallpaper");
}

QString WallpaperManager::ensurePictureFolder()
{
    const QString folder = pictureFolder();
    // The folder is this program's alone: a link in its place (another account's, or left by a user) is
    // taken away as a link, and a real folder made instead.
    if (QFileInfo(folder).isSymLink() && !QFile::remove(folder))
        qDebug() << "WallpaperManager: cannot remove the link at" << folder;
    return SafeFile::ensurePrivateFolder(folder) ? folder : QString();
}

QImage WallpaperManager::scaleImage(QImage image)
{
    return WallpaperImage::scaleToScreen(image, screenSize());
}

QString WallpaperManager::convertToBmpFile(QImage image, bool scale)
{
    const QString folder = ensurePictureFolder();
    if (folder.isEmpty())
        return QString();
    const QString file = folder + QLatin1Char('/') + kBmpName;
    if (!writeWhole(file, encoded(scale ? scaleImage(image) : image, "bmp"))) {
        // The picture of an earlier call must not pass for this one.
        QFile::remove(file);
        return QString();
    }
    return file;
}

void WallpaperManager::start()
{
    if (timerId != 0)
        return;
    const int seconds = Settings::get(Keys::kChangePicture);
    if (seconds >= 1) {
        timerId = startTimer(
            qint64(seconds) * 1000 > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : seconds * 1000,
            Qt::CoarseTimer);
        showNextWallpaper();
    }
    // The desktop still points at the picture it was given in an earlier run; when that is gone (an
    // earlier version kept it in the temporary folder, which a reboot empties) the desktop is blank until
    // the next change, which with "Never" does not come.
    if (!preparing && !desktopPictureInPlace())
        showCurrentWallpaper_Slot();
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
    // One photo is read at a time; of the requests made meanwhile only the last one still matters.
    if (preparing) {
        waiting = path;
        return;
    }
    prepareInBackground(path);
}

void WallpaperManager::prepareInBackground(const QString &path)
{
    preparing = true;
    // What the GUI thread alone may read is taken here; the photo is read and encoded on the image
    // threads, so that no photo, however slow to decode, holds the window.
    const bool withCalendar = Settings::get(Keys::kEnable);
    const QPixmap calendar = withCalendar ? calendarWidget->grabPixmap() : QPixmap();
    const QSize screen = screenSize();
    const QRect free = freeArea();
    const int position = Settings::get(Keys::kPosition);
    auto *watcher = new QFutureWatcher<Prepared>(this);
    connect(watcher, &QFutureWatcher<Prepared>::finished, this, [this, watcher, path, withCalendar] {
        const Prepared prepared = watcher->result();
        watcher->deleteLater();
        pictureReady(path, withCalendar, prepared);
    });
    watcher->setFuture(QtConcurrent::run(BackgroundImage::pool(), [=] {
        const WallpaperImage::Result result
            = WallpaperImage::prepare(path, screen, withCalendar ? &calendar : nullptr, position, free);
        Prepared prepared;
        if (result.isNull()) {
            prepared.error = result.error;
            return prepared;
        }
        prepared.bytes = WallpaperImage::encode(result);
        if (prepared.bytes.isEmpty())
            prepared.error = QStringLiteral("the picture could not be encoded");
        return prepared;
    }));
}

void WallpaperManager::pictureReady(const QString &path, bool withCalendar, const Prepared &prepared)
{
    preparing = false;
    if (prepared.bytes.isEmpty()) {
        qDebug() << "WallpaperManager::setOsWallpaper(), photo" << path << "not read:" << prepared.error;
        qDebug() << "WallpaperManager::setOsWallpaper(), ERROR, image null";
    } else {
        setOsWallpaper(path, withCalendar, prepared.bytes);
    }
    if (!waiting.isEmpty())
        prepareInBackground(std::exchange(waiting, QString()));
}

bool WallpaperManager::desktopPictureInPlace() const
{
    const QFileInfo picture(Settings::get(Keys::kDesktopPicture));
    return picture.isFile() && picture.size() > 0;
}

void WallpaperManager::setOsWallpaper(const QString &path, bool withCalendar, const QByteArray &picture)
{
    const QString folder = ensurePictureFolder();
    if (folder.isEmpty()) {
        qDebug() << "WallpaperManager::setOsWallpaper(), no private folder for the picture at" << pictureFolder();
        return;
    }
    const QString composite = withCalendar ? addCalendar(folder, path, picture) : QString();

    // A new name each time: a desktop told the name it already shows keeps showing what it read before.
    const QString file
        = folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1String(".jpg");
    qDebug() << "WallpaperManager::setOsWallpaper(), file:" << file;
    if (!writeWhole(file, picture)) {
        // Pointing the desktop at a file that is not whole would take the current picture away.
        qDebug() << "Failed to save resized wallpaper to" << file;
        return;
    }
    if (!DesktopPicture::set(file).succeeded()) {
        // The desktop still shows the previous file, which must stay; this one is of no use.
        QFile::remove(file);
        return;
    }
    Settings::set(Keys::kDesktopPicture, file);
    previousPicture = currentPicture;
    currentPicture = file;
    keepOnly(folder, {currentPicture, previousPicture, composite, folder + QLatin1Char('/') + kBmpName});
}

QString WallpaperManager::addCalendar(const QString &folder, const QString &path, const QByteArray &composite)
{
    const QString file = folder + QLatin1String("/cal") + QFileInfo(path).fileName().right(kCompositeNameLength);
    if (!writeWhole(file, composite))
        qDebug() << "WallpaperManager::addCalendar(), failed to save" << file;
    return file;
}

void WallpaperManager::keepOnly(const QString &folder, const QStringList &kept)
{
    // A desktop that fades from one picture to the next still reads the one before the current.
    const QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (kept.contains(entry.absoluteFilePath()) || (entry.isDir() && !entry.isSymLink()))
            continue;
        // A link is removed as a link.
        if (!QFile::remove(entry.absoluteFilePath()))
            qDebug() << "WallpaperManager: cannot remove" << entry.absoluteFilePath();
    }
}
