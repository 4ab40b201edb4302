// Times the playlist thumbnails against the tools a user would pick instead, on generated photos of
// the sizes the service delivers (6000x4000 and 1920x1080, baseline and progressive), with the DC
// scans of progressive photos and with the whole decode side by side, and measures the peak memory of
// making one large thumbnail each way. Run through bench/run-thumbnail-bench.

#include "benchsupport.h"
#include "components/catalog/resizer.h"
#include "core/boundedimagereader.h"
#include "core/filelocations.h"
#include "core/jpegscans.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// An odd number, so the median is a value that was measured: with 7 runs it is the fourth
// smallest.
constexpr int kRuns = 7;

QTextStream out(stdout);

// The kernel keeps this as a high-water mark for the life of the process, in KiB on Linux. It
// never falls again, so two ways of making a thumbnail can only be compared in separate processes.
long peakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Takes its own copy to sort and needs at least one value. An even count yields the upper of the
// two middle values, not their mean.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The cache path for a photo of the "Bench" playlist; the folder name must stay the same as the
// one main() creates. Only the last extension is dropped, so photo0-6000x4000.jpg becomes
// photo0-6000x4000-256x144.jpg.
QString thumbnailOf(const QString &photo)
{
    return FileLocations::panorellFolder + "/PlaylistCache/Bench/" + QFileInfo(photo).completeBaseName()
        + "-256x144.jpg";
}

// Reads the coding from the JPEG's own structure, not from the file name. A photo that cannot be
// opened counts as baseline.
bool isProgressive(const QString &photo)
{
    QFile file(photo);
    return file.open(QIODevice::ReadOnly) && JpegScans::walk(&file, false).progressive;
}

// The DC switch is static, so it holds for the whole process; it is turned back on before
// returning, and later calls do not inherit the "whole" setting.
double timeInProcess(const QString &photo, bool dcScans)
{
    BoundedImageReader::setDcScansAllowed(dcScans);
    std::vector<double> runs;
    for (int i = 0; i < kRuns; ++i) {
        // The old thumbnail goes before the clock starts, so each run begins without one and the
        // deletion is not timed.
        QFile::remove(thumbnailOf(photo));
        QElapsedTimer clock;
        clock.start();
        Resizer::createThumbnail(photo);
        runs.push_back(clock.nsecsElapsed() / 1e6);
    }
    BoundedImageReader::setDcScansAllowed(true);
    return median(runs);
}

// Wall time of one whole program run, median of kRuns; -1 when the program failed.
double timeProgram(const QString &program, const QStringList &arguments, const std::function<void()> &before = {})
{
    std::vector<double> runs;
    for (int i = 0; i < kRuns; ++i) {
        // Runs ahead of the clock, like the removal in timeInProcess().
        if (before)
            before();
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        process.start(program, arguments);
        // The wait also fails when the program cannot be started or needs more than 120 seconds.
        // One bad run gives up the whole series, so a median never rests on fewer than kRuns
        // values.
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return -1;
        runs.push_back(clock.nsecsElapsed() / 1e6);
    }
    return median(runs);
}

// Relies on the child printing a single bare number to standard output. Text that is no number, or
// no output, comes back as 0.
long childPeak(const QString &self, const QStringList &arguments)
{
    QProcess process;
    process.start(self, arguments);
    process.waitForFinished(120000);
    return QString::fromLatin1(process.readAllStandardOutput()).trimmed().toLong();
}

// Above 1 the other tool is slower: 300 ms against 150 ms gives 2.00. The -1 of a failed
// timeProgram() becomes a dash.
QString ratio(double theirs, double ours)
{
    return theirs < 0 ? QStringLiteral("-") : QString::number(theirs / ours, 'f', 2);
}

} // namespace

