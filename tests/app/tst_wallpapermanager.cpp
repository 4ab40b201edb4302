// The wallpaper engine with real photos: the picture that reaches the desktop tool (its size for the
// screen, its colours, the calendar where it belongs), the temporary files, the refusal of bad photos,
// and the change timer. The desktop tool itself is replaced by the command recorder.

#include "wallpapermanager.h"

#include "calendarwidget.h"
#include "commandrecorder.h"
#include "desktoppicture.h"
#include "devservice.h"
#include "filelocations.h"
#include "hermetichome.h"
#include "imagestore.h"
#include "settings.h"
#include "waiting.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>

namespace {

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
    for (int x = 0; x < size.width(); x += 97)
        painter.drawLine(x, 0, x, size.height());
    painter.setPen(QPen(Qt::black, 5));
    for (int y = 0; y < size.height(); y += 131)
        painter.drawLine(0, y, size.width(), y);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv((i * 37) % 360, 200, 230));
        painter.drawEllipse(QPoint((i * 613) % size.width(), (i * 379) % size.height()), 40 + i, 30 + i);
    }
    return image;
}

QString save(const QImage &image, const QString &path, const char *format = "jpeg")
{
    if (!image.save(path, format, 92))
        qFatal("cannot write the fixture %s", qPrintable(path));
    return path;
}

double meanDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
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

bool near(const QColor &actual, const QColor &expected, int tolerance = 12)
{
    return qAbs(actual.red() - expected.red()) <= tolerance && qAbs(actual.green() - expected.green()) <= tolerance
        && qAbs(actual.blue() - expected.blue()) <= tolerance;
}

QString describe(const QColor &color)
{
    return QString("(%1, %2, %3)").arg(color.red()).arg(color.green()).arg(color.blue());
}

#define VERIFY_COLOR(image, point, expected)                                                                           \
    QVERIFY2(near((image).pixelColor(point), expected),                                                                \
        qPrintable(QString("at (%1, %2): %3, expected %4")                                                             \
                       .arg((point).x())                                                                               \
                       .arg((point).y())                                                                               \
                       .arg(describe((image).pixelColor(point)), describe(expected))))

// The file name the desktop tool was given by the last recorded command.
QString lastPicture(const CommandRecorder &recorder)
{
    const QVector<Command> commands = recorder.commands();
    return commands.isEmpty() ? QString() : commands.constLast().arguments.constLast();
}

// Checks the picture's quadrants against the four fixture colours.
void verifyQuadrants(const QImage &image)
{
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
    void calendarPlacement_data();
    void calendarPlacement();
    void badPhotosAreRefused_data();
    void badPhotosAreRefused();

    void setsTheDesktopPicture();
    void samePhotoTwiceReplacesTheFile();
    void unreadablePhotoChangesNothing_data();
    void unreadablePhotoChangesNothing();
    void unwritableTempFolderChangesNothing();
    void failingDesktopToolKeepsThePicture();
    void changeTimer();
    void calendarCycle_data();
    void calendarCycle();

private:
    void makeBadPhotos();
    QSize screen() const { return QGuiApplication::primaryScreen()->availableGeometry().size(); }
    QList<QAbstractEventDispatcher::TimerInfo> changeTimers() const
    {
        return QAbstractEventDispatcher::instance()->registeredTimers(WallpaperManager::getInstance());
    }

    DevService service;
    QTemporaryDir fixtures;
    QTemporaryDir temp;
    QByteArray originalTemp;
    QString photo; // 1600 x 1200 quadrants
    QString largePhoto; // 6000 x 4000 detailed
    QString mediumPhoto; // 4000 x 3000 quadrants
};

void TestWallpaperManager::initTestCase()
{
    // The engine writes into the system's temporary folder; this run gets one of its own.
    originalTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    QCOMPARE(QDir::tempPath(), QDir(temp.path()).canonicalPath());

    QVERIFY2(service.start(), qPrintable(service.errorString()));
    service.pointSettingsAt();
    FileLocations locations;
    FileLocations::createStructure();

    photo = save(quadrants(QSize(1600, 1200)), fixtures.filePath("holiday-in-the-mountains-0001.jpg"));
    largePhoto = save(detailed(QSize(6000, 4000)), fixtures.filePath("large.jpg"));
    mediumPhoto = save(quadrants(QSize(4000, 3000)), fixtures.filePath("medium.jpg"));
    // Photos no engine can use, for the functions that show how each is refused.
    makeBadPhotos();

    // The engine's calendar renderer: made with the engine, hidden and out of sight.
    WallpaperManager::getInstance();
    CalendarWidget *calendar = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets())
        calendar = calendar ? calendar : qobject_cast<CalendarWidget *>(widget);
    QVERIFY(calendar);
    QVERIFY(!calendar->isVisible());
    QCOMPARE(calendar->pos(), QPoint(-10000, -10000));
    auto *hourly = WallpaperManager::getInstance()->findChild<QTimer *>();
    QVERIFY(hourly);
    QVERIFY(hourly->isActive());
    QVERIFY(!hourly->isSingleShot());
    QCOMPARE(hourly->interval(), 3600000);
}

