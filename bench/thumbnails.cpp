// Times the playlist thumbnails against the tools a user would pick instead, on generated photos of
// the sizes the service delivers (6000x4000 and 1920x1080), and measures the peak memory of making
// one 6000x4000 thumbnail. Run through bench/run-thumbnail-bench.

#include "filelocations.h"
#include "resizer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRuns = 7;

QTextStream out(stdout);

long peakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Gradients with fine noise, so the JPEG carries detail the way a photo does.
QImage makePhoto(const QSize &size, quint32 seed)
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

QString thumbnailOf(const QString &photo)
{
    return FileLocations::panorellFolder + "/PlaylistCache/Bench/" + QFileInfo(photo).completeBaseName()
        + "-256x144.jpg";
}

double timeInProcess(const QString &photo)
{
    std::vector<double> runs;
    for (int i = 0; i < kRuns; ++i) {
        QFile::remove(thumbnailOf(photo));
        QElapsedTimer clock;
        clock.start();
        Resizer::createThumbnail(photo);
        runs.push_back(clock.nsecsElapsed() / 1e6);
    }
    return median(runs);
}

// Wall time of one whole program run, median of kRuns; -1 when the program failed.
double timeProgram(const QString &program, const QStringList &arguments, const std::function<void()> &before = {})
{
    std::vector<double> runs;
    for (int i = 0; i < kRuns; ++i) {
        if (before)
            before();
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        process.start(program, arguments);
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return -1;
        runs.push_back(clock.nsecsElapsed() / 1e6);
    }
    return median(runs);
}

long childPeak(const QString &self, const QStringList &arguments)
{
    QProcess process;
    process.start(self, arguments);
    process.waitForFinished(120000);
    return QString::fromLatin1(process.readAllStandardOutput()).trimmed().toLong();
}

QString ratio(double theirs, double ours)
{
    return theirs < 0 ? QStringLiteral("-") : QString::number(theirs / ours, 'f', 2);
}

} // namespace

int main(int argc, char **argv)
{
    // A private home: the thumbnails go to the data folder of a temporary documents folder.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qunsetenv("XDG_DOCUMENTS_DIR");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config"));
    QCoreApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addOption({"vips", "vipsthumbnail program", "path", "vipsthumbnail"});
    parser.addOption({"convert", "ImageMagick convert program", "path", "convert"});
    parser.addOption({"one", "make one thumbnail and print the peak memory in KiB", "photo"});
    parser.addOption({"baseline", "print the peak memory in KiB of a run that makes no thumbnail"});
    parser.addOption({"photos", "folder of photos to use in place of generated ones", "folder"});
    parser.addHelpOption();
    parser.process(app);

    QDir().mkpath(home.path() + "/Documents");
    FileLocations locations;

    if (parser.isSet("one") || parser.isSet("baseline")) {
        // Both runs load the image plug-ins, so the difference is the thumbnail's own memory.
        QImageReader(":/no-such-file.jpg").read();
        if (parser.isSet("one")) {
            const QString photo = parser.value("one");
            const QString thumbnail = Resizer::createThumbnail(photo);
            if (!QFileInfo::exists(thumbnail))
                return 1;
        }
        out << peakKilobytes() << "\n";
        return 0;
    }

    const QString playlist = FileLocations::playlistFolder + "/Bench";
    QDir().mkpath(playlist);
    QStringList photos;
    if (parser.isSet("photos")) {
        for (const QFileInfo &file : QDir(parser.value("photos")).entryInfoList({"*.jpg"}, QDir::Files, QDir::Name)) {
            const QString copy = playlist + "/" + file.fileName();
            QFile::copy(file.absoluteFilePath(), copy);
            photos << copy;
        }
    } else {
        const QList<QSize> sizes = {{6000, 4000}, {6000, 4000}, {6000, 4000}, {1920, 1080}, {1920, 1080}, {1920, 1080}};
        out << "generating " << sizes.size() << " photos...\n";
        out.flush();
        for (int i = 0; i < sizes.size(); ++i) {
            const QString path
                = QString("%1/photo%2-%3x%4.jpg").arg(playlist).arg(i).arg(sizes[i].width()).arg(sizes[i].height());
            makePhoto(sizes[i], quint32(i + 1)).save(path, "JPG", 90);
            photos << path;
        }
    }

    const QString self = QCoreApplication::applicationFilePath();
    const QString vips = parser.value("vips");
    const QString convert = parser.value("convert");
    const QString scratch = home.path() + "/scratch";
    QDir().mkpath(scratch);

    out << "median of " << kRuns << " runs per photo, milliseconds\n";
    out << QString("%1 %2 %3 %4 %5 %6 %7\n")
               .arg("photo", -24)
               .arg("ours", 8)
               .arg("ours-proc", 10)
               .arg("vips", 8)
               .arg("convert", 8)
               .arg("vips/ours", 10)
               .arg("convert/ours", 13);
    for (const QString &photo : qAsConst(photos)) {
        const double ours = timeInProcess(photo);
        const double oursProcess = timeProgram(self, {"--one", photo}, [&] { QFile::remove(thumbnailOf(photo)); });
        const double vipsTime = timeProgram(vips, {"-s", "256x144", "-o", scratch + "/%s-vips.jpg", photo});
        const double convertTime = timeProgram(convert, {photo, "-thumbnail", "256x144", scratch + "/convert.jpg"});
        out << QString("%1 %2 %3 %4 %5 %6 %7\n")
                   .arg(QFileInfo(photo).fileName(), -24)
                   .arg(ours, 8, 'f', 1)
                   .arg(oursProcess, 10, 'f', 1)
                   .arg(vipsTime, 8, 'f', 1)
                   .arg(convertTime, 8, 'f', 1)
                   .arg(ratio(vipsTime, oursProcess), 10)
                   .arg(ratio(convertTime, oursProcess), 13);
        out.flush();
    }
    out << "ratios compare whole program runs (ours-proc), since each tool starts once per photo\n";

    const auto large = std::find_if(
        photos.cbegin(), photos.cend(), [](const QString &p) { return QImageReader(p).size() == QSize(6000, 4000); });
    if (large != photos.cend()) {
        QFile::remove(thumbnailOf(*large));
        const long baseline = childPeak(self, {"--baseline"});
        const long one = childPeak(self, {"--one", *large});
        const double fullDecodeMB = 6000.0 * 4000 * 4 / 1e6;
        out << QString("peak memory, one 6000x4000 photo: %1 MB above a run without it (process peak %2 MB); "
                       "a full decode alone is %3 MB, the goal under %4 MB\n")
                   .arg((one - baseline) * 1024 / 1e6, 0, 'f', 1)
                   .arg(one * 1024 / 1e6, 0, 'f', 1)
                   .arg(fullDecodeMB, 0, 'f', 0)
                   .arg(fullDecodeMB / 4, 0, 'f', 0);
    }
    return 0;
}
