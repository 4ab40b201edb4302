// Times the making of a wallpaper (read the photo, scale it to cover the screen, write the JPEG the
// desktop is pointed at) against ImageMagick's convert doing the same resize, on generated camera-size
// photos for a 2560x1440 screen, and measures the peak memory of one preparation. Run through
// bench/run-wallpaper-bench.

#include "app/wallpapermanager.h"
#include "benchsupport.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

constexpr int kRuns = 7;
const QSize kScreen(2560, 1440);

QTextStream out(stdout);

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Soft shapes over a sky-like gradient with sensor-like noise, saved as a camera would (quality 92),
// so the file carries as much entropy-coded detail as a real photo of its size.
QString makePhoto(const QSize &size, const QString &path)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(40, 90, 170));
    sky.setColorAt(0.6, QColor(200, 170, 120));
    sky.setColorAt(1, QColor(60, 90, 40));
    painter.fillRect(image.rect(), sky);
    QRandomGenerator shapes(7);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 400; ++i) {
        painter.setBrush(QColor::fromHsv(int(shapes.bounded(360u)), 120, 200, 90));
        const int r = int(shapes.bounded(size.width() / 12));
        painter.drawEllipse(QPoint(int(shapes.bounded(size.width())), int(shapes.bounded(size.height()))), r, r / 2);
    }
    painter.end();
    QRandomGenerator noise(11);
    for (int y = 0; y < size.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int n = int(noise.bounded(24u)) - 12;
            const QRgb p = line[x];
            line[x] = qRgb(qBound(0, qRed(p) + n, 255), qBound(0, qGreen(p) + n, 255), qBound(0, qBlue(p) + n, 255));
        }
    }
    image.save(path, "jpeg", 92);
    return path;
}

// The calendar as the engine paints it: a translucent panel of the medium size.
QPixmap makeCalendar()
{
    QPixmap calendar(379, 381);
    calendar.fill(Qt::transparent);
    QPainter painter(&calendar);
    painter.setBrush(QColor(16, 24, 40, 184));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(calendar.rect().adjusted(9, 9, -9, -9), 12, 12);
    return calendar;
}

// One wallpaper, as the engine makes it; false when the photo could not be read or written.
bool prepareOnce(const QString &photo, const QString &target, const QPixmap *calendar)
{
    const WallpaperImage::Result result = WallpaperImage::prepare(photo, kScreen, calendar, 3);
    if (result.isNull())
        return false;
    if (calendar && !WallpaperImage::saveJpeg(result.picture, target + ".cal.jpg"))
        return false;
    return WallpaperImage::save(result, target);
}

double timeOurs(const QString &photo, const QString &target, const QPixmap *calendar)
{
    std::vector<double> runs;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer clock;
        clock.start();
        if (!prepareOnce(photo, target, calendar))
            qFatal("could not prepare %s", qPrintable(photo));
        runs.push_back(clock.nsecsElapsed() / 1e6);
    }
    return median(runs);
}

// Whole runs of a program, start-up included, as a user would start either tool once per photo.
double timeProgram(const QString &program, const QStringList &arguments)
{
    std::vector<double> runs;
    for (int i = 0; i < kRuns; ++i) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        process.start(program, arguments);
        if (!process.waitForFinished(120000) || process.exitCode() != 0)
            qFatal("%s failed", qPrintable(program));
        runs.push_back(clock.nsecsElapsed() / 1e6);
    }
    return median(runs);
}

