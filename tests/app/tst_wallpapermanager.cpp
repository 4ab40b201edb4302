// The wallpaper engine with real photos: the picture that reaches the desktop tool (its size for the
// screen, its colours, the calendar where it belongs), the files of its private folder, the refusal of
// bad photos, the change timer, and the window that keeps running while a photo is read. The desktop
// tool itself is replaced by the command recorder.

#include "app/wallpapermanager.h"

#include "app/calendarwidget.h"
#include "components/catalog/imagestore.h"
#include "core/desktoppicture.h"
#include "core/filelocations.h"
#include "core/settings.h"
#include "support/commandrecorder.h"
#include "support/devservice.h"
#include "support/exifphotos.h"
#include "support/hermetichome.h"
#include "support/smalldisk.h"
#include "support/waiting.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>
#include <QWebView>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The four quadrant colours lie far apart in at least one channel, so after JPEG loss near() with
// its tolerance of 12 still tells them from each other. kCalendar marks the frame that boundsOf()
// looks for, and kPage equals the #1e90ff background of the page served in calendarCycle().
const QColor kTopLeft(200, 30, 30);
const QColor kTopRight(30, 180, 40);
const QColor kBottomLeft(30, 40, 200);
const QColor kBottomRight(230, 210, 40);
const QColor kCalendar(250, 0, 250);
const QColor kPage(0x1e, 0x90, 0xff);

// Four flat quadrants of known colours.
QImage quadrants(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    // Halves round down and the right and bottom quadrants take the remainder, so an odd size is
    // still filled completely: a width of 5 gives 2 and 3. This matters because a new QImage
    // starts with undefined pixels.
    const int w = size.width() / 2, h = size.height() / 2;
    QPainter painter(&image);
    painter.fillRect(0, 0, w, h, kTopLeft);
    painter.fillRect(w, 0, size.width() - w, h, kTopRight);
    painter.fillRect(0, h, w, size.height() - h, kBottomLeft);
    painter.fillRect(w, h, size.width() - w, size.height() - h, kBottomRight);
    return image;
}

// A photo with detail at every scale: gradients, thin lines and small shapes, so a picture that is
// shifted, stretched or blurred differs from the expected one.
QImage detailed(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(20, 60, 120));
    gradient.setColorAt(0.5, QColor(220, 180, 90));
    gradient.setColorAt(1, QColor(40, 140, 60));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::white, 3));
    // The steps 97 and 131 are not multiples of 8, so the lines fall at changing offsets within
    // the 8 x 8 blocks of a JPEG: x = 0, 97, 194 lie at offsets 0, 1, 2.
    for (int x = 0; x < size.width(); x += 97)
        painter.drawLine(x, 0, x, size.height());
    painter.setPen(QPen(Qt::black, 5));
    for (int y = 0; y < size.height(); y += 131)
        painter.drawLine(0, y, size.width(), y);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv((i * 37) % 360, 200, 230));
        // The remainders spread the 60 ellipses over the picture in a fixed pattern, so every run
        // gets the same photo. At 6000 x 4000, i = 10 lands at (130, 3790) with radii 50 and 40.
        painter.drawEllipse(QPoint((i * 613) % size.width(), (i * 379) % size.height()), 40 + i, 30 + i);
    }
    return image;
}

// The format is passed explicitly, so it does not depend on the file's extension. Returning the
// path lets a fixture be written in the middle of a data row, and a failed write aborts the whole
// run, since the checks that follow would mean nothing without the file.
QString save(const QImage &image, const QString &path, const char *format = "jpeg")
{
    if (!image.save(path, format, 92))
        qFatal("cannot write the fixture %s", qPrintable(path));
    return path;
}

// The mean absolute difference per colour channel, from 0 for equal pictures to 255. Both images
// must have the same size: the rows and columns of the first also index the second, so callers
// compare the sizes beforehand.
double meanDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    // A 32-bit sum could overflow: 2560 x 1706 pixels with up to 765 each come to about 3.3
    // billion.
    qint64 sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const QRgb *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += qAbs(qRed(p[col]) - qRed(q[col])) + qAbs(qGreen(p[col]) - qGreen(q[col]))
                + qAbs(qBlue(p[col]) - qBlue(q[col]));
    }
    return double(sum) / (3.0 * x.width() * x.height());
}

// Compares channel by channel, the limit included: with the default tolerance a red of 212 passes
// for 200 and 213 does not. The slack takes up the rounding of JPEG compression and scaling.
bool near(const QColor &actual, const QColor &expected, int tolerance = 12)
{
    return qAbs(actual.red() - expected.red()) <= tolerance && qAbs(actual.green() - expected.green()) <= tolerance
        && qAbs(actual.blue() - expected.blue()) <= tolerance;
}

QString describe(const QColor &color)
{
    return QString("(%1, %2, %3)").arg(color.red()).arg(color.green()).arg(color.blue());
}

// A macro and not a function, so a failure is reported at the line that uses it. QVERIFY2 returns
// from the enclosing function, which therefore has to return void. The arguments are evaluated
// several times and must have no side effects.
#define VERIFY_COLOR(image, point, expected)                                                                           \
    QVERIFY2(near((image).pixelColor(point), expected),                                                                \
        qPrintable(QString("at (%1, %2): %3, expected %4")                                                             \
                       .arg((point).x())                                                                               \
                       .arg((point).y())                                                                               \
                       .arg(describe((image).pixelColor(point)), describe(expected))))

// The file name the desktop tool was given by the last recorded command.
QString lastPicture(const CommandRecorder &recorder)
{
    // Relies on the picture's path being the last argument of the command. With nothing recorded
    // the result is an empty string, which the following file checks then fail on.
    const QVector<Command> commands = recorder.commands();
    return commands.isEmpty() ? QString() : commands.constLast().arguments.constLast();
}

// Checks the picture's quadrants against the four fixture colours.
void verifyQuadrants(const QImage &image)
{
    // The samples are the centres of the quadrants, far from the borders where scaling and
    // compression mix colours: (400, 300) and so on at 1600 x 1200. A failed check leaves only
    // this helper; the calling test goes on but is already marked as failed.
    const int w = image.width(), h = image.height();
    VERIFY_COLOR(image, QPoint(w / 4, h / 4), kTopLeft);
    VERIFY_COLOR(image, QPoint(3 * w / 4, h / 4), kTopRight);
    VERIFY_COLOR(image, QPoint(w / 4, 3 * h / 4), kBottomLeft);
    VERIFY_COLOR(image, QPoint(3 * w / 4, 3 * h / 4), kBottomRight);
}

// Copies the first `bytes` bytes of `from` to `to`.
QString truncated(const QString &from, const QString &to, qint64 bytes)
{
    QFile in(from), out(to);
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    out.write(in.read(bytes));
    return to;
}

