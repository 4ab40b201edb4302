/*
 * Checks how a folder of playlists is listed: one announcement per sub-folder, an empty
 * end-of-list marker, then a lead thumbnail or "empty-flag" per playlist. Each worker test builds
 * its own root folder, attaches a Recorder before starting the thread, calls requestListing and
 * compares the recorded sequence of events. Other tests cover how requests merge while a listing
 * runs, and that none is lost around the worker's sleep. The last test goes through the singleton
 * facade, which lists the real playlist folder.
 */
#include "components/catalog/caplaylistleadimage.h"
#include "support/hermetichome.h"
#include "support/photofiles.h"
#include "support/waiting.h"

#include "components/catalog/imagerecord.h"
#include "components/catalog/resizer.h"
#include "core/filelocations.h"

#include <QApplication>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <random>

using PhotoFiles::setModified;
using PhotoFiles::writeBytes;
using PhotoFiles::writeJpeg;
using TestSupport::waitForCount;
using TestSupport::waitUntil;

// What the strip receives, in arrival order: "name" for an announcement, "|" for the end-of-list
// marker, "name=thumbnail" for a lead thumbnail.
class Recorder : public QObject
{
public:
    // The Recorder is the context object of both connections, so they end when it is destroyed.
    // The tests create it as a local while the fixture still owns the worker, hence the worker
    // outlives it.
    explicit Recorder(CAPlaylistLeadImageWorkerThread *worker)
    {
        connect(worker, &CAPlaylistLeadImageWorkerThread::newCategory_Signal, this,
            [this](bool fromCatalog, QString category, QString path, bool select) {
                // The marker is recognised by category and path both being empty; an empty
                // category with a path would be recorded as an empty string.
                events << (category.isEmpty() && path.isEmpty() ? QString("|") : category);
                paths << path;
                // Folds both booleans into one, so a single contains(true) shows whether either
                // was ever set. The paths and flags lists grow with announcements and markers but
                // not with thumbnails, so their indexes stop matching events after the first
                // marker.
                flags << (fromCatalog || select);
            });
        connect(worker, &CAPlaylistLeadImageWorkerThread::newFile_Signal, this,
            [this](QString category, QString url) { events << category + "=" + url; });
    }

    // The number of markers equals the number of listings whose announcements are complete, though
    // their thumbnails may still be on the way.
    int markers() const { return events.count("|"); }

    QStringList events;
    QStringList paths;
    QList<bool> flags;
};

class TestCAPlaylistLeadImage : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CAPlaylistLeadImageWorkerThread> worker;
    // Folder that the current test lists as if it were the playlist folder; init() sets it anew
    // before each test and data row.
    QString root;

    QString folder(const QString &name) const { return root + "/" + name; }

    static QString thumbnailOf(const QString &photo)
    {
        ImageRecord record;
        record.setInfo(photo);
        return record.getThumbnailFilepath();
    }

