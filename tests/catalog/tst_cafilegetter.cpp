/*
 * Runs the download queue's worker thread, and the facade in front of it, against a local HTTP
 * service and compares three things: the signals sent, the files on disk and the requests
 * received. A typical test queues records, attaches an Events recorder, starts the worker and
 * waits for a number of "close" events, which mark the end of passes. The recorder is attached
 * before the start so that no early event is missed. Worker and playlist folder are new for each
 * test, while the service is shared and has its rules and log cleared; the facade is a single
 * instance that cleanup() does not touch.
 */
#include "components/catalog/cafilegetter.h"
#include "components/catalog/favorites.h"
#include "support/devservice.h"
#include "support/hermetichome.h"
#include "support/imagebytes.h"
#include "support/photofiles.h"
#include "support/programstate.h"
#include "support/waiting.h"

#include "core/filelocations.h"
#include "core/settings.h"
#include "io/networkmanager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using TestSupport::waitUntil;

namespace {
// A small real photo, told apart from the others by its size.
QByteArray photo(int n)
{
    // The number goes into the width: photo(1) is 33x18 and photo(10) is 42x18. Files that should
    // be distinguishable therefore need different numbers.
    return TestSupport::imageBytes(QSize(32 + n, 18));
}
} // namespace

// What the main window would see, in order: "new:<category>:<file name>", "wallpaper:<file name>",
// and "close" at the end of each pass.
class Events : public QObject
{
public:
    // A template because the worker thread and the facade are recorded the same way; a source only
    // has to offer these three signals with matching arguments.
    template<class Source>
    explicit Events(Source *source)
    {
        // Passing this as the context ties the handler to the thread the recorder lives in. A
        // signal sent from the worker thread is queued, so the lists are touched by one thread and
        // need no lock, but an event shows up only once the event loop has run. The connection
        // also ends with the recorder.
        connect(source, &Source::newFile_Signal, this, [this](QString category, QString url) {
            list << "new:" + category + ":" + QFileInfo(url).fileName();
            threads << QThread::currentThread();
        });
        connect(source, &Source::setWallpaper_Signal, this, [this](QString filename) {
            list << "wallpaper:" + QFileInfo(filename).fileName();
            threads << QThread::currentThread();
        });
        connect(source, &Source::closeProgress_Signal, this, [this] {
            list << "close";
            threads << QThread::currentThread();
        });
    }

    // The events up to and including the n-th "close".
    QStringList passes(int n) const
    {
        // The worker goes on making passes while a test compares, so later events are cut off
        // here: "new", "close", "close", "close" with n = 2 gives "new", "close", "close". With
        // fewer than n closes the whole list comes back.
        QStringList result;
        for (const QString &event : list) {
            result << event;
            if (event == "close" && --n == 0)
                break;
        }
        return result;
    }
    QStringList withoutCloses() const
    {
        // For tests where the number of idle passes depends on timing and only the announcements
        // matter.
        QStringList result = list;
        result.removeAll("close");
        return result;
    }

    QStringList list;
    // Grows in step with list: entry i is the thread on which event i was handled.
    QList<QThread *> threads;
};

class TestCAFileGetter : public QObject
{
    Q_OBJECT

private:
    DevService service;
    std::unique_ptr<CAFileGetterWorkerThread> worker;

    // Registers the body for GET requests and returns the full URL to queue. If the rule cannot be
    // set the URL is empty, and the test fails later, at its comparisons.
    QString serve(const QString &path, const QByteArray &body)
    {
        if (!service.setRawAnswer(path, 200, body, "image/jpeg", {}, "GET"))
            return QString();
        return service.urlString() + path;
    }

    // The playlist folder doubles as the category of the announcement: a record for
    // target("Beach", "p1.jpg") is reported as "new:Beach:p1.jpg", although the first argument of
    // addFetchFile() is just "notused".
    static QString target(const QString &playlist, const QString &name)
    {
        return FileLocations::playlistFolder + "/" + playlist + "/" + name;
    }