// What one child run of this program prints: the growth of its resident memory in kilobytes.
long childPeak(const QStringList &arguments)
{
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        qFatal("child run failed");
    return process.readAllStandardOutput().trimmed().toLong();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"convert", "ImageMagick's convert.", "path", "/usr/bin/convert"});
    parser.addOption({"one", "Child run: prepare one wallpaper.", "photo"});
    parser.addOption(
        {"measure", "Child run: after reading this small photo, print how far the memory grows.", "photo"});
    parser.addOption({"to", "Child run: the wallpaper file.", "file"});
    parser.addOption({"calendar", "Child run: with the calendar."});
    parser.addOption({"photos", "Use the *.jpg files of this folder.", "folder"});
    parser.addHelpOption();
    parser.process(app);

    if (parser.isSet("one")) {
        const QPixmap calendar = makeCalendar();
        // The image plug-ins and the painting engine are loaded first, so only the photo's own work
        // is measured.
        const bool measure = parser.isSet("measure");
        if (measure && (QImage(parser.value("measure")).isNull() || !resetPeak()))
            return 1;
        const long before = statusKilobytes("VmRSS");
        if (!prepareOnce(parser.value("one"), parser.value("to"), parser.isSet("calendar") ? &calendar : nullptr))
            return 1;
        if (measure)
            out << statusKilobytes("VmHWM") - before << Qt::endl;
        return 0;
    }

    QTemporaryDir work;
    QStringList photos;
    if (parser.isSet("photos")) {
        for (const QFileInfo &file : QDir(parser.value("photos")).entryInfoList({"*.jpg"}, QDir::Files, QDir::Name))
            photos << file.absoluteFilePath();
    } else {
        out << "generating photos..." << Qt::endl;
        photos << makePhoto(QSize(6000, 4000), work.filePath("photo-6000x4000.jpg"))
               << makePhoto(QSize(4000, 3000), work.filePath("photo-4000x3000.jpg"))
               << makePhoto(QSize(2560, 1920), work.filePath("photo-2560x1920.jpg"));
    }
    const QString small = work.filePath("small.jpg");
    QImage(64, 64, QImage::Format_RGB32).save(small, "jpeg");
    const QString convert = parser.value("convert");
    const QPixmap calendar = makeCalendar();
    const QString self = QCoreApplication::applicationFilePath();
    const QString target = work.filePath("wallpaper.jpg");

    out << "screen " << kScreen.width() << "x" << kScreen.height() << ", median of " << kRuns
        << " runs, milliseconds\n\n";
    out << "| photo | ours | ours, calendar on | ours-proc | convert | convert/ours-proc | convert/ours |\n";
    out << "|---|---|---|---|---|---|---|\n";
    for (const QString &photo : photos) {
        const QSize size = QImage(photo).size();
        const double ours = timeOurs(photo, target, nullptr);
        const double withCalendar = timeOurs(photo, target, &calendar);
        const double proc = timeProgram(self, {"--one", photo, "--to", target});
        const double magick = timeProgram(convert, {photo, "-resize", "2560x1440^", "-quality", "100", target});
        out << "| " << size.width() << "x" << size.height() << " | " << QString::number(ours, 'f', 1) << " | "
            << QString::number(withCalendar, 'f', 1) << " | " << QString::number(proc, 'f', 1) << " | "
            << QString::number(magick, 'f', 1) << " | " << QString::number(magick / proc, 'f', 2) << " | "
            << QString::number(magick / ours, 'f', 2) << " |" << Qt::endl;
    }

    out << "\npeak growth of the resident memory while one wallpaper is made, against a full decode of the"
           " photo (4 bytes a pixel):\n\n";
    out << "| photo | calendar | peak growth (MB) | full decode (MB) | ratio |\n|---|---|---|---|---|\n";
    for (const QString &photo : photos) {
        const QSize size = QImage(photo).size();
        const double full = 4.0 * size.width() * size.height() / (1024.0 * 1024.0);
        for (bool withCalendar : {false, true}) {
            QStringList arguments {"--one", photo, "--to", target, "--measure", small};
            if (withCalendar)
                arguments << "--calendar";
            const double peak = childPeak(arguments) / 1024.0;
            out << "| " << size.width() << "x" << size.height() << " | " << (withCalendar ? "on" : "off") << " | "
                << QString::number(peak, 'f', 1) << " | " << QString::number(full, 'f', 1) << " | "
                << QString::number(peak / full, 'f', 2) << " |" << Qt::endl;
        }
    }
    return 0;
}