private slots:
    void initTestCase()
    {
        FileLocations locations;
        FileLocations::createStructure();
    }

    void init()
    {
        root = FileLocations::docsFolder + "/lister-" + QTest::currentTestFunction();
        // Rows of one data-driven test share a function name and so a root; without the removal,
        // files of one row would show up in the next.
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        worker = std::make_unique<CAPlaylistLeadImageWorkerThread>();
    }

    void cleanup() { worker.reset(); }

    void announcesAllThenMarkerThenLeadThumbnails()
    {
        const QDateTime noon(QDate(2024, 5, 1), QTime(12, 0));
        // The lead is the newest file, whatever its name.
        QVERIFY(writeJpeg(folder("beach") + "/a-old.jpg"));
        // By name a-old.jpg would come first, so expecting z-new.jpg shows that the modification
        // time decides.
        QVERIFY(writeJpeg(folder("beach") + "/z-new.jpg"));
        QVERIFY(setModified(folder("beach") + "/a-old.jpg", noon));
        QVERIFY(setModified(folder("beach") + "/z-new.jpg", noon.addSecs(60)));
        QVERIFY(writeJpeg(folder("Alps") + "/peak.jpg"));
        QDir().mkpath(folder("city"));
        // A playlist with nothing but a hidden file is still announced, but its lead is
        // "empty-flag".
        QVERIFY(writeBytes(folder("city") + "/.hidden.jpg", "x"));
        QVERIFY(writeJpeg(folder(".cache") + "/hidden-playlist.jpg"));
        // The dot must not be taken for the start of a suffix: the category has to arrive as
        // "trip.2019", not "trip".
        QVERIFY(writeJpeg(folder("trip.2019") + "/day1.jpg"));
        QVERIFY(writeBytes(root + "/loose-file.jpg", "not a playlist"));

        Recorder recorder(worker.get());
        worker->start();
        worker->requestListing(root);
        // Four announcements, one marker and four leads make nine events. The hidden folder and
        // the loose file would raise that number.
        QVERIFY(waitUntil([&] { return recorder.events.size() >= 9; }));
        QTest::qWait(50);

        const QString alps = thumbnailOf(folder("Alps") + "/peak.jpg");
        const QString beach = thumbnailOf(folder("beach") + "/z-new.jpg");
        const QString trip = thumbnailOf(folder("trip.2019") + "/day1.jpg");
        QCOMPARE(recorder.events,
            (QStringList {"Alps", "beach", "city", "trip.2019", "|", "Alps=" + alps, "beach=" + beach,
                "city=empty-flag", "trip.2019=" + trip}));
        // Only the first four paths are compared, since the fifth belongs to the marker and is
        // empty.
        QCOMPARE(recorder.paths.mid(0, 4),
            (QStringList {QFileInfo(folder("Alps")).absoluteFilePath(), QFileInfo(folder("beach")).absoluteFilePath(),
                QFileInfo(folder("city")).absoluteFilePath(), QFileInfo(folder("trip.2019")).absoluteFilePath()}));
        QVERIFY(!recorder.flags.contains(true));
        for (const QString &thumbnail : {alps, beach, trip})
            QVERIFY2(QFileInfo::exists(thumbnail), qPrintable(thumbnail));
    }

    void noPlaylistsGiveOnlyTheMarker_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("no sub-folders") << true;
        QTest::newRow("missing folder") << false;
    }

    void noPlaylistsGiveOnlyTheMarker()
    {
        QFETCH(bool, exists);
        // Gives the root a file but no sub-folder, so the first row covers a folder that is not
        // empty yet holds no playlists.
        QVERIFY(writeBytes(root + "/file.jpg", "x"));
        if (!exists)
            QDir(root).removeRecursively();
        Recorder recorder(worker.get());
        worker->start();
        worker->requestListing(root);
        QVERIFY(waitUntil([&] { return recorder.markers() == 1; }));
        QTest::qWait(50);
        QCOMPARE(recorder.events, QStringList {"|"});
    }

    // Requests made while a listing runs merge into exactly one further listing. The worker is held
    // inside its first listing, so the requests land there however loaded the machine is.
    void requestsDuringAListingMergeIntoOneMore()
    {
        for (const QString &name : {"one", "two", "three"})
            QVERIFY(writeJpeg(folder(name) + "/photo.jpg"));
        QSemaphore entered;
        QSemaphore release;
        bool first = true;
        // The direct connection runs the lambda on the worker's own thread, so acquire() holds up
        // the listing itself. The worker object lives in the test's thread, so a default
        // connection would run the lambda there and block the test instead.
        connect(
            worker.get(), &CAPlaylistLeadImageWorkerThread::newCategory_Signal, worker.get(),
            [&](bool, QString category, QString, bool) {
                // Stops at the first marker, when the three names have been announced but no lead
                // has been sent. The flag lets the second listing pass without waiting.
                if (category.isEmpty() && first) {
                    first = false;
                    entered.release();
                    release.acquire();
                }
            },
            Qt::DirectConnection);
        Recorder recorder(worker.get());
        worker->start();
        worker->requestListing(root);
        // Blocks without running an event loop, which is enough because the lambda releases the
        // semaphore directly from the worker. Past this point the worker is known to be inside its
        // first listing.
        QVERIFY(entered.tryAcquire(1, 5000));
        worker->requestListing(root);
        worker->requestListing(root);
        release.release();

        // One listing of three playlists is 3 names, 1 marker and 3 leads, so two listings give 14
        // events.
        QVERIFY(waitUntil([&] { return recorder.markers() == 2 && recorder.events.size() == 14; }));
        // Long enough for a third listing to show up if the two requests had not been merged.
        QTest::qWait(200);
        QCOMPARE(recorder.markers(), 2);
        QCOMPARE(recorder.events.size(), 14);
        QCOMPARE(recorder.events.mid(7), recorder.events.mid(0, 7));
    }

    // Each round adds a playlist and asks once, at a random moment: during a listing, as it ends, or
    // while the worker sleeps. The round's listing must show the new playlist; a wake-up lost between
    // the worker's test for work and its sleep would leave the round unanswered.
    void noRequestIsLostUnderLoad()
    {
        QVERIFY(writeJpeg(folder("busy") + "/photo.jpg"));
        Recorder recorder(worker.get());
        worker->start();
        std::mt19937 random(3);
        for (int round = 0; round < 150; ++round) {
            // Padded to three digits, so round 7 gives "round-007". The name is new in each round,
            // so an event left from an earlier listing cannot satisfy the wait below.
            const QString name = QString("round-%1").arg(round, 3, 10, QChar('0'));
            QDir().mkpath(folder(name));
            // Up to 11999 microseconds. The previous round ended as soon as its name was
            // announced, so that listing may still be sending its marker and leads when this
            // request arrives.
            QThread::usleep(random() % 12000);
            worker->requestListing(root);
            QVERIFY2(waitUntil([&] { return recorder.events.contains(name); }, 5000), qPrintable(name));
        }
    }

    void facadeStartsOnceAndListsThePlaylistFolder()
    {
        // The facade test uses the real playlist folder rather than a root of its own, so
        // leftovers have to go for the exact comparison below to hold.
        QDir(FileLocations::playlistFolder).removeRecursively();
        QVERIFY(writeJpeg(FileLocations::playlistFolder + "/Favorites/fav.jpg"));
        CAPlaylistLeadImage *lister = CAPlaylistLeadImage::getInstance();
        QStringList events;
        QList<QThread *> threads;
        connect(lister, &CAPlaylistLeadImage::newCategory_Signal, this, [&](bool, QString category, QString, bool) {
            events << (category.isEmpty() ? QString("|") : category);
            threads << QThread::currentThread();
        });
        connect(lister, &CAPlaylistLeadImage::newFile_Signal, this, [&](QString category, QString url) {
            events << category + "=" + url;
            threads << QThread::currentThread();
        });
        // Requested before the first start, and start is then called twice; taken together these
        // must produce one listing, not two or three.
        lister->fetchPlaylistLeadFolder(FileLocations::playlistFolder);
        lister->start();
        lister->start();
        QVERIFY(waitUntil([&] { return events.size() >= 3; }, 5000));
        QTest::qWait(300);
        QCOMPARE(events,
            (QStringList {
                "Favorites", "|", "Favorites=" + thumbnailOf(FileLocations::playlistFolder + "/Favorites/fav.jpg")}));
        // Equal numbers mean that every recorded signal, announcement or thumbnail, arrived on the
        // GUI thread.
        QCOMPARE(threads.count(qApp->thread()), threads.size());
    }
};

PANORELL_TEST_MAIN(TestCAPlaylistLeadImage)
#include "tst_caplaylistleadimage.moc"