    // The marker keeps a missing file apart from an empty one, which would otherwise both read as
    // no bytes.
    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QStringList requestedPaths()
    {
        QStringList paths;
        for (const DevRequest &request : service.requests())
            paths << request.path;
        return paths;
    }

private slots:
    void initTestCase()
    {
        TestSupport::prepareFoldersAndSettings();
        QVERIFY2(service.start(), qPrintable(service.errorString()));
        service.pointSettingsAt();
    }

    // The folder is emptied before the new worker exists, so the worker finds neither photos nor
    // partial files of an earlier test.
    void init()
    {
        QVERIFY(service.clearRules());
        service.clearRequests();
        QDir(FileLocations::playlistFolder).removeRecursively();
        worker = std::make_unique<CAFileGetterWorkerThread>();
    }

    // Runs after a failed test as well, so a worker does not live on into the next test, where it
    // could write into the folder or add requests to the shared log.
    void cleanup() { worker.reset(); }

    // One thumbnail and one photo a pass, thumbnails first, each pass closed; only photos are
    // announced, with their playlist and local path.
    void passesTakeOneThumbnailAndOnePhoto()
    {
        const QStringList photos = {"p1", "p2", "p3"};
        const QStringList thumbnails = {"t1", "t2"};
        for (int i = 0; i < photos.size(); ++i)
            worker->addFetchFile("notused", serve("/photos/" + photos[i] + ".jpg", photo(i)),
                target("Beach", photos[i] + ".jpg"), false);
        for (int i = 0; i < thumbnails.size(); ++i)
            worker->addFetchFile("notused", serve("/photos/" + thumbnails[i] + "-256x144.jpg", photo(10 + i)),
                target("Beach", thumbnails[i] + "-256x144.jpg"), false);
        Events events(worker.get());
        worker->start();
        QVERIFY(waitUntil([&] { return events.list.count("close") >= 4; }));

        // Pass 1 takes t1 and p1, pass 2 takes t2 and p2, pass 3 has only p3 left, and pass 4
        // finds nothing and still closes. The thumbnails leave no trace here, which is why the
        // requests are compared as well.
        QCOMPARE(events.passes(4),
            (QStringList {
                "new:Beach:p1.jpg", "close", "new:Beach:p2.jpg", "close", "new:Beach:p3.jpg", "close", "close"}));
        // The photos were queued first, yet t1 is requested before p1: within a pass the kind of
        // record decides, and the queue order counts only among records of the same kind.
        QCOMPARE(requestedPaths(),
            (QStringList {"/photos/t1-256x144.jpg", "/photos/p1.jpg", "/photos/t2-256x144.jpg", "/photos/p2.jpg",
                "/photos/p3.jpg"}));
        QCOMPARE(contents(target("Beach", "p2.jpg")), photo(1));
        QCOMPARE(contents(target("Beach", "t1-256x144.jpg")), photo(10));
    }

    void recordOutcomes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("onDisk");
        QTest::addColumn<bool>("setWallpaper");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("requests");