// A small JPEG whose frame header claims `size`: the decoder would have to produce that many pixels.
QString claimingSize(const QString &from, const QString &to, const QSize &size)
{
    QFile in(from);
    in.open(QIODevice::ReadOnly);
    QByteArray data = in.readAll();
    // In a baseline JPEG the marker is followed by two length bytes and one precision byte, so the
    // height starts at offset 5 and the width at offset 7, both with the high byte first. 20000 is
    // 0x4E20 and is written as 0x4E, 0x20. The compressed data stays that of the small photo.
    const int frame = data.indexOf("\xFF\xC0");
    if (frame < 0)
        qFatal("no frame header in %s", qPrintable(from));
    data[frame + 5] = char(size.height() >> 8);
    data[frame + 6] = char(size.height() & 0xFF);
    data[frame + 7] = char(size.width() >> 8);
    data[frame + 8] = char(size.width() & 0xFF);
    QFile out(to);
    out.open(QIODevice::WriteOnly);
    out.write(data);
    return to;
}

// Aborts the run if the file cannot be opened, so an empty result does mean an empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// A short write counts as a failure too. The file is closed when the local QFile goes out of
// scope, so the returned path can be read at once.
QString writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        qFatal("cannot write the fixture %s", qPrintable(path));
    return path;
}

// Where the `n`th (from 0) marker `code` of a JPEG written by Qt starts.
int markerAt(const QByteArray &jpeg, char code, int n = 0)
{
    // Starting at -1 makes the first search begin at 0, and each further one begins just after the
    // last hit, so n = 2 takes three searches. Inside compressed data a 0xFF byte is followed by a
    // zero byte or a restart marker, so picture data is not mistaken for a scan or frame marker.
    int at = -1;
    for (int i = 0; i <= n; ++i) {
        at = jpeg.indexOf(QByteArray("\xFF") + code, at + 1);
        if (at < 0)
            qFatal("no marker %02x number %d", uchar(code), n);
    }
    return at;
}

QByteArray progressiveJpeg(const QImage &image)
{
    const QByteArray data = ExifPhotos::jpegOf(image, true, 92);
    if (data.isEmpty())
        qFatal("cannot write a progressive JPEG");
    return data;
}

// A JPEG that asks to be shown turned a quarter to the right: an Exif segment with the orientation 6.
QByteArray turnedJpeg(const QByteArray &jpeg)
{
    return ExifPhotos::withOrientation(jpeg, 6);
}

// A calendar with a 6 pixel frame of kCalendar round a checkerboard of single black and white pixels,
// which any scaling blurs to grey.
QPixmap checkedCalendar(const QSize &size)
{
    // The flat frame survives JPEG compression well enough for boundsOf() to find the calendar's
    // edges. Inside it, horizontal neighbours are always one black and one white pixel, and
    // calendarIsWholeAndSharp() measures that contrast.
    QImage image(size, QImage::Format_RGB32);
    image.fill(kCalendar);
    for (int y = 6; y < size.height() - 6; ++y)
        for (int x = 6; x < size.width() - 6; ++x)
            image.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return QPixmap::fromImage(image);
}

// The bounding box of the pixels of `image` that show `color`.
QRect boundsOf(const QImage &picture, const QColor &color)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    // The start values lie outside the image on the far side, so the first matching pixel sets all
    // four. If none matches, right stays at -1 and the result is a null rectangle.
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAbs(qRed(line[x]) - color.red()) < 40 && qAbs(qGreen(line[x]) - color.green()) < 40
                && qAbs(qBlue(line[x]) - color.blue()) < 40) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
    }
    // This QRect constructor takes inclusive corners: left 10 and right 19 give a width of 10.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

QString describe(const QRect &rect)
{
    return QString("%1 x %2 at (%3, %4)").arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y());
}

} // namespace

class TestWallpaperManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pictureCoversTheScreen_data();
    void pictureCoversTheScreen();
    void reducedReadGivesTheSamePicture_data();
    void reducedReadGivesTheSamePicture();
    void calendarIsWholeAndSharp_data();
    void calendarIsWholeAndSharp();
    void jpegsThatDecodeAreTaken_data();
    void jpegsThatDecodeAreTaken();
    void badPhotosAreRefused_data();
    void badPhotosAreRefused();
    void photoAsItIsIsWrittenAsItIs_data();
    void photoAsItIsIsWrittenAsItIs();
    void wallpaperShowsThePhotoTheRightWayUp_data();
    void wallpaperShowsThePhotoTheRightWayUp();
    void scaledPictureAndBmpFile();

    void setsTheDesktopPicture();
    void onlyTheLastTwoPicturesAreKept();
    void linksAreReplacedNotWrittenThrough_data();
    void linksAreReplacedNotWrittenThrough();
    void unreadablePhotoChangesNothing_data();
    void unreadablePhotoChangesNothing();
    void fullDiskKeepsThePicture_data();
    void fullDiskKeepsThePicture();
    void failingDesktopToolKeepsThePicture();
    void startRemakesAMissingPicture_data();
    void startRemakesAMissingPicture();
    void windowRunsWhilePhotoIsRead();
    void changeTimer();
    void calendarCycle_data();
    void calendarCycle();

private:
    // Asks the engine for `path` and waits until it has read and prepared it.
    void setWallpaper(const QString &path)
    {
        WallpaperManager::getInstance()->SetWallpaperFromFile(path);
        if (!TestSupport::waitUntil([] { return !WallpaperManager::getInstance()->Preparing(); }, 20000))
            QFAIL("the photo is still being prepared");
    }
    QString folder() const { return WallpaperManager::pictureFolder(); }
    // What the private folder holds but the BMP file, which is not a desktop picture.
    QStringList pictures() const
    {
        QStringList names = QDir(folder()).entryList(QDir::Files | QDir::System | QDir::Hidden);
        names.removeAll("PanorellWallpaper.bmp");
        return names;
    }
    void makeBadPhotos();
    QSize screen() const { return QGuiApplication::primaryScreen()->geometry().size(); }
    QList<QAbstractEventDispatcher::TimerInfo> changeTimers() const
    {
        return QAbstractEventDispatcher::instance()->registeredTimers(WallpaperManager::getInstance());
    }

    DevService service;
    // Kept apart from temp, so the photos do not mix with the files the engine writes. Both
    // folders are deleted with the test object.
    QTemporaryDir fixtures;
    QTemporaryDir temp;
    QByteArray originalTemp;
    QString photo; // 1600 x 1200 quadrants
    QString largePhoto; // 6000 x 4000 detailed
    // Filled once by makeBadPhotos() during initTestCase(), before the data function that turns
    // the entries into rows is run.
    QVector<QPair<QByteArray, QString>> badPhotos; // what each is, its path
    // Found among the top-level widgets in initTestCase() and only borrowed: the test must not
    // delete it.
    CalendarWidget *calendar = nullptr; // the engine's
};

