/*
 * Checks how AssetManager asks a local HTTP service for pages of assets and fetches one picture,
 * and how ImageWindowController repeats that on a timer. The service is started once and shared by
 * the tests, so init() clears its rules and request log, along with the picture file and the
 * cached answers on disk. A failure test first sets a fault on the service, then makes the call,
 * then compares the result with the files left behind or the requests the service logged.
 */
#include "components/catalog/assetmanager.h"
#include "components/catalog/imagewindow.h"
#include "components/catalog/imagewindowcontroller.h"
#include "support/devservice.h"
#include "support/hermetichome.h"
#include "support/programstate.h"

#include "core/filelocations.h"
#include "core/settings.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

// The seeded photo list of the stand-in, in its order.
static const QString kBeach = "a1f3c9e0-beach-4d2a-9a51-000000000001";
static const QString kDune = "c3f5e1a2-dune-4f4c-9c73-000000000003";
static const QString kLake = "d4a6f2b3-lake-4a5d-8d84-000000000004";

class TestAssetPager : public QObject
{
    Q_OBJECT

private:
    DevService service;

    // An asset without a uuid gives an empty string instead of being skipped, so the result keeps
    // one entry for each asset.
    static QStringList uuids(const QVariantList &assets)
    {
        QStringList result;
        for (const QVariant &asset : assets)
            result << asset.toMap().value("uuid").toString();
        return result;
    }

    // The query items of each request to `path`, as "name=value" in the order sent.
    QStringList queries(const QString &path)
    {
        QStringList result;
        for (const DevRequest &request : service.requests(path)) {
            QStringList items;
            for (const auto &item : request.queryItems)
                items << item.first + "=" + item.second;
            // Sorting makes the comparison independent of the order in which the items are sent:
            // "page=2&count=2" and "count=2&page=2" both come out as the latter. The order of the
            // requests themselves is kept.
            items.sort();
            result << items.join("&");
        }
        return result;
    }

private slots:
    void initTestCase()
    {
        // The picture lands in the temporary folder: keep it inside this test's own home.
        qputenv("TMPDIR", QFile::encodeName(HermeticHome::instance()->path()));
        TestSupport::prepareFoldersAndSettings();
        QVERIFY2(service.start(), qPrintable(service.errorString()));
        service.pointSettingsAt();
    }

    void init()
    {
        // A fault set by one test stays on the shared service until it is cleared, and a test that
        // fails half-way has no chance to clear its own, so this is done before each test.
        QVERIFY(service.clearRules());
        service.clearRequests();
        QFile::remove(AssetManager::picturePath());
        // Each pager starts without answers kept from an earlier test.
        QDir(FileLocations::panorellFolder + "/.cachedir").removeRecursively();
    }

    void fetchPageAsksForOnePage()
    {
        AssetManager pager;
        // Two assets a page: page 1 holds entries one and two of the seeded list, so page 2 starts
        // at the third, kDune, and ends with kLake.
        QCOMPARE(uuids(pager.fetchPage(2, 2)), (QStringList {kDune, kLake}));
        QCOMPARE(queries("/api/v3/assets"), QStringList {"count=2&page=2"});
        QCOMPARE(pager.fetchPage(1, 1).first().toMap().value("url").toString(),
            service.urlString() + "/photos/" + kBeach + ".jpg");
    }