int main(int argc, char **argv)
{
    // Child runs pass through here too, so each one gets a temporary home of its own, deleted when
    // it ends.
    QTemporaryDir home;
    useBenchHome(home.path());
    QCoreApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addOption({"vips", "vipsthumbnail program", "path", "vipsthumbnail"});
    parser.addOption({"convert", "ImageMagick convert program", "path", "convert"});
    parser.addOption({"one", "make one thumbnail and print the peak memory in KiB", "photo"});
    parser.addOption({"whole", "with --one: decode the whole photo, not its DC scans"});
    parser.addOption({"baseline", "print the peak memory in KiB of a run that makes no thumbnail"});
    parser.addOption({"photos", "folder of photos to use in place of generated ones", "folder"});
    parser.addHelpOption();
    parser.process(app);

    QDir().mkpath(home.path() + "/Documents");
    FileLocations locations;

    // The child side of childPeak() and of the dc-proc and whole-proc timings. It returns before
    // any photo is generated and must print nothing but the number.
    if (parser.isSet("one") || parser.isSet("baseline")) {
        // Both runs load the image plug-ins, so the difference is the thumbnail's own memory.
        QImageReader(":/no-such-file.jpg").read();
        if (parser.isSet("one")) {
            BoundedImageReader::setDcScansAllowed(!parser.isSet("whole"));
            const QString photo = parser.value("one");
            const QString thumbnail = Resizer::createThumbnail(photo);
            // The exit code is how timeProgram() in the parent learns that no thumbnail was made.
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
            // Works on copies inside the playlist folder, so the user's own folder is only read.
            const QString copy = playlist + "/" + file.fileName();
            QFile::copy(file.absoluteFilePath(), copy);
            photos << copy;
        }
    } else {
        const QList<QSize> sizes = {{6000, 4000}, {6000, 4000}, {6000, 4000}, {1920, 1080}, {1920, 1080}, {1920, 1080}};
        // The 3 are the progressive versions made below, giving 9 in all.
        out << "generating " << sizes.size() + 3 << " photos...\n";
        out.flush();
        for (int i = 0; i < sizes.size(); ++i) {
            const QString path
                = QString("%1/photo%2-%3x%4.jpg").arg(playlist).arg(i).arg(sizes[i].width()).arg(sizes[i].height());
            // Seeds 1 to 6 give photos of equal size different noise, and the same photos on every
            // run.
            makeBenchPhoto(sizes[i], quint32(i + 1)).save(path, "JPG", 90);
            photos << path;
        }
        // The progressive photos photo services and web pages serve, as ImageMagick writes them.
        for (int i : {0, 1, 3}) {
            // Indexes 0, 1 and 3 are two large photos and one small one. Appending to the list
            // leaves these indexes valid, and the QString copy keeps the original path unchanged.
            const QString path = QString(photos.at(i)).replace("/photo", "/progressive");
            QProcess::execute(parser.value("convert"), {photos.at(i), "-interlace", "JPEG", "-quality", "90", path});
            // Without a working convert these photos are left out and the baseline ones are still
            // measured.
            if (QFileInfo::exists(path))
                photos << path;
        }
    }

    const QString self = QCoreApplication::applicationFilePath();
    const QString vips = parser.value("vips");
    const QString convert = parser.value("convert");
    const QString scratch = home.path() + "/scratch";
    QDir().mkpath(scratch);

    out << "median of " << kRuns
        << " runs per photo, milliseconds; \"dc\" decodes a progressive photo from its "
           "DC scans, \"whole\" decodes all of it (the same for baseline photos)\n";
    // The field widths here must match those of the rows below; a negative width aligns to the
    // left.
    out << QString("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10\n")
               .arg("photo", -28)
               .arg("coding", -12)
               .arg("dc", 7)
               .arg("whole", 7)
               .arg("dc-proc", 8)
               .arg("whole-proc", 10)
               .arg("vips", 7)
               .arg("convert", 8)
               .arg("vips/dc-proc", 12)
               .arg("convert/dc-proc", 15);
    for (const QString &photo : qAsConst(photos)) {
        const double dc = timeInProcess(photo, true);
        const double whole = timeInProcess(photo, false);
        const auto clear = [&] { QFile::remove(thumbnailOf(photo)); };
        const double dcProcess = timeProgram(self, {"--one", photo}, clear);
        const double wholeProcess = timeProgram(self, {"--one", photo, "--whole"}, clear);
        // The %s is for vipsthumbnail, which puts the photo's base name there.
        const double vipsTime = timeProgram(vips, {"-s", "256x144", "-o", scratch + "/%s-vips.jpg", photo});
        const double convertTime = timeProgram(convert, {photo, "-thumbnail", "256x144", scratch + "/convert.jpg"});
        out << QString("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10\n")
                   .arg(QFileInfo(photo).fileName(), -28)
                   .arg(isProgressive(photo) ? "progressive" : "baseline", -12)
                   .arg(dc, 7, 'f', 1)
                   .arg(whole, 7, 'f', 1)
                   .arg(dcProcess, 8, 'f', 1)
                   .arg(wholeProcess, 10, 'f', 1)
                   .arg(vipsTime, 7, 'f', 1)
                   .arg(convertTime, 8, 'f', 1)
                   .arg(ratio(vipsTime, dcProcess), 12)
                   .arg(ratio(convertTime, dcProcess), 15);
        out.flush();
    }
    out << "ratios compare whole program runs (dc-proc), since each tool starts once per photo\n";

    // Peak memory of one thumbnail of the largest baseline and the largest progressive photo.
    const long baseline = childPeak(self, {"--baseline"});
    for (bool progressive : {false, true}) {
        QString largest;
        QSize largestSize;
        for (const QString &photo : qAsConst(photos)) {
            const QSize size = QImageReader(photo).size();
            // An empty QSize is -1 by -1, so the area to beat starts at 1. An unreadable photo
            // also comes to 1 and is passed over. Among equal sizes the first one stays.
            if (isProgressive(photo) == progressive
                && size.width() * size.height() > largestSize.width() * largestSize.height()) {
                largest = photo;
                largestSize = size;
            }
        }
        // No photo of this coding, as when convert wrote none.
        if (largest.isEmpty())
            continue;
        long peaks[2] = {};
        // Index 0 is the DC run and index 1 the whole decode, each in a fresh process.
        for (int whole = 0; whole < 2; ++whole) {
            QFile::remove(thumbnailOf(largest));
            QStringList arguments = {"--one", largest};
            if (whole)
                arguments << "--whole";
            peaks[whole] = childPeak(self, arguments);
        }
        // KiB become decimal megabytes: 50000 KiB is 51.2 MB. The full decode counts 4 bytes a
        // pixel, so 6000x4000 comes to 96 MB.
        out << QString("peak memory, %1 (%2x%3, %4): dc %5 MB, whole %6 MB above a run without it (process peaks %7 "
                       "and %8 MB); a full decode alone is %9 MB\n")
                   .arg(QFileInfo(largest).fileName())
                   .arg(largestSize.width())
                   .arg(largestSize.height())
                   .arg(progressive ? "progressive" : "baseline")
                   .arg((peaks[0] - baseline) * 1024 / 1e6, 0, 'f', 1)
                   .arg((peaks[1] - baseline) * 1024 / 1e6, 0, 'f', 1)
                   .arg(peaks[0] * 1024 / 1e6, 0, 'f', 1)
                   .arg(peaks[1] * 1024 / 1e6, 0, 'f', 1)
                   .arg(largestSize.width() * 4.0 * largestSize.height() / 1e6, 0, 'f', 0);
    }
    return 0;
}