void TestWallpaperManager::init()
{
    for (const char *key : {"kEnable", "kPosition", "kCurrentWallpaper", "kChangePicture", "kFontSize"})
        Settings::settings->remove(key);
}

void TestWallpaperManager::cleanup()
{
    WallpaperManager::getInstance()->stop();
    qputenv("TMPDIR", temp.path().toLocal8Bit());
}

void TestWallpaperManager::pictureCoversTheScreen_data()
{
    QTest::addColumn<QSize>("photoSize");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("screen");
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
    QVERIFY2(!result.picture.isNull(), qPrintable(result.error));
    QCOMPARE(result.picture.size(), expected);
    verifyQuadrants(result.picture);
    QVERIFY(result.composite.isNull());
}

void TestWallpaperManager::reducedReadGivesTheSamePicture_data()
{
    QTest::addColumn<QSize>("screen");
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
    QCOMPARE(result.picture.size(), reference.size());
    const double difference = meanDifference(result.picture, reference);
    QVERIFY2(difference < 1.5, qPrintable(QString("mean difference %1 of 255").arg(difference)));
}

void TestWallpaperManager::calendarPlacement_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QPoint>("corner");

    // A 4000 x 3000 photo and a 300 x 350 calendar; the corner on the photo.
    for (const QSize &screen : {QSize(2560, 1920), QSize(1600, 1200)}) {
        const QByteArray read = screen.width() < 2000 ? "read reduced" : "read whole";
        QTest::newRow(read + ", top left") << 0 << screen << QPoint(32, 32);
        QTest::newRow(read + ", top right") << 1 << screen << QPoint(3668, 32);
        QTest::newRow(read + ", bottom left") << 2 << screen << QPoint(32, 2650);
        QTest::newRow(read + ", bottom right") << 3 << screen << QPoint(3668, 2650);
        QTest::newRow(read + ", unknown 7") << 7 << screen << QPoint(32, 32);
        QTest::newRow(read + ", unknown -1") << -1 << screen << QPoint(32, 32);
    }
}

void TestWallpaperManager::calendarPlacement()
{
    QFETCH(int, position);
    QFETCH(QSize, screen);
    QFETCH(QPoint, corner);

    QPixmap calendar(300, 350);
    calendar.fill(kCalendar);
    const WallpaperImage::Result result = WallpaperImage::prepare(mediumPhoto, screen, &calendar, position);
    QVERIFY2(!result.picture.isNull(), qPrintable(result.error));
    QCOMPARE(result.picture.size(), screen);

    // The calendar on the screen's picture: the photo's rectangle scaled with the photo.
    const double f = screen.width() / 4000.0;
    const QRect onScreen(QPoint(qRound(corner.x() * f), qRound(corner.y() * f)),
        QPoint(qRound((corner.x() + 300) * f) - 1, qRound((corner.y() + 350) * f) - 1));
    const QImage &picture = result.picture;
    const QRect inside = onScreen.adjusted(3, 3, -3, -3);
    for (const QPoint &at : {inside.topLeft(), inside.topRight(), inside.bottomLeft(), inside.bottomRight()})
        VERIFY_COLOR(picture, at, kCalendar);
    // Beyond its edges the photo shows; the bottom ones touch the photo's bottom edge.
    const bool right = position == 1 || position == 3, bottom = position == 2 || position == 3;
    const QColor around = bottom ? (right ? kBottomRight : kBottomLeft) : (right ? kTopRight : kTopLeft);
    const QRect outside = onScreen.adjusted(-4, -4, 4, 4);
    VERIFY_COLOR(picture, QPoint(outside.left(), onScreen.center().y()), around);
    VERIFY_COLOR(picture, QPoint(outside.right(), onScreen.center().y()), around);
    VERIFY_COLOR(picture, QPoint(onScreen.center().x(), outside.top()), around);
    if (bottom)
        QCOMPARE(onScreen.bottom(), picture.height() - 1);
    else
        VERIFY_COLOR(picture, QPoint(onScreen.center().x(), outside.bottom()), around);
}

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
    QImage bomb(12000, 12000, QImage::Format_Mono);
    bomb.fill(0);
    truncated(photo, fixtures.filePath("cut.jpg"), QFileInfo(photo).size() / 2);
    truncated(png, fixtures.filePath("cut.png"), QFileInfo(png).size() / 2);
    claimingSize(photo, fixtures.filePath("enormous.jpg"), QSize(20000, 20000));
    save(bomb, fixtures.filePath("bomb.png"), "png");
}