void TestWallpaperManager::initTestCase()
{
    // The engine once wrote into the system's temporary folder; this run gets one of its own, to show
    // that nothing goes there any more.
    originalTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    QCOMPARE(QDir::tempPath(), QDir(temp.path()).canonicalPath());

    QVERIFY2(service.start(), qPrintable(service.errorString()));
    service.pointSettingsAt();
    FileLocations locations;
    FileLocations::createStructure();

    photo = save(quadrants(QSize(1600, 1200)), fixtures.filePath("holiday-in-the-mountains-0001.jpg"));
    largePhoto = save(detailed(QSize(6000, 4000)), fixtures.filePath("large.jpg"));
    makeBadPhotos();

    // The engine's calendar renderer: made with the engine, hidden and out of sight.
    QElapsedTimer sinceEngine;
    sinceEngine.start();
    WallpaperManager::getInstance();
    for (QWidget *widget : QApplication::topLevelWidgets())
        calendar = calendar ? calendar : qobject_cast<CalendarWidget *>(widget);
    QVERIFY(calendar);
    QVERIFY(!calendar->isVisible());
    QCOMPARE(calendar->pos(), QPoint(-10000, -10000));
    // The engine's first page is one no test reaches; whatever the view made of it by now, the functions
    // below start from an empty, transparent calendar.
    auto *view = calendar->findChild<QWebView *>();
    QSignalSpy loaded(view, &QWebView::loadFinished);
    view->setUrl(QUrl("about:blank"));
    QVERIFY(!loaded.isEmpty() || loaded.wait(5000));
    auto *hourly = WallpaperManager::getInstance()->findChild<QTimer *>();
    QVERIFY(hourly);
    QVERIFY(hourly->isActive());
    QVERIFY(!hourly->isSingleShot());
    QCOMPARE(hourly->interval(), 3600000);
    // The engine reloads the calendar once 3 s after it was made; with the calendar off that does
    // nothing, while in a function that turns it on it would bring a picture no function asked for.
    QTest::qWait(qMax<qint64>(0, 3500 - sinceEngine.elapsed()));
}

void TestWallpaperManager::init()
{
    for (const char *key :
        {"kEnable", "kPosition", "kCurrentWallpaper", "kDesktopPicture", "kChangePicture", "kFontSize"})
        Settings::settings->remove(key);
}

void TestWallpaperManager::cleanup()
{
    WallpaperManager::getInstance()->stop();
    qputenv("XDG_DATA_HOME", QFile::encodeName(HermeticHome::instance()->dataPath()));
    for (const QString &composite : QDir(folder()).entryList({"cal*"}, QDir::Files))
        QFile::remove(QDir(folder()).filePath(composite));
    // What the engine once wrote there (the stand-in service keeps a folder of its own in it).
    QCOMPARE(QDir(temp.path()).entryList({"*.jpg", "*.bmp", "cal*"}, QDir::AllEntries | QDir::System | QDir::Hidden),
        QStringList());
}

void TestWallpaperManager::pictureCoversTheScreen_data()
{
    QTest::addColumn<QSize>("photoSize");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("screen");
    // The picture covers the screen, keeps the photo's proportions and is not cropped. For 6000 x
    // 4000 on 2560 x 1440 the width decides: 2560 * 4000 / 6000 = 1706.67, cut to 1706. Fitting
    // the height of 1440 instead would give a width of 2160, too narrow.
    QTest::addColumn<QSize>("expected");

    QTest::newRow("24 MP photo, read reduced")
        << QSize(6000, 4000) << QByteArray("jpeg") << QSize(2560, 1440) << QSize(2560, 1706);
    QTest::newRow("12 MP photo, read whole")
        << QSize(4000, 3000) << QByteArray("jpeg") << QSize(2560, 1440) << QSize(2560, 1920);
    QTest::newRow("portrait photo, wide screen")
        << QSize(3000, 4000) << QByteArray("jpeg") << QSize(1920, 1080) << QSize(1920, 2560);
    QTest::newRow("small photo is enlarged")
        << QSize(800, 600) << QByteArray("jpeg") << QSize(1920, 1080) << QSize(1920, 1440);
    QTest::newRow("PNG, read reduced") << QSize(4000, 3000) << QByteArray("png") << QSize(1280, 800)
                                       << QSize(1280, 960);
}

void TestWallpaperManager::pictureCoversTheScreen()
{
    QFETCH(QSize, photoSize);
    QFETCH(QByteArray, format);
    QFETCH(QSize, screen);
    QFETCH(QSize, expected);

    // The file's contents name its format, whatever its name says.
    const QString path = save(quadrants(photoSize), fixtures.filePath("photo.image"), format.constData());
    const WallpaperImage::Result result = WallpaperImage::prepare(path, screen);
    // Checked first so that a refused photo shows its error text and not just a wrong size.
    QVERIFY2(!result.picture.isNull(), qPrintable(result.error));
    QCOMPARE(result.picture.size(), expected);
    verifyQuadrants(result.picture);
}

void TestWallpaperManager::reducedReadGivesTheSamePicture_data()
{
    QTest::addColumn<QSize>("screen");
    // The covering sizes for the 6000 x 4000 photo are 1500 x 1000, 2000 x 1333 and 2560 x 1706,
    // so the width shrinks to 0.25, 0.33 and 0.43 of the original.
    QTest::newRow("a quarter of the photo's width") << QSize(1500, 900);
    QTest::newRow("a third") << QSize(2000, 1200);
    QTest::newRow("just under half") << QSize(2560, 1440);
}