    // Each fault text picks a branch in fetchPageFailures(). "not a list" has no comparison of its
    // own and lands in the final else, so a new row without its own branch would silently repeat
    // that case.
    void fetchPageFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("server error") << "status";
        QTest::newRow("dropped connection") << "drop";
        QTest::newRow("malformed body") << "malformed";
        QTest::newRow("no assets list") << "no list";
        QTest::newRow("assets not a list") << "not a list";
    }

    void fetchPageFailures()
    {
        QFETCH(QString, fault);
        if (fault == "status")
            QVERIFY(service.failWithStatus("/api/v3/assets", 500, "down"));
        else if (fault == "drop")
            QVERIFY(service.dropConnection("/api/v3/assets"));
        else if (fault == "malformed")
            QVERIFY(service.malformedBody("/api/v3/assets"));
        else if (fault == "no list")
            QVERIFY(service.setAnswer("/api/v3/assets", 200, QJsonObject {{"page", 1}}));
        else
            QVERIFY(service.setAnswer("/api/v3/assets", 200, QJsonObject {{"assets", "many"}}));
        AssetManager pager;
        QVERIFY(pager.fetchPage(1, 5).isEmpty());
        // Rules out an empty list that came back without the service being asked at all. The
        // number of attempts is left open.
        QVERIFY(service.requestCount("/api/v3/assets") >= 1);
    }

    // Every call asks for the first page again and fetches its one picture into the same file.
    void nextPictureUrlFetchesTheFirstPicture()
    {
        AssetManager pager;
        const QString path = AssetManager::picturePath();
        // In the program's own cache, never the shared temporary folder, where another account could
        // plant a link at the name.
        QCOMPARE(path, QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/korva.png");
        QVERIFY(path.startsWith(HermeticHome::instance()->path()));

        QCOMPARE(pager.nextPictureUrl(), path);
        // In Qt's permission flags 0x0077 covers the group and other digits, so the folder of the
        // picture must give neither of them read, write or execute rights.
        QCOMPARE(QFileInfo(QFileInfo(path).absolutePath()).permissions() & 0x0077, QFile::Permissions());
        QImage picture(path);
        QVERIFY(!picture.isNull());
        QCOMPARE(pager.nextPictureUrl(), path);
        // Two calls, two identical page requests: the pager neither advances to page 2 nor answers
        // the second call from its cache.
        QCOMPARE(queries("/api/v3/assets"), (QStringList {"page=1&per_page=1", "page=1&per_page=1"}));
        QCOMPARE(service.requestCount("/photos/" + kBeach + ".jpg"), 2);
    }

    // A picture that is not there is never handed on; a file left by an earlier call is gone too.
    void nextPictureUrlFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("page fails") << "page";
        QTest::newRow("asset without url") << "no url";
        QTest::newRow("no assets") << "empty";
        QTest::newRow("picture fails") << "picture";
    }

    void nextPictureUrlFailures()
    {
        QFETCH(QString, fault);
        const QString path = AssetManager::picturePath();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile stale(path);
        QVERIFY(stale.open(QIODevice::WriteOnly) && stale.write("old") == 3);
        // Closing flushes the three bytes to disk, so the old file is really there before the
        // pager runs.
        stale.close();
        if (fault == "page")
            QVERIFY(service.failWithStatus("/api/v3/assets", 503));
        else if (fault == "no url")
            QVERIFY(service.setAnswer(
                "/api/v3/assets", 200, QJsonObject {{"assets", QJsonArray {QJsonObject {{"uuid", kBeach}}}}}));
        else if (fault == "empty")
            QVERIFY(service.setAnswer("/api/v3/assets", 200, QJsonObject {{"assets", QJsonArray {}}}));
        else
            QVERIFY(service.failWithStatus("/photos/" + kBeach + ".jpg", 404));

        AssetManager pager;
        QCOMPARE(pager.nextPictureUrl(), QString());
        // The old file goes only when the picture download itself fails. In the other three cases
        // the pager gives up before it has a picture to fetch and leaves the file alone; the empty
        // return value is what tells the caller there is no picture.
        QCOMPARE(QFile::exists(path), fault == "page" || fault == "no url" || fault == "empty");
    }

    // The window goes full screen, the first picture comes 100 ms later, then one every three seconds.
    void controllerCycle()
    {
        ImageWindowController controller;
        auto *timer = controller.findChild<QTimer *>("nextTimer");
        QVERIFY(timer);
        // A single-shot timer does not repeat by itself, so the cycle lasts only as long as each
        // step starts it again.
        QVERIFY(timer->isSingleShot());
        QVERIFY(!timer->isActive());
        QSignalSpy urls(&controller, &ImageWindowController::setUrl_Signal);

        controller.start();
        ImageWindow *window = nullptr;
        // The window is looked up among the application's top-level widgets, and the last match
        // wins, so an ImageWindow left open by another test could be picked instead.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *candidate = qobject_cast<ImageWindow *>(widget))
                window = candidate;
        QVERIFY(window && window->isVisible());
        QVERIFY(window->windowState() & Qt::WindowFullScreen);
        // Read before the event loop gets a turn in this function, while the first, short wait is
        // still pending.
        QCOMPARE(timer->interval(), 100);
        QVERIFY(timer->isActive());

        // Runs the event loop so that the timer can fire, and gives the two requests of the first
        // step up to five seconds.
        QTRY_COMPARE_WITH_TIMEOUT(urls.count(), 1, 5000);
        QCOMPARE(urls.first().first().toString(), AssetManager::picturePath());
        QCOMPARE(timer->interval(), 3000);
        QVERIFY(timer->isActive());
    }

    // A failed step emits nothing and still schedules the next one.
    void controllerGoesOnAfterAFailure()
    {
        QVERIFY(service.failWithStatus("/api/v3/assets", 500));
        ImageWindowController controller;
        QSignalSpy urls(&controller, &ImageWindowController::setUrl_Signal);
        // Called directly, without start(), so no window or first wait is involved. The request is
        // already logged when next() returns, which means the step does its fetching within the
        // call.
        controller.next();
        QCOMPARE(urls.count(), 0);
        QCOMPARE(service.requestCount("/api/v3/assets"), 1);
        auto *timer = controller.findChild<QTimer *>("nextTimer");
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 3000);
    }
};

PANORELL_TEST_MAIN(TestAssetPager)
#include "tst_assetpager.moc"
