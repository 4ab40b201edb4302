// What it costs the main window to fill its photo grid with a playlist of many photos whose thumbnails
// exist, as the folder scanner lists it: the main thread's processor time, the longest stall of its
// event loop, the peak growth of the resident memory, and the time until every photo has its grid
// item and the tiles in view show their pictures; then the same for a jump to the end of the grid.
// One playlist size per run, so the peak is that of the one fill. Run through bench/run-gridfill-bench.

#include "benchsupport.h"
#include "components/catalog/cabrowser.h"
#include "components/catalog/cuclickablelabel.h"
#include "components/catalog/imagerecord.h"
#include "components/catalog/resizer.h"
#include "core/corestate.h"
#include "core/filelocations.h"
#include "core/settings.h"
#include "gridsupport.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QListWidget>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>

#include <time.h>
#include <unistd.h>

namespace {

QTextStream out(stdout);

double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// Every picture a tile of the grid holds, in view or not.
qint64 pictureBytes(QListWidget *grid)
{
    qint64 bytes = 0;
    for (const CUClickableLabel *label : grid->viewport()->findChildren<CUClickableLabel *>()) {
        if (const QPixmap *pixmap = label->pixmap())
            bytes += qint64(pixmap->width()) * pixmap->height() * pixmap->depth() / 8;
    }
    return bytes;
}

struct Outcome
{
    double threadMs = 0;
    double wallMs = -1;
    double longestStallMs = 0;
};

// Runs the event loop from `begin` until `done` holds or `timeoutMs` passes; `done` is asked every
// 50 ms, so that asking costs the main thread little, and the loop sleeps while there is nothing to do.
Outcome measure(StallMeter &meter, int timeoutMs, const std::function<void()> &begin, const std::function<bool()> &done)
{
    Outcome outcome;
    QElapsedTimer clock;
    QEventLoop loop;
    QTimer ask;
    ask.setInterval(50);
    QObject::connect(&ask, &QTimer::timeout, &loop, [&] {
        if (done()) {
            outcome.wallMs = clock.nsecsElapsed() / 1e6;
            loop.quit();
        } else if (clock.elapsed() > timeoutMs) {
            loop.quit();
        }
    });
    meter.start();
    const double thread = threadSeconds();
    clock.start();
    ask.start();
    begin();
    loop.exec();
    outcome.threadMs = (threadSeconds() - thread) * 1000;
    outcome.longestStallMs = meter.stop();
    return outcome;
}

void report(const char *name, int photos, const Outcome &outcome)
{
    out << QString("%1 %2 photos: main thread %3 ms, longest stall %4 ms, done after %5\n")
               .arg(name, -6)
               .arg(photos, 6)
               .arg(outcome.threadMs, 9, 'f', 1)
               .arg(outcome.longestStallMs, 7, 'f', 1)
               .arg(secondsOrNot(outcome.wallMs));
    out.flush();
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    useBenchHome(home.path());
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(images);

    QCommandLineParser parser;
    parser.addOption({"photos", "photos in the playlist", "count", "1000"});
    parser.addOption({"timeout", "seconds the fill may take", "seconds", "900"});
    parser.addOption({"burst", "every photo reported at once, as reports queued while the window was busy"});
    parser.addHelpOption();
    parser.process(app);
    const int photos = parser.value("photos").toInt();
    const int timeoutMs = parser.value("timeout").toInt() * 1000;
    const bool burst = parser.isSet("burst");

    QDir().mkpath(home.path() + "/Documents");
    FileLocations locations;
    FileLocations::createStructure();
    Settings::initialize();

    // One photo and its thumbnail, each linked under every name: the scanner finds every thumbnail
    // made and reports each photo at once, and the disk holds only the one pair.
    const QString folder = FileLocations::playlistFolder + "/Many";
    QDir().mkpath(folder);
    const QString original = home.path() + "/photo.jpg";
    makeBenchPhoto(QSize(1200, 800), 1).save(original, "JPG", 90);
    const QString originalThumbnail = Resizer::createThumbnail(original);
    if (!QFileInfo::exists(originalThumbnail))
        qFatal("no thumbnail made of %s", qPrintable(original));
    QStringList reports;
    for (int i = 0; i < photos; ++i) {
        const QString path = QString("%1/many-%2.jpg").arg(folder).arg(i, 5, 10, QChar('0'));
        ImageRecord record;
        record.setInfo(path);
        const QString thumbnail = record.getThumbnailFilepath();
        reports << thumbnail;
        QDir().mkpath(QFileInfo(thumbnail).absolutePath());
        if (::link(QFile::encodeName(original).constData(), QFile::encodeName(path).constData()) != 0
            || ::link(QFile::encodeName(originalThumbnail).constData(), QFile::encodeName(thumbnail).constData()) != 0)
            qFatal("cannot link %s", qPrintable(path));
    }
    QDir().mkpath(FileLocations::playlistFolder + "/Other");

    Settings::set("kSelectedPlaylist", "Other");
    CABrowser browser;
    openBenchWindow(browser);

    QListWidget *grid = gridOf(browser);
    const QSize shown(216, 144); // a 3:2 photo in the 256x144 box
    StallMeter meter;
    // What the stall meter's own timer costs the main thread, part of every figure below.
    const Outcome idle = measure(
        meter, 5000, [] {}, [] { return false; });
    out << QString("idle: main thread %1 ms a second with the stall meter running\n").arg(idle.threadMs / 5, 0, 'f', 1);
    const long before = statusKilobytes("VmRSS");
    const bool peakReset = resetPeak();
    int pictures = 0;
    const Outcome fill = measure(
        meter, timeoutMs,
        [&] {
            if (!burst) {
                browser.selectPlaylist_Slot("Many");
                return;
            }
            Settings::set("kSelectedPlaylist", "Many");
            for (const QString &report : qAsConst(reports)) {
                QMetaObject::invokeMethod(
                    &browser, [&browser, report] { browser.newFile_Slot("Many", report); }, Qt::QueuedConnection);
            }
        },
        [&] { return grid->count() == photos && viewShows(grid, shown, &pictures); });
    const long peak = statusKilobytes("VmHWM");
    report(burst ? "burst" : "fill", photos, fill);
    const qint64 held = pictureBytes(grid);
    const double perPhoto = (peak - before) * 1024.0 / photos;
    out << QString("peak growth %1 MB (%2), %3 kB a photo; tile pictures held %4 MB, %5 kB a photo beyond "
                   "them; %6 tiles in view\n")
               .arg((peak - before) / 1024.0, 0, 'f', 1)
               .arg(peakReset ? QStringLiteral("peak reset before the fill") : QStringLiteral("process peak"))
               .arg(perPhoto / 1024, 0, 'f', 1)
               .arg(held / 1048576.0, 0, 'f', 1)
               .arg((perPhoto - double(held) / photos) / 1024, 0, 'f', 1)
               .arg(pictures);
    out.flush();

    const Outcome jump = measure(
        meter, timeoutMs, [&] { grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum()); },
        [&] { return viewShows(grid, shown, &pictures); });
    report("jump", photos, jump);
    CoreState::mainWindow = nullptr;
    return 0;
}