void TestWallpaperManager::reducedReadGivesTheSamePicture()
{
    QFETCH(QSize, screen);
    // What reading the whole photo and scaling it smoothly gives.
    const QImage reference
        = QImage(largePhoto).scaled(screen, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const WallpaperImage::Result result = WallpaperImage::prepare(largePhoto, screen);
    // The sizes must agree before meanDifference() may walk both images with one set of
    // coordinates.
    QCOMPARE(result.picture.size(), reference.size());
    const double difference = meanDifference(result.picture, reference);
    QVERIFY2(difference < 1.5, qPrintable(QString("mean difference %1 of 255").arg(difference)));
}

void TestWallpaperManager::calendarIsWholeAndSharp_data()
{
    QTest::addColumn<QSize>("photoSize");
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QRect>("free"); // what the panels leave of the screen; null: all of it
    QTest::addColumn<QSize>("calendarSize");
    // Differs from calendarSize only when the calendar is too tall. On a screen 1080 high, 1080 -
    // 32 = 1048 rows remain, so 608 x 3013 shrinks to 608 * 1048 / 3013 = 211 by 1048.
    QTest::addColumn<QSize>("shownSize"); // of the calendar on the screen

    const QSize medium(379, 349), small(264, 228);
    QTest::newRow("16:9 photo, 16:10 screen") << QSize(1920, 1080) << QSize(1600, 1000) << QRect() << medium << medium;
    QTest::newRow("4:3 photo, 16:10 screen") << QSize(1600, 1200) << QSize(1600, 1000) << QRect() << medium << medium;
    QTest::newRow("24 MP photo, read reduced") << QSize(6000, 4000) << QSize(1600, 1000) << QRect() << medium << medium;
    QTest::newRow("portrait photo, wide screen")
        << QSize(3000, 4000) << QSize(1920, 1080) << QRect() << medium << medium;
    QTest::newRow("panorama") << QSize(6000, 1500) << QSize(1920, 1080) << QRect() << small << small;
    QTest::newRow("small photo, enlarged") << QSize(800, 600) << QSize(2560, 1440) << QRect() << small << small;
    QTest::newRow("photo of the screen's shape")
        << QSize(2560, 1440) << QSize(2560, 1440) << QRect() << medium << medium;
    // The free area runs from row 32 to row 1031, which leaves 32 rows for the bar above and 1080
    // - 1032 = 48 for the dock below.
    QTest::newRow("top bar and bottom dock")
        << QSize(1600, 1200) << QSize(1920, 1080) << QRect(0, 32, 1920, 1000) << medium << medium;
    QTest::newRow("side panel") << QSize(1920, 1080) << QSize(1600, 1000) << QRect(64, 0, 1536, 1000) << medium
                                << medium;
    // Two months before and after, large: taller than the screen, so made just small enough to fit.
    QTest::newRow("calendar taller than the screen")
        << QSize(1920, 1080) << QSize(1920, 1080) << QRect() << QSize(608, 3013) << QSize(211, 1048);
}

void TestWallpaperManager::calendarIsWholeAndSharp()
{
    QFETCH(QSize, photoSize);
    QFETCH(QSize, screen);
    QFETCH(QRect, free);
    QFETCH(QSize, calendarSize);
    QFETCH(QSize, shownSize);

    const QString path = save(quadrants(photoSize), fixtures.filePath("shape.jpg"));
    const QPixmap calendar = checkedCalendar(calendarSize);
    const QRect area = free.isNull() ? QRect(QPoint(0, 0), screen) : free;
    const QString written = fixtures.filePath("with-calendar.jpg");
    for (int position : {0, 1, 2, 3, 7}) {
        const WallpaperImage::Result result = WallpaperImage::prepare(path, screen, &calendar, position, free);
        QVERIFY2(!result.isNull(), qPrintable(result.error));
        QVERIFY(WallpaperImage::save(result, written));
        const QImage picture(written);
        QCOMPARE(picture.size(), photoSize.scaled(screen, Qt::KeepAspectRatioByExpanding));

        // The desktop fills the screen with the picture's middle.
        const QRect cut(
            QPoint((picture.width() - screen.width()) / 2, (picture.height() - screen.height()) / 2), screen);
        const QImage shown = picture.copy(cut);
        const QRect found = boundsOf(shown, kCalendar);
        const QString where
            = QString("position %1: calendar %2, free area %3").arg(position).arg(describe(found), describe(area));
        QVERIFY2(qAbs(found.width() - shownSize.width()) <= 2 && qAbs(found.height() - shownSize.height()) <= 2,
            qPrintable(where));
        // Whole and clear of the panels, 32 pixels in from its side, 32 down from the top or on the bottom.
        QVERIFY2(area.contains(found), qPrintable(where));
        const bool right = position == 1 || position == 3, bottom = position == 2 || position == 3;
        const int side = right ? area.right() - found.right() : found.left() - area.left();
        const int vertical = bottom ? area.bottom() - found.bottom() : found.top() - area.top();
        QVERIFY2(qAbs(side - 32) <= 2, qPrintable(where));
        QVERIFY2(qAbs(vertical - (bottom ? 0 : 32)) <= 2, qPrintable(where));
        // The whole of the calendar sits on the screen as it has been drawn, pixel for pixel.
        if (shownSize == calendarSize) {
            const QPoint middle = found.center();
            for (const QPoint &at : {middle, middle + QPoint(-60, -40), middle + QPoint(50, 70)}) {
                const int a = qGray(shown.pixel(at)), b = qGray(shown.pixel(at + QPoint(1, 0)));
                QVERIFY2(qAbs(a - b) > 150, qPrintable(where + QString(": %1 beside %2").arg(a).arg(b)));
            }
        }
    }
}

void TestWallpaperManager::jpegsThatDecodeAreTaken_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("warned"); // libjpeg reads the photo with a warning

    const QByteArray jpeg = readAll(photo);
    // The first segment starts after the two-byte start marker. Its own marker takes two more
    // bytes, and the length at offsets 4 and 5 counts itself, so a length of 16 puts the next
    // segment at 20. The casts stop bytes from 0x80 up from turning negative where char is signed.
    const int afterApp0 = 4 + ((uchar(jpeg[4]) << 8) | uchar(jpeg[5]));
    const QByteArray progressive = progressiveJpeg(quadrants(QSize(1600, 1200)));
    const QByteArray header = QByteArray(jpeg).insert(afterApp0, "left by an editor");
    // The length of 5 is given because the second byte is zero and would otherwise end the string.
    const QByteArray frame = QByteArray(jpeg).insert(markerAt(jpeg, '\xC0'), "\xFF\x00\x07\xFF\xFF", 5);
    // The last two bytes are the end marker, so the stray text lands between the picture data and
    // that marker.
    const QByteArray end = QByteArray(jpeg).insert(jpeg.size() - 2, "tail");
    // Index 2 is the third scan, so the stray bytes come after the second one has ended.
    const QByteArray scans = QByteArray(progressive).insert(markerAt(progressive, '\xDA', 2), "between");

    QTest::newRow("stray bytes between header segments")
        << writeAll(fixtures.filePath("stray-header.jpg"), header) << true;
    QTest::newRow("0xFF 0x00 and fill bytes before the frame header")
        << writeAll(fixtures.filePath("stray-frame.jpg"), frame) << true;
    QTest::newRow("stray bytes before the end marker") << writeAll(fixtures.filePath("stray-end.jpg"), end) << false;
    QTest::newRow("stray bytes between the scans of a progressive JPEG")
        << writeAll(fixtures.filePath("stray-scans.jpg"), scans) << true;
}

void TestWallpaperManager::jpegsThatDecodeAreTaken()
{
    QFETCH(QString, path);
    QFETCH(bool, warned);
    if (warned)
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression("^Corrupt JPEG data: \\d+ extraneous bytes before marker"));
    CommandRecorder recorder;
    setWallpaper(path);
    QCOMPARE(recorder.commands().size(), 1);
    const QImage picture(lastPicture(recorder));
    QCOMPARE(picture.size(), QSize(1600, 1200).scaled(screen(), Qt::KeepAspectRatioByExpanding));
    verifyQuadrants(picture);
}

