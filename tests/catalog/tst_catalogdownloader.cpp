/*
 * Runs the catalog downloader against a local DevService that plays the web API, and checks what
 * is requested, saved and announced. Most tests call nextPage or fetch directly on a worker whose
 * thread is never started, so the work is done when the call returns and can be compared without
 * waiting. The last test starts the thread through the singleton facade and has to wait for its
 * first poll. The service is shared by the tests, so its rules and request log are cleared before
 * each one, together with the saved photos and the HTTP cache.
 */
#include "components/catalog/cadownloader.h"
#include "support/devservice.h"
#include "support/hermetichome.h"
#include "support/programstate.h"
#include "support/waiting.h"

#include "core/filelocations.h"
#include "core/settings.h"

#include <QDirIterator>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using TestSupport::waitForCount;

// Names of photos, used in the download address below /photos/. Saved files are named after the
// record's uuid instead, so several records can point to the same photo.
static const QString kBeach = "a1f3c9e0-beach-4d2a-9a51-000000000001";
static const QString kPeak = "b2e4d0f1-peak-4e3b-8b62-000000000002";

class TestCADownloader : public QObject
{
    Q_OBJECT

private:
    DevService service;
    std::unique_ptr<CADownloaderWorkerThread> worker;

    // A null string leaves its key out of the record, while an empty but non-null one would be
    // sent as an empty value. That is how the tests build incomplete records.
    QJsonObject asset(const QString &uuid, const QString &photo, const QString &tag)
    {
        QJsonObject record {{"title", "t"}};
        if (!uuid.isNull())
            record["uuid"] = uuid;
        if (!photo.isNull())
            record["url"] = service.urlString() + "/photos/" + photo + ".jpg";
        if (!tag.isNull())
            record["tag"] = tag;
        return record;
    }

    bool answerAssets(const QJsonArray &assets)
    {
        return service.setAnswer("/api/v3/assets", 200, QJsonObject {{"assets", assets}, {"page", 1}}, "GET");
    }

    // The expected place of a photo: tag "beaches" and uuid "own-1" give
    // Panorell-beaches/own-1.jpg below the active folder.
    static QString saved(const QString &tag, const QString &uuid)
    {
        return FileLocations::activeFolder + "/Panorell-" + tag + "/" + uuid + ".jpg";
    }

    // Every file below the documents folder, relative to it, but for the HTTP cache.
    static QStringList filesUnderDocuments()
    {
        QStringList files;
        // Hidden files are included, so a leftover under a dotted name would be noticed too.
        QDirIterator it(FileLocations::docsFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = QDir(FileLocations::docsFolder).relativeFilePath(it.next());
            if (!file.contains("/.cachedir/"))
                files << file;
        }
        // The directory iterator promises no order, so sorting is needed before lists can be
        // compared.
        files.sort();
        return files;
    }

    // Joins each call into "tag path", so that one list comparison covers the number, the order
    // and both arguments of the signals.
    static QStringList announced(const QSignalSpy &spy)
    {
        QStringList result;
        for (const QList<QVariant> &call : spy)
            result << call.at(0).toString() + " " + call.at(1).toString();
        return result;
    }

private slots:
    void initTestCase()
    {
        // The settings have to exist before pointSettingsAt() can change them, and the service has
        // to be running before they point to it.
        TestSupport::prepareFoldersAndSettings();
        QVERIFY2(service.start(), qPrintable(service.errorString()));
        service.pointSettingsAt();
    }

    void init()
    {
        QVERIFY(service.clearRules());
        service.clearRequests();
        QDir(FileLocations::activeFolder).removeRecursively();
        // A photo cached by an earlier test could otherwise be answered without a request, which
        // would upset the request counts.
        QDir(FileLocations::panorellFolder + "/.cachedir").removeRecursively();
        QDir().mkpath(FileLocations::activeFolder);
        worker = std::make_unique<CADownloaderWorkerThread>();
    }

    void cleanup() { worker.reset(); }

