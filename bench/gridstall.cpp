// How long the main window's event loop stalls while its photo grid fills with photos of 6000x4000
// whose thumbnails do not exist yet, in two ways: a playlist listed for the first time (the folder
// scanner makes the thumbnails and the grid shows them) and photos announced one at a time as the
// download queue announces them (each tile is given the photo itself). Prints the longest gap between
// two turns of the event loop and the time until every photo is in the grid and the tiles in view
// show their pictures. Run through bench/run-gridstall-bench.

#include "benchsupport.h"
#include "components/catalog/cabrowser.h"
#include "core/corestate.h"
#include "core/filelocations.h"
#include "core/settings.h"
#include "gridsupport.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <functional>

#include <unistd.h>

namespace {

QTextStream out(stdout);

// Every photo has its grid item and the tiles in view show a picture of `shown` (a placeholder or an
// empty tile does not count).
bool allShown(CABrowser &browser, int count, const QSize &shown)
{
    int pictures = 0;
    return gridOf(browser)->count() >= count && viewShows(gridOf(browser), shown, &pictures);
}

struct Outcome
{
    double longestStallMs = 0;
    double allShownMs = -1;
};

// Runs the event loop until `count` tiles show a picture or `timeoutMs` passes.
Outcome measure(CABrowser &browser, StallMeter &meter, int count, const QSize &shown, int timeoutMs,
    const std::function<void()> &begin)
{
    Outcome outcome;
    QElapsedTimer clock;
    meter.start();
    clock.start();
    begin();
    while (clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (allShown(browser, count, shown)) {
            outcome.allShownMs = clock.nsecsElapsed() / 1e6;
            break;
        }
    }
    outcome.longestStallMs = meter.stop();
    return outcome;
}

void report(const char *name, int count, const Outcome &outcome)
{
    out << QString("%1 %2 photos: longest stall %3 ms, all shown after %4\n")
               .arg(name, -10)
               .arg(count, 4)
               .arg(outcome.longestStallMs, 8, 'f', 1)
               .arg(secondsOrNot(outcome.allShownMs));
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
    parser.addOption({"listed", "photos in the playlist that is listed", "count", "200"});
    parser.addOption({"downloaded", "photos announced as the download queue does", "count", "20"});
    parser.addOption({"timeout", "seconds each part may take", "seconds", "900"});
    parser.addHelpOption();
    parser.process(app);
    const int listed = parser.value("listed").toInt();
    const int downloaded = parser.value("downloaded").toInt();
    const int timeoutMs = parser.value("timeout").toInt() * 1000;

    QDir().mkpath(home.path() + "/Documents");
    FileLocations locations;
    FileLocations::createStructure();
    Settings::initialize();

    // A few distinct photos, each linked under many names: every name is a photo without a thumbnail,
    // and the disk holds only the few.
    const QString sources = home.path() + "/sources";
    QDir().mkpath(sources);
    out << "generating photos...\n";
    out.flush();
    QStringList originals;
    for (int i = 0; i < 6; ++i) {
        const QString path = QString("%1/photo%2.jpg").arg(sources).arg(i);
        makeBenchPhoto(QSize(6000, 4000), quint32(i + 1)).save(path, "JPG", 90);
        originals << path;
    }
    auto fill = [&](const QString &playlist, int count) {
        const QString folder = FileLocations::playlistFolder + "/" + playlist;
        QDir().mkpath(folder);
        QStringList photos;
        for (int i = 0; i < count; ++i) {
            const QString path = QString("%1/%2-%3.jpg").arg(folder, playlist).arg(i, 3, 10, QChar('0'));
            if (::link(QFile::encodeName(originals.at(i % originals.size())).constData(),
                    QFile::encodeName(path).constData())
                != 0)
                qFatal("cannot link %s", qPrintable(path));
            photos << path;
        }
        return photos;
    };
    fill("Listed", listed);
    QDir().mkpath(FileLocations::playlistFolder + "/Downloaded");

    CABrowser browser;
    openBenchWindow(browser);

    const QSize shown(216, 144); // a 3:2 photo in the 256x144 box
    StallMeter meter;
    out << "6000x4000 photos, thumbnails made for the first time\n";
    const Outcome listing = measure(browser, meter, listed, shown, timeoutMs, [&] {
        Settings::set("kSelectedPlaylist", "Listed");
        browser.refreshPlaylists();
    });
    report("listed", listed, listing);

    // The download queue brings one photo a pass and announces the photo file itself.
    browser.selectPlaylist_Slot("Downloaded");
    settle(1000);
    const QStringList arrivals = fill("Downloaded", downloaded);
    int next = 0;
    QTimer queue;
    queue.setInterval(50);
    QObject::connect(&queue, &QTimer::timeout, [&] {
        if (next < arrivals.size())
            browser.newFile_Slot("Downloaded", arrivals.at(next++));
    });
    const Outcome downloads = measure(browser, meter, downloaded, shown, timeoutMs, [&] { queue.start(); });
    queue.stop();
    report("downloaded", downloaded, downloads);
    CoreState::mainWindow = nullptr;
    return 0;
}