// Writes the files that must be refused and lists them in badPhotos. Some of the file names are
// used again in unreadablePhotoChangesNothing_data(), so the two have to be changed together.
void TestWallpaperManager::makeBadPhotos()
{
    QFile text(fixtures.filePath("notes.jpg"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("these are words, not a picture\n");
    text.close();
    QFile empty(fixtures.filePath("empty.jpg"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    const QString png = save(quadrants(QSize(800, 600)), fixtures.filePath("whole.png"), "png");
    // At one bit per pixel the 144 million pixels take about 18 MB here, and a single flat value
    // compresses to very little. Decoded to four bytes per pixel the same picture would need 576
    // MB.
    QImage bomb(12000, 12000, QImage::Format_Mono);
    bomb.fill(0);
    // A comment after the first scan holds the bytes of an end marker, and the file ends in the next scan.
    QByteArray progressive = progressiveJpeg(quadrants(QSize(1600, 1200)));
    // Index 1 is the second scan. The comment segment goes in right before it, that is, between
    // two complete parts of the file.
    const int secondScan = markerAt(progressive, '\xDA', 1);
    progressive.insert(secondScan, QByteArray("\xFF\xFE\x00\x06..\xFF\xD9", 8));
    // After the insertion the second scan starts 8 bytes later, and the cut is made halfway from
    // there to the third. With the insertion at 5000 and the third scan now at 9008, the file ends
    // at 5000 + 8 + 2000 = 7008.
    progressive.truncate(secondScan + 8 + (markerAt(progressive, '\xDA', 2) - secondScan - 8) / 2);

    badPhotos = {
        {"no image", text.fileName()},
        {"empty file", empty.fileName()},
        {"missing file", fixtures.filePath("gone.jpg")},
        {"truncated JPEG", truncated(photo, fixtures.filePath("cut.jpg"), QFileInfo(photo).size() / 2)},
        {"JPEG without its end marker", truncated(photo, fixtures.filePath("no-end.jpg"), QFileInfo(photo).size() - 2)},
        {"truncated progressive JPEG with an end marker in a comment",
            writeAll(fixtures.filePath("cut-progressive.jpg"), progressive)},
        {"truncated PNG", truncated(png, fixtures.filePath("cut.png"), QFileInfo(png).size() / 2)},
        {"20000 x 20000 JPEG", claimingSize(photo, fixtures.filePath("enormous.jpg"), QSize(20000, 20000))},
        {"144 MP PNG of a few kilobytes", save(bomb, fixtures.filePath("bomb.png"), "png")},
    };
}

void TestWallpaperManager::badPhotosAreRefused_data()
{
    QTest::addColumn<QString>("path");
    for (const auto &bad : qAsConst(badPhotos))
        QTest::newRow(bad.first.constData()) << bad.second;
}

void TestWallpaperManager::badPhotosAreRefused()
{
    QFETCH(QString, path);
    QPixmap calendar(300, 350);
    calendar.fill(kCalendar);
    // With and without the calendar, and on a screen of the photo's own size, which needs no scaling.
    const QSize size = QImageReader(path).size();
    for (const QSize &screen : {QSize(1920, 1080), size.isValid() ? size : QSize(800, 600)}) {
        // The element type is spelled out because nullptr and the address of a pixmap have no
        // common type that the loop could deduce.
        for (const QPixmap *withCalendar : std::initializer_list<const QPixmap *> {nullptr, &calendar}) {
            const WallpaperImage::Result result = WallpaperImage::prepare(path, screen, withCalendar, 3);
            QVERIFY(result.isNull());
            // A refusal has to give a reason as well as an empty result, since callers report the
            // error text.
            QVERIFY(!result.error.isEmpty());
        }
    }
}

void TestWallpaperManager::photoAsItIsIsWrittenAsItIs_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("calendar");
    QTest::addColumn<QByteArray>("expected"); // the wallpaper file's bytes; empty: a JPEG made anew

    // These photos go through SetWallpaperFromFile(), which fits them to the real screen, so they
    // are made from its size.
    const QSize size = screen();
    const QString exact = save(quadrants(size), fixtures.filePath("screen-size.jpg"));
    // As wide as the screen and half as high again, this photo already has the covering size: on
    // an 800 x 600 screen it is 800 x 900. Nothing needs scaling, so its bytes are expected
    // unchanged.
    const QString taller
        = save(quadrants(QSize(size.width(), size.height() * 3 / 2)), fixtures.filePath("screen-wide.jpg"));
    const QByteArray trailer = "camera data after the picture";

    QTest::newRow("JPEG of the screen's size") << exact << false << readAll(exact);
    QTest::newRow("JPEG as wide as the screen, taller") << taller << false << readAll(taller);
    // The expected bytes are those of the photo without the trailer, so the copy has to stop at
    // the end marker.
    QTest::newRow("JPEG with data after its end marker")
        << writeAll(fixtures.filePath("trailer.jpg"), readAll(exact) + trailer) << false << readAll(exact);
    QTest::newRow("calendar on") << exact << true << QByteArray();
    QTest::newRow("PNG of the screen's size")
        << save(quadrants(size), fixtures.filePath("screen-size.png"), "png") << false << QByteArray();
    // A plain copy would carry the request to turn the picture along with it, so the file has to
    // be written anew. The test compares size and quadrants in the stored orientation, because
    // QImageReader does not apply the turn unless asked to.
    QTest::newRow("JPEG to be turned by its Exif data")
        << writeAll(fixtures.filePath("turned.jpg"), turnedJpeg(readAll(exact))) << false << QByteArray();
    QTest::newRow("JPEG twice the screen's size")
        << save(quadrants(size * 2), fixtures.filePath("twice.jpg")) << false << QByteArray();
}

void TestWallpaperManager::photoAsItIsIsWrittenAsItIs()
{
    QFETCH(QString, path);
    QFETCH(bool, calendar);
    QFETCH(QByteArray, expected);

    Settings::set("kEnable", calendar);
    CommandRecorder recorder;
    setWallpaper(path);
    QCOMPARE(recorder.commands().size(), 1);
    const QString file = lastPicture(recorder);
    QVERIFY(file.endsWith(".jpg"));
    const QByteArray written = readAll(file);
    if (!expected.isEmpty()) {
        QVERIFY(written == expected);
        return;
    }
    QVERIFY(written != readAll(path));
    QImageReader reader(file);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    const QImage picture = reader.read();
    // The photo as it is shown: turned as its Exif data asks.
    QImageReader photoReader(path);
    photoReader.setAutoTransform(true);
    const QImage shown = photoReader.read();
    QCOMPARE(picture.size(), shown.size().scaled(screen(), Qt::KeepAspectRatioByExpanding));
    const int w = picture.width(), h = picture.height();
    for (const QPointF &at : {QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.25, 0.75), QPointF(0.75, 0.75)})
        VERIFY_COLOR(picture, QPoint(int(w * at.x()), int(h * at.y())),
            shown.pixelColor(int(shown.width() * at.x()), int(shown.height() * at.y())));
}

void TestWallpaperManager::wallpaperShowsThePhotoTheRightWayUp_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("progressive");
    for (int orientation = 1; orientation <= 8; ++orientation) {
        QTest::addRow("baseline, Exif orientation %d", orientation) << orientation << false;
        QTest::addRow("progressive, Exif orientation %d", orientation) << orientation << true;
    }
}

void TestWallpaperManager::wallpaperShowsThePhotoTheRightWayUp()
{
    QFETCH(int, orientation);
    QFETCH(bool, progressive);
    const QByteArray bytes = ExifPhotos::withOrientation(
        ExifPhotos::jpegOf(ExifPhotos::fourColours(QSize(1600, 1000)), progressive), orientation);
    const QString path = writeAll(fixtures.filePath(QString("turned-%1.jpg").arg(orientation)), bytes);
    const QImage shown = ExifPhotos::shownByQt(bytes);
    // A screen that needs the photo halved, and one of the photo's own shape and size as shown.
    for (const QSize &screen : {QSize(800, 500), shown.size()}) {
        const WallpaperImage::Result result = WallpaperImage::prepare(path, screen);
        const QImage picture = result.original.isEmpty() ? result.picture : QImage::fromData(result.original, "jpeg");
        QCOMPARE(picture.size(), shown.size().scaled(screen, Qt::KeepAspectRatioByExpanding));
        QString why;
        QVERIFY2(ExifPhotos::sameQuadrants(picture, shown, &why), qPrintable(why));
        // Only a photo that needs no turn is handed over as its own bytes.
        QCOMPARE(!result.original.isEmpty(), screen == shown.size() && orientation == 1);
    }
}

void TestWallpaperManager::scaledPictureAndBmpFile()
{
    WallpaperManager *engine = WallpaperManager::getInstance();
    const QImage small = quadrants(QSize(400, 200));
    const QSize covering = QSize(400, 200).scaled(screen(), Qt::KeepAspectRatioByExpanding);
    const QImage scaled = engine->scaleImage(small);
    QCOMPARE(scaled.size(), covering);
    verifyQuadrants(scaled);

    const QString bmp = folder() + "/PanorellWallpaper.bmp";
    for (bool scale : {true, false}) {
        QCOMPARE(engine->convertToBmpFile(small, scale), bmp);
        QImageReader reader(bmp);
        QCOMPARE(reader.format(), QByteArray("bmp"));
        const QImage picture = reader.read();
        QCOMPARE(picture.size(), scale ? covering : small.size());
        verifyQuadrants(picture);
    }

    // A picture that cannot be written leaves neither the earlier file nor a part of its own.
    QCOMPARE(engine->convertToBmpFile(QImage(), false), QString());
    QCOMPARE(QDir(folder()).entryList({"*PanorellWallpaper*"}, QDir::Files | QDir::Hidden), QStringList());
    // Nor does a data location that is a regular file, which cannot hold the folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(photo));
    QCOMPARE(engine->convertToBmpFile(small, true), QString());
}

void TestWallpaperManager::setsTheDesktopPicture()
{
    CommandRecorder recorder;
    setWallpaper(photo);

    QCOMPARE(Settings::getString("kCurrentWallpaper", QString()), photo);
    QCOMPARE(recorder.commands().size(), 1);
    const Command command = recorder.commands().constFirst();
#ifdef Q_OS_MACOS
    QCOMPARE(command.program, QString("osascript"));
#else
    QCOMPARE(command.program, QString("/bin/sh"));
    QCOMPARE(command.arguments.constFirst(), DesktopPicture::scriptPath());
#endif
    QCOMPARE(command.mode, Command::Wait);
    const QString file = lastPicture(recorder);
    const QFileInfo info(file);
    QCOMPARE(info.absolutePath(), folder());
    QCOMPARE(QFileInfo(folder()).permissions() & 0x0077, QFile::Permissions());
    QCOMPARE(info.permissions() & 0x0077, QFile::Permissions());
    QVERIFY2(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.jpg$")
                 .match(info.fileName())
                 .hasMatch(),
        qPrintable(info.fileName()));

    QImage picture;
    QVERIFY(picture.load(file, "jpeg"));
    QCOMPARE(picture.size(), QSize(1600, 1200).scaled(screen(), Qt::KeepAspectRatioByExpanding));
    verifyQuadrants(picture);
    // Without the calendar no composite is made.
    QCOMPARE(QDir(folder()).entryList({"cal*"}), QStringList());
}

void TestWallpaperManager::onlyTheLastTwoPicturesAreKept()
{
    CommandRecorder recorder;
    setWallpaper(photo);
    QStringList given {lastPicture(recorder)};
    // Left by an earlier run: an old picture and an old photo's composite.
    writeAll(folder() + "/0badc0de-0000-0000-0000-000000000000.jpg", "old picture");
    writeAll(folder() + "/calold-photo.jpg", "old composite");

    for (int i = 1; i <= 3; ++i) {
        setWallpaper(photo);
        QCOMPARE(recorder.commands().size(), i + 1);
        given << lastPicture(recorder);
        // The desktop may still be fading from the one before.
        QStringList expected {QFileInfo(given.at(i)).fileName(), QFileInfo(given.at(i - 1)).fileName()};
        expected.sort();
        QCOMPARE(pictures(), expected);
    }
    QCOMPARE(given.removeDuplicates(), 0);

    // With the calendar: the composite of the current photo besides the two pictures.
    Settings::set("kEnable", true);
    setWallpaper(photo);
    const QStringList expected = QStringList {
        QFileInfo(given.last()).fileName(), QFileInfo(lastPicture(recorder)).fileName(), "cale-mountains-0001.jpg"};
    const QStringList kept = pictures();
    QCOMPARE(QSet<QString>(kept.begin(), kept.end()), QSet<QString>(expected.begin(), expected.end()));
}

void TestWallpaperManager::linksAreReplacedNotWrittenThrough_data()
{
    QTest::addColumn<QString>("link"); // where a link to the user's file is planted
    QTest::addColumn<bool>("replaced"); // the engine writes a file of its own at that name

    const QString shared = temp.path();
    QTest::newRow("composite, shared temporary folder") << shared + "/cale-mountains-0001.jpg" << false;
    QTest::newRow("BMP file, shared temporary folder") << shared + "/PanorellWallpaper.bmp" << false;
    QTest::newRow("composite, private folder") << folder() + "/cale-mountains-0001.jpg" << true;
    QTest::newRow("BMP file, private folder") << folder() + "/PanorellWallpaper.bmp" << true;
    QTest::newRow("the private folder itself") << folder() << false;
}

void TestWallpaperManager::linksAreReplacedNotWrittenThrough()
{
    QFETCH(QString, link);
    QFETCH(bool, replaced);

    QTemporaryDir victim;
    const QByteArray precious = "precious user data";
    const QString target = writeAll(victim.filePath("notes.txt"), precious);
    const bool folderLink = link == folder();
    if (folderLink)
        QVERIFY(FileLocations::rmdir(folder()));
    else
        QVERIFY(QDir().mkpath(QFileInfo(link).absolutePath()));
    QFile::remove(link);
    QVERIFY(QFile::link(folderLink ? victim.path() : target, link));
    const auto unplant = qScopeGuard([&] { QFile::remove(link); });

    CommandRecorder recorder;
    Settings::set("kEnable", true);
    setWallpaper(photo);
    QCOMPARE(recorder.commands().size(), 1);
    QVERIFY(!WallpaperManager::getInstance()->convertToBmpFile(quadrants(QSize(40, 20)), false).isEmpty());

    QCOMPARE(readAll(target), precious);
    QCOMPARE(QDir(victim.path()).entryList(QDir::Files | QDir::Hidden), QStringList {"notes.txt"});
    QVERIFY(QFileInfo(lastPicture(recorder)).isFile());
    QVERIFY(!QFileInfo(folder()).isSymLink());
    if (replaced) {
        QVERIFY(!QFileInfo(link).isSymLink());
        QVERIFY(QFileInfo(link).size() > 0);
        QCOMPARE(QFileInfo(link).permissions() & 0x0077, QFile::Permissions());
    }
}

void TestWallpaperManager::unreadablePhotoChangesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("calendar");
    QTest::newRow("no image") << "notes.jpg" << false;
    QTest::newRow("truncated, with the calendar") << "cut.jpg" << true;
    QTest::newRow("enormous") << "enormous.jpg" << false;
    QTest::newRow("bomb, with the calendar") << "bomb.png" << true;
}