void TestWallpaperManager::badPhotosAreRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("no image") << fixtures.filePath("notes.jpg");
    QTest::newRow("empty file") << fixtures.filePath("empty.jpg");
    QTest::newRow("missing file") << fixtures.filePath("gone.jpg");
    QTest::newRow("truncated JPEG") << fixtures.filePath("cut.jpg");
    QTest::newRow("truncated PNG") << fixtures.filePath("cut.png");
    QTest::newRow("20000 x 20000 JPEG") << fixtures.filePath("enormous.jpg");
    QTest::newRow("144 MP PNG of a few kilobytes") << fixtures.filePath("bomb.png");
}

void TestWallpaperManager::badPhotosAreRefused()
{
    QFETCH(QString, path);
    QPixmap calendar(300, 350);
    calendar.fill(kCalendar);
    const WallpaperImage::Result result = WallpaperImage::prepare(path, QSize(1920, 1080), &calendar, 3);
    QVERIFY(result.picture.isNull());
    QVERIFY(result.composite.isNull());
    QVERIFY(!result.error.isEmpty());
}

void TestWallpaperManager::setsTheDesktopPicture()
{
    CommandRecorder recorder;
    WallpaperManager::getInstance()->SetWallpaperFromFile(photo);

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
    QCOMPARE(info.absolutePath(), QDir(temp.path()).canonicalPath());
    QVERIFY2(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.jpg$")
                 .match(info.fileName())
                 .hasMatch(),
        qPrintable(info.fileName()));

    QImage picture;
    QVERIFY(picture.load(file, "jpeg"));
    QCOMPARE(picture.size(), QSize(1600, 1200).scaled(screen(), Qt::KeepAspectRatioByExpanding));
    verifyQuadrants(picture);
    // Without the calendar no composite is made.
    QVERIFY(!QFile::exists(temp.filePath("cale-mountains-0001.jpg")));
}

void TestWallpaperManager::samePhotoTwiceReplacesTheFile()
{
    CommandRecorder recorder;
    WallpaperManager::getInstance()->SetWallpaperFromFile(photo);
    const QString first = lastPicture(recorder);
    QVERIFY(QFile::exists(first));
    WallpaperManager::getInstance()->SetWallpaperFromFile(photo);
    const QString second = lastPicture(recorder);

    QCOMPARE(recorder.commands().size(), 2);
    QVERIFY(first != second);
    QVERIFY(QFile::exists(second));
    QVERIFY(!QFile::exists(first));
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
    WallpaperManager::getInstance()->SetWallpaperFromFile(photo);
    const QString current = lastPicture(recorder);
    Settings::set("kEnable", calendar);

    QTest::ignoreMessage(QtDebugMsg, "WallpaperManager::setOsWallpaper(), ERROR, image null");
    WallpaperManager::getInstance()->SetWallpaperFromFile(path);
    QCOMPARE(recorder.commands().size(), 1);
    QVERIFY(QFile::exists(current));
    // Remembered all the same, so the next calendar reload tries it again.
    QCOMPARE(Settings::getString("kCurrentWallpaper", QString()), path);
    QCOMPARE(QDir(temp.path()).entryList({"cal*"}, QDir::Files), QStringList());
}

void TestWallpaperManager::unwritableTempFolderChangesNothing()
{
    CommandRecorder recorder;
    WallpaperManager::getInstance()->SetWallpaperFromFile(photo);
    const QString current = lastPicture(recorder);

    // A regular file cannot hold files, not even for the superuser.
    qputenv("TMPDIR", QFile::encodeName(photo));
    QTest::ignoreMessage(QtDebugMsg,
        QRegularExpression(
            "^Failed to save resized wallpaper to \"" + QRegularExpression::escape(photo) + "/[0-9a-f-]{36}\\.jpg\"$"));
    WallpaperManager::getInstance()->SetWallpaperFromFile(photo);
    QCOMPARE(recorder.commands().size(), 1);
    QVERIFY(QFile::exists(current));
}