    // Complete, safe records are saved into their tag's folder and announced once; the rest is
    // skipped, and a name that would leave its folder is refused.
    void nextPageSavesNewPhotos()
    {
        // Two of the nine records are usable. Joined unchecked, uuid "../../escaped" would lead
        // out of the active folder, tag "../.." would drop own-4.jpg directly into it, and "a/b"
        // would create a nested folder. The good record at the end shows that neither a refused
        // name nor a failed download stops the rest of the page.
        QVERIFY(answerAssets({
            asset("own-1", kBeach, "beaches"),
            asset("own-2", kBeach, QString()),
            asset(QString(), kBeach, "beaches"),
            asset("own-3", QString(), "beaches"),
            asset("../../escaped", kBeach, "beaches"),
            asset("own-4", kBeach, "../.."),
            asset("own-5", kBeach, "a/b"),
            asset("own-6", "no-such-photo", "beaches"),
            asset("own-7", kPeak, "mountains"),
        }));
        QSignalSpy spy(worker.get(), &CADownloaderWorkerThread::newFile_Signal);
        worker->nextPage(3, 7);

        QCOMPARE(announced(spy),
            (QStringList {"beaches " + saved("beaches", "own-1"), "mountains " + saved("mountains", "own-7")}));
        QCOMPARE(service.requests("/api/v3/assets").size(), 1);
        // Shows that the two arguments are passed on as the page number and the page size, in that
        // order.
        QCOMPARE(service.requests("/api/v3/assets").first().query, QString("page=3&per_page=7"));
        // Loading the file proves that a decodable image was stored, not merely that a file of
        // that name exists.
        QVERIFY(!QImage(saved("beaches", "own-1")).isNull());
        QVERIFY(!QImage(saved("mountains", "own-7")).isNull());
        const QString active = QDir(FileLocations::docsFolder).relativeFilePath(FileLocations::activeFolder);
        // Compares the whole documents tree rather than the two expected paths, so a file written
        // to a wrong place below it would fail the test.
        QCOMPARE(filesUnderDocuments(),
            (QStringList {active + "/Panorell-beaches/own-1.jpg", active + "/Panorell-mountains/own-7.jpg"}));

        // Photos already saved are neither fetched nor announced again.
        spy.clear();
        // Empties the log, so that the count below covers the second pass alone.
        service.clearRequests();
        worker->nextPage(3, 7);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(service.requests("/photos/" + kPeak + ".jpg").size(), 0);
    }

    void failedPageSavesNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("server error") << "status";
        QTest::newRow("malformed") << "malformed";
        QTest::newRow("dropped") << "drop";
    }

    void failedPageSavesNothing()
    {
        QFETCH(QString, fault);
        if (fault == "status")
            QVERIFY(service.failWithStatus("/api/v3/assets", 500));
        else if (fault == "malformed")
            QVERIFY(service.malformedBody("/api/v3/assets"));
        else
            QVERIFY(service.dropConnection("/api/v3/assets"));
        QSignalSpy spy(worker.get(), &CADownloaderWorkerThread::newFile_Signal);
        // The call returns normally for each of the three faults; failure shows in the absence of
        // signals and files.
        worker->fetch();
        QCOMPARE(spy.count(), 0);
        QVERIFY(filesUnderDocuments().isEmpty());
        // Only the page was asked for (a dropped connection is tried again by the HTTP stack).
        QVERIFY(service.requestCount("/api/v3/assets") >= 1);
        QCOMPARE(service.requests().size(), service.requestCount("/api/v3/assets"));
    }

    void pollInterval_data()
    {
        QTest::addColumn<QVariant>("faster");
        QTest::addColumn<int>("interval");
        // An invalid QVariant stands for a setting that was never stored, as opposed to one stored
        // as false; both must give the longer interval.
        QTest::newRow("unset") << QVariant() << 3600000;
        QTest::newRow("faster") << QVariant(true) << 60000;
        QTest::newRow("not faster") << QVariant(false) << 3600000;
    }

    void pollInterval()
    {
        QFETCH(QVariant, faster);
        QFETCH(int, interval);
        // Removing the key first keeps the value of an earlier row or test out of the "unset" row.
        Settings::settings->remove("kFasterUpdates");
        if (faster.isValid())
            Settings::set("kFasterUpdates", faster);
        QCOMPARE(CADownloaderWorkerThread::pollInterval(), interval);
    }

    // Started through the facade, the worker polls page 2 of 120 a second later on its own thread and
    // its announcements reach the GUI thread through the facade.
    void facadeStartsOneWorker()
    {
        // Drops the worker made by init(), leaving the facade's worker as the one that can reach
        // the service.
        worker.reset();
        QVERIFY(answerAssets({asset("own-8", kBeach, "Newest")}));
        CADownloader *downloader = CADownloader::getInstance();
        QCOMPARE(CADownloader::getInstance(), downloader);
        QThread *receivedOn = nullptr;
        QStringList received;
        // The lambda writes to locals of this function, which is why they are declared before the
        // connection is made.
        connect(downloader, &CADownloader::newFile_Signal, this, [&](QString category, QString url) {
            received << category + " " + url;
            receivedOn = QThread::currentThread();
        });
        downloader->start();
        downloader->start();
        QVERIFY(TestSupport::waitUntil([&] { return !received.isEmpty(); }));
        QCOMPARE(received, QStringList {"Newest " + saved("Newest", "own-8")});
        // The test function itself runs on the GUI thread, so the current thread is the one to
        // compare with.
        QCOMPARE(receivedOn, QThread::currentThread());
        QCOMPARE(service.requests("/api/v3/assets").first().query, QString("page=2&per_page=120"));
        // The second start left the running worker alone: one poll, one announcement.
        QTest::qWait(500);
        QCOMPARE(service.requests("/api/v3/assets").size(), 1);
        QCOMPARE(received.size(), 1);
    }
};

PANORELL_TEST_MAIN(TestCADownloader)
#include "tst_catalogdownloader.moc"