void TestWallpaperManager::unreadablePhotoChangesNothing()
{
    QFETCH(QString, name);
    QFETCH(bool, calendar);
    const QString path = fixtures.filePath(name);
    QVERIFY(QFile::exists(path));

    CommandRecorder recorder;
    setWallpaper(photo);
    const QString current = lastPicture(recorder);
    Settings::set("kEnable", calendar);

    QTest::ignoreMessage(QtDebugMsg, "WallpaperManager::setOsWallpaper(), ERROR, image null");
    setWallpaper(path);
    QCOMPARE(recorder.commands().size(), 1);
    QVERIFY(QFile::exists(current));
    // Remembered all the same, so the next calendar reload tries it again.
    QCOMPARE(Settings::getString("kCurrentWallpaper", QString()), path);
    QCOMPARE(QDir(folder()).entryList({"cal*"}, QDir::Files), QStringList());
}

void TestWallpaperManager::fullDiskKeepsThePicture_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("freePages");
    // Detailed photos: their pictures take many more pages than are left, whatever the encoder makes of them.
    const QString asItIs = save(detailed(screen()), fixtures.filePath("detailed-screen-size.jpg"));
    for (int pages : {0, 1, 2}) {
        QTest::addRow("photo to scale, %d pages free", pages) << largePhoto << pages;
        QTest::addRow("photo written as it is, %d pages free", pages) << asItIs << pages;
    }
}