        // The wallpaper is reported before the new photo, and the comparison depends on that
        // order.
        QTest::newRow("photo for the wallpaper")
            << "/photos/w.jpg" << false << true << QStringList {"wallpaper:w.jpg", "new:Wallpaper:w.jpg"} << 1;
        // An existing file leads to the same two signals without any request.
        QTest::newRow("already on disk") << "/photos/w.jpg" << true << true
                                         << QStringList {"wallpaper:w.jpg", "new:Wallpaper:w.jpg"} << 0;
        // A thumbnail record can still set the wallpaper but is not announced as a new photo. The
        // local name is w.jpg in all rows, so it is the URL that makes the difference.
        QTest::newRow("thumbnail for the wallpaper")
            << "/photos/w-256x144.jpg" << false << true << QStringList {"wallpaper:w.jpg"} << 1;
        // The tag anywhere in the URL makes a thumbnail record; in capitals it does not.
        QTest::newRow("tag in the query") << "/photos/w.jpg?variant=-256x144" << false << false << QStringList() << 1;
        QTest::newRow("tag in capitals") << "/photos/w-256X144.jpg" << false << false
                                         << QStringList {"new:Wallpaper:w.jpg"} << 1;
    }

    void recordOutcomes()
    {
        QFETCH(QString, path);
        QFETCH(bool, onDisk);
        QFETCH(bool, setWallpaper);
        QFETCH(int, requests);
        const QString file = target("Wallpaper", "w.jpg");
        if (onDisk)
            QVERIFY(PhotoFiles::writeBytes(file, "kept"));
        // The service gets the bare path, and the query is put back on the URL that is queued:
        // "/photos/w.jpg?variant=-256x144" is served as "/photos/w.jpg" and requested with
        // "?variant=-256x144" at its end.
        const QString url
            = serve(QUrl(path).path(), photo(1)) + (path.contains('?') ? path.mid(path.indexOf('?')) : "");
        worker->addFetchFile("notused", url, file, setWallpaper);
        Events events(worker.get());
        worker->start();
        // The record is done in the first pass; waiting for a second close gives a repeated
        // announcement or request the chance to show up.
        QVERIFY(waitUntil([&] { return events.list.count("close") >= 2; }));
        QTEST(events.withoutCloses(), "events");
        QCOMPARE(service.requests().size(), requests);
        // The bytes "kept" are no image, so this also shows that a file already on disk is taken
        // as it is, neither checked nor replaced.
        QCOMPARE(contents(file), onDisk ? QByteArray("kept") : photo(1));
    }

    // A failed download announces nothing and leaves no file that a later pass would take for the
    // photo; the queue goes on with the next record.
    void failedDownloadLeavesNoFile_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("not found") << "404";
        QTest::newRow("error page") << "500";
        QTest::newRow("dropped connection") << "drop";
        QTest::newRow("cut-off body") << "truncate";
        // Neither is a photo: the queue must not announce a wallpaper or a new photo for them.
        QTest::newRow("empty photo body") << "empty";
        QTest::newRow("text page served as a photo") << "text";
    }

    void failedDownloadLeavesNoFile()
    {
        QFETCH(QString, fault);
        const QString bad = "/photos/bad.jpg";
        // "404" has no branch: no rule is set for bad.jpg, and the service's own answer for a path
        // it does not know is used.
        if (fault == "500")
            QVERIFY(service.setRawAnswer(bad, 500, "<html>Internal error</html>", "text/html"));
        else if (fault == "drop")
            QVERIFY(service.dropConnection(bad));
        else if (fault == "truncate")
            QVERIFY(service.setRawAnswer(bad, 200, QByteArray(200000, 'x'), "image/jpeg") && service.truncateBody(bad));
        else if (fault == "empty")
            QVERIFY(service.setRawAnswer(bad, 200, photo(1), "image/jpeg") && service.emptyBody(bad));
        else if (fault == "text")
            QVERIFY(service.setRawAnswer(bad, 200, "<html><body>Moved to our new site!</body></html>", "image/jpeg"));
        const QString file = target("Beach", "bad.jpg");
        // Queued with the wallpaper flag, so a bad download that slips through would show up as
        // two events, not just one.
        worker->addFetchFile("notused", service.urlString() + bad, file, true);
        worker->addFetchFile("notused", serve("/photos/good.jpg", photo(2)), target("Beach", "good.jpg"), false);
        Events events(worker.get());
        worker->start();
        QVERIFY(waitUntil([&] { return events.list.count("close") >= 2; }));
        // The failed record uses up its pass, which closes without an announcement, and the good
        // one follows in the next.
        QCOMPARE(events.passes(2), (QStringList {"close", "new:Beach:good.jpg", "close"}));
        QVERIFY(!QFileInfo::exists(file));
        // Hidden files are listed too, because partial downloads have names that start with a dot.
        QCOMPARE(QDir(FileLocations::playlistFolder + "/Beach").entryList(QDir::Files | QDir::Hidden),
            QStringList {"good.jpg"});
    }

    // A reply without a length that breaks off half-way looks finished to the client: the cut photo is
    // not kept, and the next time it is asked for it comes whole.
    void photoCutShortIsFetchedAgain_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::newRow("connection closed") << false;
        QTest::newRow("connection reset") << true;
    }

    void photoCutShortIsFetchedAgain()
    {
        QFETCH(bool, reset);
        const QString path = "/photos/c3f5e1a2-dune-4f4c-9c73-000000000003.jpg";
        bool fetched = false;
        // The reference copy is fetched before the fault is set. The size check makes sure that
        // there is enough of the photo for a cut to fall inside it.
        const QByteArray whole = NetworkManager().synchronousGet(service.urlString() + path, QString(), &fetched);
        QVERIFY(fetched && whole.size() > 20000);
        QVERIFY(service.cutUnsized(path, reset, 1));
        const QString file = target("Favorites", "c3f5e1a2-dune-4f4c-9c73-000000000003.jpg");
        Events events(worker.get());
        worker->addFetchFile("notused", service.urlString() + path, file, false);
        worker->start();
        QVERIFY(waitUntil([&] { return events.list.count("close") >= 1; }));
        // The pass closes without an announcement, so a cut photo is treated like any other failed
        // download.
        QCOMPARE(events.passes(1), QStringList {"close"});
        QCOMPARE(QDir(QFileInfo(file).path()).entryList(QDir::Files | QDir::Hidden), QStringList());

        // The same record goes to the worker that is already running. No rule is cleared in
        // between, so the cut must have applied to the first answer alone.
        worker->addFetchFile("notused", service.urlString() + path, file, false);
        QVERIFY(waitUntil([&] { return events.list.contains("new:Favorites:" + QFileInfo(file).fileName()); }));
        QCOMPARE(contents(file), whole);
    }

    // A download under way is invisible to every reader of the folder, and one that breaks off leaves
    // nothing behind.
    void downloadUnderWayIsNeverTakenForAPhoto()
    {
        const QString path = "/photos/c3f5e1a2-dune-4f4c-9c73-000000000003.jpg";
        QVERIFY(service.truncateBody(path, 3000));
        const QString folder = FileLocations::playlistFolder + "/Favorites";
        worker->addFetchFile(
            "notused", service.urlString() + path, folder + "/c3f5e1a2-dune-4f4c-9c73-000000000003.jpg", true);
        Events events(worker.get());
        worker->start();
        // Matches a leading dot, the file name and ".part-" with a suffix; without QDir::Hidden
        // the dot files would not be listed.
        const auto partials = [&] { return QDir(folder).entryList({".*.part-*"}, QDir::Files | QDir::Hidden); };
        // Waits until the partial file holds some bytes, so that the checks below run in the
        // middle of the download and not before it or after it.
        QVERIFY(waitUntil(
            [&] { return !partials().isEmpty() && QFileInfo(folder + "/" + partials().first()).size() > 0; }));
        // No QDir::Hidden this time: this is the plain listing that a reader of the folder gets,
        // and the partial file must not be in it.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
        Favorites::readFavorites();
        QCOMPARE(Favorites::favorites, QStringList());

        // The record was queued for the wallpaper, yet the broken download may report neither that
        // nor a new photo, and its partial file has to be gone once the pass closes.
        QVERIFY(waitUntil([&] { return events.list.contains("close"); }, 10000));
        QCOMPARE(events.withoutCloses(), QStringList());
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // What a run that was killed in the middle of a download leaves is gone when the next one starts;
    // the user's own files stay, and so does whatever lies behind a playlist that is a link.
    void leftoversOfAnInterruptedRunAreRemovedAtStart()
    {
        QTemporaryDir elsewhere;
        const QString left = target("Beach", ".b1.jpg.part-00c0ffee");
        const QString leftInFavorites = target("Favorites", ".f1.jpg.part-deadbeef");
        // A finished photo, a hidden file without the ".part-" pattern, and a file that does match
        // the pattern but is reached only through the linked playlist. The last one shows that the
        // clean-up does not follow links.
        const QStringList kept
            = {target("Beach", "b1.jpg"), target("Beach", ".notes"), elsewhere.filePath(".l1.jpg.part-12345678")};
        for (const QString &file : QStringList {left, leftInFavorites} + kept)
            QVERIFY(PhotoFiles::writeBytes(file, "x"));
        // Made after the files are written, because init() removed the playlist folder and
        // writeBytes() creates it again; a link cannot be made in a folder that does not exist.
        QVERIFY(QFile::link(elsewhere.path(), FileLocations::playlistFolder + "/Linked"));
        Events events(worker.get());
        worker->start();
        // Nothing is queued, so the first close comes from an idle pass, and the clean-up must be
        // over by then.
        QVERIFY(waitUntil([&] { return events.list.contains("close"); }));
        QVERIFY(!QFileInfo::exists(left));
        QVERIFY(!QFileInfo::exists(leftInFavorites));
        for (const QString &file : kept)
            QVERIFY2(QFileInfo::exists(file), qPrintable(file));
    }

    void idlePassesStillClose()
    {
        Events events(worker.get());
        QElapsedTimer clock;
        // Started before the worker, so thread start-up can only lengthen the measured time. The
        // lower bound is 3 * 300 - 50 = 850 ms, which leaves a little room for timers that fire
        // early.
        clock.start();
        worker->start();
        QVERIFY(waitUntil([&] { return events.list.count("close") >= 4; }));
        // Four passes need three pauses of 300 ms between them.
        QVERIFY2(clock.elapsed() >= 3 * 300 - 50, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(events.withoutCloses().isEmpty());
    }

    // A slow download holds the worker, not its lock: the GUI thread queues at once meanwhile.
    void queueingDuringADownloadDoesNotWait()
    {
        const QString slow = serve("/photos/slow.jpg", photo(4));
        QVERIFY(service.delay("/photos/slow.jpg", 2000));
        worker->addFetchFile("notused", slow, target("Beach", "slow.jpg"), false);
        worker->start();
        // The clock may start only once the request has reached the service; before that the
        // worker might not be downloading yet and the test would prove nothing.
        QVERIFY(service.waitForRequests("/photos/slow.jpg", 1, 5000));
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 20; ++i)
            worker->addFetchFile("notused", slow, target("Beach", QString("q%1.jpg").arg(i)), false);
        // The answer is held back for 2000 ms, so even one call that waited for the download would
        // most likely exceed the limit of 1000 ms. The test ends with records still queued, and
        // cleanup() has to be able to end the worker in that state.
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    }

    // The facade: records queued before start wait for it, the worker starts a second later, and
    // everything reaches receivers on the GUI thread.
    void facadeQueuesUntilStartAndRelaysOnTheGuiThread()
    {
        CAFileGetter *getter = CAFileGetter::getInstance();
        QCOMPARE(CAFileGetter::getInstance(), getter);
        Events events(getter);
        getter->fetchFile("notused", serve("/photos/early.jpg", photo(3)), target("Favorites", "early.jpg"), true);
        // Longer than the 300 ms pause between passes, so a worker that was already running would
        // have picked up the record by now.
        QTest::qWait(400);
        QVERIFY(events.list.isEmpty());
        QCOMPARE(service.requests().size(), 0);

        QElapsedTimer clock;
        clock.start();
        getter->start();
        // A second start() must be harmless: the record is still expected to be announced once, in
        // a single pass.
        getter->start();
        QVERIFY(waitUntil([&] { return events.list.contains("new:Favorites:early.jpg"); }, 5000));
        // The start is put off by about a second; 900 ms leaves a margin of 100 ms for timer
        // inaccuracy.
        QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(events.passes(1), (QStringList {"wallpaper:early.jpg", "new:Favorites:early.jpg", "close"}));
        // Equal counts mean that every recorded event was handled on the GUI thread.
        QCOMPARE(events.threads.count(qApp->thread()), events.threads.size());
        QCOMPARE(contents(target("Favorites", "early.jpg")), photo(3));
    }
};

PANORELL_TEST_MAIN(TestCAFileGetter)
#include "tst_cafilegetter.moc"