void TestWallpaperManager::failingDesktopToolKeepsThePicture()
{
    CommandRecorder recorder;
    WallpaperManager::getInstance()->SetWallpaperFromFile(photo);
    const QString current = lastPicture(recorder);

    recorder.result.exitCode = 1;
    WallpaperManager::getInstance()->SetWallpaperFromFile(photo);
    QCOMPARE(recorder.commands().size(), 2);
    const QString refused = lastPicture(recorder);
    QVERIFY(refused != current);
    QVERIFY(QFile::exists(current));
    QVERIFY(!QFile::exists(refused));

    recorder.result.exitCode = 0;
    WallpaperManager::getInstance()->SetWallpaperFromFile(photo);
    QVERIFY(QFile::exists(lastPicture(recorder)));
    QVERIFY(!QFile::exists(current));
}

void TestWallpaperManager::changeTimer()
{
    WallpaperManager *engine = WallpaperManager::getInstance();
    CommandRecorder recorder;

    // No photo in any active playlist: a tick changes nothing.
    Settings::set("kChangePicture", 60);
    engine->start();
    QCOMPARE(changeTimers().size(), 1);
    QCOMPARE(recorder.commands().size(), 0);
    engine->stop();

    const QString playlist = FileLocations::playlistFolder + "/Mountains";
    QVERIFY(QDir().mkpath(playlist));
    QVERIFY(QFile::copy(photo, playlist + "/peak.jpg"));
    ImageStore::getInstance()->setActive("Mountains", true);

    engine->start();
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
    QCOMPARE(recorder.commands().size(), 1);
    QCOMPARE(changeTimers().size(), 1);
    QCOMPARE(changeTimers().constFirst().timerId, id);

    QTimerEvent tick(id);
    QCoreApplication::sendEvent(engine, &tick);
    QCOMPARE(recorder.commands().size(), 2);

    // The settings dialog's change of period: stop, then start.
    Settings::set("kChangePicture", 86400);
    engine->stop();
    QCOMPARE(changeTimers().size(), 0);
    engine->start();
    QCOMPARE(recorder.commands().size(), 3);
    QCOMPARE(changeTimers().constFirst().interval, 86400000);

    for (int never : {-1, 0}) {
        Settings::set("kChangePicture", never);
        engine->stop();
        engine->start();
        QCOMPARE(changeTimers().size(), 0);
        QCOMPARE(recorder.commands().size(), 3);
    }
    ImageStore::getInstance()->setActive("Mountains", false);
}

void TestWallpaperManager::calendarCycle_data()
{
    QTest::addColumn<QString>("photoName");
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
    CommandRecorder recorder;
    WallpaperManager *engine = WallpaperManager::getInstance();
    Settings::set("kFontSize", 0);
    Settings::set("kPosition", 3);
    engine->SetWallpaperFromFile(path);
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
    // The small calendar's page area is 264 x 228, painted at the bottom right of the 1600 x 1200 photo.
    const double f = size.width() / 1600.0;
    const QRect calendar(QPoint(qRound((1600 - 32 - 264) * f), qRound((1200 - 228) * f)),
        QPoint(qRound((1600 - 32) * f) - 1, size.height() - 1));
    for (const QPoint &at :
        {calendar.center(), calendar.topLeft() + QPoint(3, 3), calendar.bottomRight() - QPoint(3, 3)})
        VERIFY_COLOR(picture, at, kPage);
    VERIFY_COLOR(picture, calendar.topLeft() - QPoint(4, 4), kBottomRight);
    VERIFY_COLOR(picture, calendar.bottomRight() + QPoint(4, -4), kBottomRight);

    QImage compositeImage;
    QVERIFY(compositeImage.load(temp.filePath(composite), "jpeg"));
    // Made at the size the photo was read at, which may be less than its own.
    const double g = compositeImage.width() / 1600.0;
    QCOMPARE(compositeImage.height(), qRound(1200 * g));
    VERIFY_COLOR(compositeImage, QPoint(qRound((1600 - 32 - 132) * g), qRound((1200 - 114) * g)), kPage);
    VERIFY_COLOR(compositeImage, QPoint(qRound(400 * g), qRound(300 * g)), kTopLeft);
    QFile::remove(temp.filePath(composite));
}

PANORELL_TEST_MAIN(TestWallpaperManager)
#include "tst_wallpapermanager.moc"