void TestWallpaperManager::fullDiskKeepsThePicture()
{
    QFETCH(QString, path);
    QFETCH(int, freePages);
    SMALL_DISK_OR_SKIP(disk);
    qputenv("XDG_DATA_HOME", QFile::encodeName(disk.path()));

    CommandRecorder recorder;
    Settings::set("kEnable", true);
    setWallpaper(path);
    QCOMPARE(recorder.commands().size(), 1);
    const QString current = lastPicture(recorder);
    QVERIFY(current.startsWith(disk.path() + "/"));
    const QString composite = folder() + "/cal" + QFileInfo(path).fileName().right(20);
    const QByteArray picture = readAll(current), calendar = readAll(composite);
    QVERIFY(!picture.isEmpty());

    QVERIFY(disk.leaveFree(freePages));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Failed to save resized wallpaper to "));
    setWallpaper(path);
    // The desktop is not pointed at a picture cut short, and the last one is whole.
    QCOMPARE(recorder.commands().size(), 1);
    QCOMPARE(readAll(current), picture);
    QCOMPARE(readAll(composite), calendar);
    QCOMPARE(pictures().size(), 2);

    disk.makeRoom();
    setWallpaper(path);
    QCOMPARE(recorder.commands().size(), 2);
    QVERIFY(lastPicture(recorder) != current);
    QVERIFY(QImage(lastPicture(recorder)).size().isValid());
}

void TestWallpaperManager::failingDesktopToolKeepsThePicture()
{
    CommandRecorder recorder;
    setWallpaper(photo);
    const QString current = lastPicture(recorder);

    recorder.result.exitCode = 1;
    setWallpaper(photo);
    QCOMPARE(recorder.commands().size(), 2);
    const QString refused = lastPicture(recorder);
    QVERIFY(refused != current);
    QVERIFY(QFile::exists(current));
    QVERIFY(!QFile::exists(refused));

    recorder.result.exitCode = 0;
    setWallpaper(photo);
    QVERIFY(QFile::exists(lastPicture(recorder)));
    QVERIFY(QFile::exists(current));
    QCOMPARE(pictures().size(), 2);
}

void TestWallpaperManager::startRemakesAMissingPicture_data()
{
    QTest::addColumn<QString>("lastRun"); // what happened to the picture given in the last run
    QTest::addColumn<int>("period");
    QTest::addColumn<bool>("remade");
    for (int period : {0, -1}) {
        QTest::addRow("picture there, Never (%d)", period) << "there" << period << false;
        QTest::addRow("picture gone, Never (%d)", period) << "gone" << period << true;
        QTest::addRow("picture emptied, Never (%d)", period) << "emptied" << period << true;
        QTest::addRow("no picture recorded, Never (%d)", period) << "unknown" << period << true;
    }
}

void TestWallpaperManager::startRemakesAMissingPicture()
{
    QFETCH(QString, lastRun);
    QFETCH(int, period);
    QFETCH(bool, remade);

    CommandRecorder recorder;
    setWallpaper(photo);
    const QString given = lastPicture(recorder);
    if (lastRun == "gone")
        QVERIFY(QFile::remove(given));
    else if (lastRun == "emptied")
        writeAll(given, QByteArray());
    else if (lastRun == "unknown")
        Settings::set("kDesktopPicture", QString());

    Settings::set("kChangePicture", period);
    WallpaperManager *engine = WallpaperManager::getInstance();
    engine->start();
    QVERIFY(!engine->Started());
    QVERIFY(TestSupport::waitUntil([engine] { return !engine->Preparing(); }));
    QCOMPARE(recorder.commands().size(), remade ? 2 : 1);
    if (!remade)
        return;
    QImage picture(lastPicture(recorder));
    QCOMPARE(picture.size(), QSize(1600, 1200).scaled(screen(), Qt::KeepAspectRatioByExpanding));
    verifyQuadrants(picture);
    QCOMPARE(Settings::getString("kDesktopPicture", QString()), lastPicture(recorder));
    // A second start (as after the sign-in) finds the picture in place.
    engine->start();
    QVERIFY(!engine->Preparing());
    QCOMPARE(recorder.commands().size(), 2);
}

void TestWallpaperManager::windowRunsWhilePhotoIsRead()
{
    // A photo whose reading takes as long as the test likes: a named pipe, which gives nothing until
    // something writes to it.
    const QString path = fixtures.filePath("slow.jpg");
    QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    const auto removeFifo = qScopeGuard([&] { QFile::remove(path); });

    CommandRecorder recorder;
    setWallpaper(photo);
    WallpaperManager *engine = WallpaperManager::getInstance();
    engine->SetWallpaperFromFile(path);
    QVERIFY(engine->Preparing());
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    QVERIFY(TestSupport::waitUntil([&] { return ticks >= 20; }));
    QVERIFY(engine->Preparing());
    // Asked for meanwhile: only the last of these is read, after the slow one.
    engine->SetWallpaperFromFile(fixtures.filePath("notes.jpg"));
    engine->SetWallpaperFromFile(photo);
    QCOMPARE(recorder.commands().size(), 1);

    // The reader has the pipe open by now; what it then reads is no picture.
    int writer = -1;
    QVERIFY(TestSupport::waitUntil([&] {
        writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        return writer >= 0;
    }));
    QVERIFY(::write(writer, "no picture", 10) == 10);
    ::close(writer);
    QTest::ignoreMessage(QtDebugMsg, "WallpaperManager::setOsWallpaper(), ERROR, image null");
    QVERIFY(TestSupport::waitUntil([engine] { return !engine->Preparing(); }, 20000));
    QCOMPARE(recorder.commands().size(), 2);
    QCOMPARE(Settings::getString("kCurrentWallpaper", QString()), photo);
}

void TestWallpaperManager::changeTimer()
{
    WallpaperManager *engine = WallpaperManager::getInstance();
    CommandRecorder recorder;
    const auto settled = [engine] { return TestSupport::waitUntil([engine] { return !engine->Preparing(); }); };

    // No photo in any active playlist: a tick changes nothing.
    Settings::set("kChangePicture", 60);
    QVERIFY(!engine->Started());
    engine->start();
    QVERIFY(engine->Started());
    QCOMPARE(changeTimers().size(), 1);
    QCOMPARE(recorder.commands().size(), 0);
    engine->stop();

    const QString playlist = FileLocations::playlistFolder + "/Mountains";
    QVERIFY(QDir().mkpath(playlist));
    QVERIFY(QFile::copy(photo, playlist + "/peak.jpg"));
    ImageStore::getInstance()->setActive("Mountains", true);

    engine->start();
    QVERIFY(settled());
    QCOMPARE(recorder.commands().size(), 1);
    QCOMPARE(Settings::getString("kCurrentWallpaper", QString()), playlist + "/peak.jpg");
    auto timers = changeTimers();
    QCOMPARE(timers.size(), 1);
    QCOMPARE(timers.constFirst().interval, 60000);
    // Qt makes a coarse timer of 20 s or more a very coarse one.
    QVERIFY(timers.constFirst().timerType != Qt::PreciseTimer);
    const int id = timers.constFirst().timerId;

    // A second start keeps the period running and the picture as it is.
    engine->start();
    QVERIFY(!engine->Preparing());
    QCOMPARE(recorder.commands().size(), 1);
    QCOMPARE(changeTimers().size(), 1);
    QCOMPARE(changeTimers().constFirst().timerId, id);

    QTimerEvent tick(id);
    QCoreApplication::sendEvent(engine, &tick);
    QVERIFY(settled());
    QCOMPARE(recorder.commands().size(), 2);

    // The settings dialog's change of period: stop, then start.
    Settings::set("kChangePicture", 86400);
    engine->stop();
    QCOMPARE(changeTimers().size(), 0);
    QVERIFY(!engine->Started());
    engine->start();
    QVERIFY(settled());
    QCOMPARE(recorder.commands().size(), 3);
    QCOMPARE(changeTimers().constFirst().interval, 86400000);

    for (int never : {-1, 0}) {
        Settings::set("kChangePicture", never);
        engine->stop();
        engine->start();
        QVERIFY(!engine->Preparing());
        QCOMPARE(changeTimers().size(), 0);
        QVERIFY(!engine->Started());
        QCOMPARE(recorder.commands().size(), 3);
    }
    ImageStore::getInstance()->setActive("Mountains", false);
}

void TestWallpaperManager::calendarCycle_data()
{
    QTest::addColumn<QString>("photoName");
    // The name is "cal" followed by at most the last 20 characters of the photo's file name, so
    // the long name is cut to "e-mountains-0001.jpg" and "sea.jpg" is used whole.
    QTest::addColumn<QString>("composite");
    QTest::newRow("long name") << "holiday-in-the-mountains-0001.jpg"
                               << "cale-mountains-0001.jpg";
    QTest::newRow("short name") << "sea.jpg"
                                << "calsea.jpg";
}

void TestWallpaperManager::calendarCycle()
{
    QFETCH(QString, photoName);
    QFETCH(QString, composite);
    const QString path = fixtures.filePath(photoName);
    if (!QFile::exists(path))
        QVERIFY(QFile::copy(photo, path));

    QVERIFY(service.setRawAnswer("/calendar", 200,
        "<html><body style='margin:0;overflow:hidden;background:#1e90ff'></body></html>", "text/html"));
    // The engine keeps the page; the functions after this one find its calendar empty again, as the
    // engine's first page, which no test reaches, leaves it.
    const auto emptyAgain = qScopeGuard([this] {
        Settings::set("kEnable", false);
        auto *view = calendar->findChild<QWebView *>();
        QSignalSpy loaded(view, &QWebView::loadFinished);
        view->setUrl(QUrl("about:blank"));
        QVERIFY(!loaded.isEmpty() || loaded.wait(5000));
    });
    CommandRecorder recorder;
    WallpaperManager *engine = WallpaperManager::getInstance();
    Settings::set("kFontSize", 0);
    Settings::set("kPosition", 3);
    setWallpaper(path);
    QCOMPARE(recorder.commands().size(), 1);

    // With the calendar off nothing is reloaded.
    engine->updateCalendar();
    QTest::qWait(300);
    QCOMPARE(recorder.commands().size(), 1);

    // A reload that finishes remakes the picture of the current photo with the calendar on it.
    Settings::set("kEnable", true);
    service.clearRequests();
    QTest::ignoreMessage(QtDebugMsg, "updating calendar");
    engine->updateCalendar();
    QVERIFY(TestSupport::waitUntil([&] { return recorder.commands().size() == 2; }));
    QCOMPARE(service.requests("/calendar").size(), 1);
    QCOMPARE(
        service.requests("/calendar").constFirst().query, QString("size=0&past_months=0&future_months=0&first_day=0"));

    QImage picture;
    QVERIFY(picture.load(lastPicture(recorder), "jpeg"));
    const QSize size = QSize(1600, 1200).scaled(screen(), Qt::KeepAspectRatioByExpanding);
    QCOMPARE(picture.size(), size);
    // The small calendar's page, 264 x 260, at its own size at the bottom right of what the screen
    // shows of the picture.
    const QPoint shown((size.width() - screen().width()) / 2, (size.height() - screen().height()) / 2);
    const QRect calendar(shown + QPoint(screen().width() - 32 - 264, screen().height() - 260), QSize(264, 260));
    for (const QPoint &at :
        {calendar.center(), calendar.topLeft() + QPoint(3, 3), calendar.bottomRight() - QPoint(3, 3)})
        VERIFY_COLOR(picture, at, kPage);
    VERIFY_COLOR(picture, calendar.topLeft() - QPoint(4, 4), kBottomRight);
    VERIFY_COLOR(picture, calendar.bottomRight() + QPoint(4, -4), kBottomRight);

    // The composite is that picture.
    QImage compositeImage;
    QVERIFY(compositeImage.load(folder() + "/" + composite, "jpeg"));
    QCOMPARE(compositeImage.size(), size);
    const double difference = meanDifference(compositeImage, picture);
    QVERIFY2(difference < 1, qPrintable(QString::number(difference)));
}

PANORELL_TEST_MAIN(TestWallpaperManager)
#include "tst_wallpapermanager.moc"
