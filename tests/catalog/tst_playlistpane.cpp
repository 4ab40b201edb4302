#include "components/catalog/cuclickablelabel.h"
#include "support/panefixture.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace Pane;
using TestSupport::waitUntil;

class TestPlaylistPane : public QObject
{
    Q_OBJECT

private:
    // Replaced for every test, while the command recorder below is made once and kept for the
    // whole run.
    std::unique_ptr<TestBrowser> browser;
    std::unique_ptr<CommandRecorder> commands;

    static QStringList photoNames(const QString &playlist, int count)
    {
        QStringList infos;
        for (int i = 0; i < count; ++i)
            infos << photo(playlist, QString("photo-%1.jpg").arg(i, 4, 10, QChar('0')));
        return infos;
    }

    int tilesMade() const { return browser->grid()->viewport()->findChildren<CACompositeWidget *>().size(); }

private slots:
    void initTestCase()
    {
        prepareLibrary();
        commands = std::make_unique<CommandRecorder>();
    }

    void init()
    {
        // Comes before the new browser is built, so that it does not start on the previous test's
        // playlists.
        emptyLibrary();
        browser = std::make_unique<TestBrowser>();
        browser->initialize();
        // A plain pointer that owns nothing; the browser belongs to the unique_ptr.
        CoreState::mainWindow = browser.get();
    }

    void cleanup()
    {
        // Cleared before the browser is destroyed, so the global pointer does not refer to a dead
        // window.
        CoreState::mainWindow = nullptr;
        browser.reset();
    }

    // The listing makes one tile per folder, gives each its lead image, and selects the stored playlist
    // with its photos, newest first; an empty playlist keeps its empty picture.
    void listingSelectsTheStoredPlaylist()
    {
        QVERIFY(PhotoFiles::writeJpeg(photo("Trips", "old.jpg")));
        QVERIFY(PhotoFiles::writeJpeg(photo("Trips", "new.jpg")));
        // Both photos were written moments apart, so one is dated two days back to make the
        // newest-first order certain.
        QVERIFY(PhotoFiles::setModified(photo("Trips", "old.jpg"), QDateTime::currentDateTime().addDays(-2)));
        QVERIFY(PhotoFiles::writeJpeg(photo("Pets", "cat.jpg")));
        QVERIFY(QDir().mkpath(playlist("Nothing")));
        // Has to be stored before the listing, which selects the playlist by this name.
        Settings::set("kSelectedPlaylist", "Trips");

        QVERIFY(listPlaylists(*browser, {"Trips", "Pets", "Nothing"}));
        QCOMPARE(browser->playlistNames.size(), 3);
        const QStringList expected = {thumbnailOf(photo("Trips", "new.jpg")), thumbnailOf(photo("Trips", "old.jpg"))};
        // The photos arrive from workers after the listing call, so the grid has to be polled and
        // cannot be compared at once.
        QVERIFY(waitUntil([&] { return browser->gridInfos() == expected; }));
        QCOMPARE(browser->shownPhotos, expected);
        QCOMPARE(browser->getSelectedCategory(), QString("Trips"));
        QCOMPARE(browser->label(), QString("Playlist: Trips"));
        // The lead image of a playlist that is not selected also arrives later, hence another
        // wait.
        QVERIFY(waitUntil([&] { return browser->tile(browser->tileRow("Pets"))->hasImage; }));
        QVERIFY(browser->tile(browser->tileRow("Trips"))->hasImage);
        QVERIFY(!browser->tile(browser->tileRow("Nothing"))->hasImage);
        // Each grid photo is selectable and its info string is what it holds.
        QVERIFY(browser->grid()->item(0)->flags() & Qt::ItemIsSelectable);
        QCOMPARE(browser->grid()->item(0)->sizeHint(), QSize(256, 164));
    }

    void listingWithoutTheStoredPlaylistSelectsNothing()
    {
        QVERIFY(PhotoFiles::writeJpeg(photo("Pets", "cat.jpg")));
        Settings::set("kSelectedPlaylist", "Gone");
        QVERIFY(listPlaylists(*browser, {"Pets"}));
        // There is no event to wait for when nothing should happen, so late reports get 50 ms to
        // arrive before the pane is checked for being empty.
        QTest::qWait(50);
        QCOMPARE(browser->getSelectedCategory(), QString());
        QCOMPARE(browser->grid()->count(), 0);
    }

    // The empty-playlist marker and the photos as the workers report them, in the order they come.
    void reportsReachingTheGrid_data()
    {
        QTest::addColumn<QStringList>("reports"); // "playlist|info"
        QTest::addColumn<QStringList>("grid");
        // No photo is written for these rows; the paths just serve as info strings.
        const QString a = photo("Shown", "a.jpg");
        const QString ta = thumbnailOf(a);
        const QString tb = thumbnailOf(photo("Shown", "b.jpg"));
        QTest::newRow("placeholder alone") << QStringList {"Shown|empty-flag"} << QStringList {"empty-flag"};
        QTest::newRow("first photo replaces the placeholder")
            << QStringList {"Shown|empty-flag", "Shown|" + ta} << QStringList {ta};
        // The late marker neither clears the grid nor adds an item: the first photo stays and the
        // second joins it.
        QTest::newRow("marker after photos is ignored")
            << QStringList {"Shown|" + ta, "Shown|empty-flag", "Shown|" + tb} << QStringList {ta, tb};
        QTest::newRow("same info twice shows once") << QStringList {"Shown|" + ta, "Shown|" + ta} << QStringList {ta};
        // Duplicates are recognised by the exact info string, so the thumbnail and the full path
        // of one photo count as two items.
        QTest::newRow("thumbnail and full path are two")
            << QStringList {"Shown|" + ta, "Shown|" + a} << QStringList {ta, a};
        QTest::newRow("other playlist stays out") << QStringList {"Other|" + ta} << QStringList();
    }

    void reportsReachingTheGrid()
    {
        QFETCH(QStringList, reports);
        QFETCH(QStringList, grid);
        // Other gets a tile, but Shown does not, so it is the stored setting alone that marks
        // Shown as the playlist for the grid.
        browser->newCategory_Slot(false, "Other", playlist("Other"), false);
        Settings::set("kSelectedPlaylist", "Shown");
        // The part before the first bar is the playlist and everything after it is the info, so
        // "Shown|empty-flag" gives "Shown" and "empty-flag".
        for (const QString &report : reports)
            browser->newFile_Slot(report.section('|', 0, 0), report.section('|', 1));
        QCOMPARE(browser->gridInfos(), grid);
        // The placeholder has no flags at all, so it can be neither selected nor used like a
        // photo.
        if (grid == QStringList {"empty-flag"})
            QCOMPARE(browser->grid()->item(0)->flags(), Qt::NoItemFlags);
    }

    void listingsCloseTogether_data()
    {
        QTest::addColumn<bool>("strip"); // the strip's listing, or the grid's
        QTest::newRow("strip") << true;
        QTest::newRow("grid") << false;
    }

    // Two listings with the GUI thread busy between them, a playlist or a photo gone in between: what
    // the first one reported meanwhile never adds to the second one's, so the pane shows each once,
    // and nothing that went.
    void listingsCloseTogether()
    {
        QFETCH(bool, strip);
        QVERIFY(PhotoFiles::writeJpeg(photo("Trips", "a.jpg")));
        QVERIFY(PhotoFiles::writeJpeg(photo("Trips", "b.jpg")));
        QVERIFY(PhotoFiles::writeJpeg(photo("Pets", "cat.jpg")));
        Settings::set("kSelectedPlaylist", "Trips");
        QVERIFY(listPlaylists(*browser, {"Pets", "Trips"}));
        QVERIFY(waitUntil([&] { return browser->grid()->count() == 2; }));

        if (strip)
            browser->refreshPlaylists();
        else
            browser->selectPlaylist_Slot("Trips");
        // The first listing reports all it found while the GUI thread takes none of it.
        QThread::msleep(500);
        if (strip) {
            QVERIFY(QDir(playlist("Pets")).removeRecursively());
            browser->refreshPlaylists();
        } else {
            QVERIFY(QFile::remove(photo("Trips", "b.jpg")));
            browser->selectPlaylist_Slot("Trips");
        }
        QStringList tiles = strip ? QStringList {"Trips"} : QStringList {"Pets", "Trips"};
        QStringList grid = {thumbnailOf(photo("Trips", "a.jpg"))};
        if (strip)
            grid << thumbnailOf(photo("Trips", "b.jpg"));
        grid.sort();
        auto sorted = [](QStringList list) {
            list.sort();
            return list;
        };
        auto shown = [&] {
            return sorted(browser->stripNames()) == tiles && sorted(browser->playlistNames) == tiles
                && sorted(browser->gridInfos()) == grid;
        };
        QVERIFY(waitUntil(shown));
        QTest::qWait(300);
        QVERIFY(shown());
    }

    // A report of another playlist gives its tile the lead image once; the placeholder never does.
    void reportsGiveTilesTheirFirstLeadImage()
    {
        // Two plain colours make it possible to tell from one pixel which photo the tile took.
        QVERIFY(PhotoFiles::writeJpeg(photo("Other", "red.jpg"), QSize(64, 64), Qt::red));
        QVERIFY(PhotoFiles::writeJpeg(photo("Other", "blue.jpg"), QSize(64, 64), Qt::blue));
        browser->newCategory_Slot(false, "Other", playlist("Other"), false);
        CAPlaylistItemWidget *tile = browser->tile(0);
        // With another playlist selected, the reports for Other can reach its tile but must stay
        // out of the grid, as the last check confirms.
        Settings::set("kSelectedPlaylist", "Shown");

        // The marker comes first to show that it does not use up the tile's one chance to get an
        // image.
        browser->newFile_Slot("Other", "empty-flag");
        QVERIFY(!tile->hasImage);
        browser->newFile_Slot("Other", photo("Other", "red.jpg"));
        browser->newFile_Slot("Other", photo("Other", "blue.jpg"));
        QVERIFY(tile->hasImage);
        // hasImage is already set by now, but the picture itself is loaded in the background and
        // must be there before its pixels are read.
        TestSupport::waitForImages();
        const QImage shown = tile->imageLabel->pixmap()->toImage();
        QCOMPARE(shown.size(), QSize(98, 98));
        // Tests the centre of the 98 by 98 picture. JPEG is lossy, so red is compared with a
        // threshold and not with 255; the blue photo would stay far below it.
        QCOMPARE(QColor(shown.pixel(49, 49)).red() > 200, true);
        QCOMPARE(browser->grid()->count(), 0);
    }

    void announcementsThatAddNothing()
    {
        browser->newCategory_Slot(false, "", playlist(""), false);
        browser->newCategory_Slot(true, "Catalog", playlist("Catalog"), false);
        QCOMPARE(browser->strip()->count(), 0);
        QVERIFY(browser->playlistNames.isEmpty());
        // A playlist announced twice (made here, then listed) keeps one tile.
        browser->newCategory_Slot(false, "Twice", playlist("Twice"), false);
        browser->newCategory_Slot(false, "Twice", playlist("Twice"), false);
        QCOMPARE(browser->stripNames(), QStringList {"Twice"});
        QCOMPARE(browser->playlistNames, QStringList {"Twice"});
    }

    // A click on a tile selects its playlist, stores it and shows the photo pane; the strip's own
    // selection follows the click.
    void clickingATileShowsItsPlaylist()
    {
        QVERIFY(PhotoFiles::writeJpeg(photo("Pets", "cat.jpg")));
        QVERIFY(QDir().mkpath(playlist("Nothing")));
        // Starts on the other playlist, so that the click really changes the selection.
        Settings::set("kSelectedPlaylist", "Nothing");
        QVERIFY(listPlaylists(*browser, {"Pets", "Nothing"}));
        // Lets the first playlist's marker land before the click, so the grid is known to have
        // shown something else.
        QVERIFY(waitUntil([&] { return browser->gridInfos() == QStringList {"empty-flag"}; }));

        browser->show();
        // The tile's rectangle is only dependable once the window has been shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(browser.get()));
        QListWidgetItem *pets = browser->strip()->item(browser->tileRow("Pets"));
        // visualItemRect() is in viewport coordinates, so the click is sent to the viewport and
        // not to the list widget.
        QTest::mouseClick(
            browser->strip()->viewport(), Qt::LeftButton, {}, browser->strip()->visualItemRect(pets).center());
        QCOMPARE(browser->getSelectedCategory(), QString("Pets"));
        // The selection, the stored name and the page are checked right after the click; the
        // photos alone need a wait.
        QCOMPARE(Settings::getString("kSelectedPlaylist", QString()), QString("Pets"));
        QCOMPARE(browser->currentPage, 2);
        const QStringList expected = {thumbnailOf(photo("Pets", "cat.jpg"))};
        QVERIFY(waitUntil([&] { return browser->gridInfos() == expected; }));
    }

    // Only the selected tile's playlist stays active.
    void postActiveListKeepsOnlyTheSelectedPlaylist()
    {
        QVERIFY(PhotoFiles::writeJpeg(photo("Pets", "cat.jpg")));
        QVERIFY(PhotoFiles::writeJpeg(photo("Trips", "sea.jpg")));
        ImageStore *store = ImageStore::getInstance();
        // Made active beforehand, so the test can see postActiveList() switch it off.
        store->setActive("Trips", true);
        Settings::set("kSelectedPlaylist", "Pets");
        QVERIFY(listPlaylists(*browser, {"Pets", "Trips"}));
        // postActiveList() works from the selected tile, so the selection must be in place before
        // the call.
        QVERIFY(waitUntil([&] { return browser->getSelectedCategory() == "Pets"; }));

        browser->postActiveList();
        QVERIFY(store->isActive("Pets"));
        QVERIFY(!store->isActive("Trips"));
        QCOMPARE(store->count(), 1);

        // With no tile selected the active list becomes empty; the playlist chosen before is not
        // kept.
        browser->strip()->clearSelection();
        QCOMPARE(browser->getSelectedCategory(), QString());
        browser->postActiveList();
        QVERIFY(!store->isActive("Pets"));
        QCOMPARE(store->activePlaylistsCount(), 0);
    }

    // Reports that queue up while the window is busy are all delivered in one turn of the event loop,
    // as the scanner's are after a long selection; the window still answers within a second.
    void fillingTwoThousandPhotosKeepsTheWindowAnswering()
    {
        browser->resize(1366, 768);
        browser->show();
        QVERIFY(QTest::qWaitForWindowExposed(browser.get()));
        browser->showWebView(false);
        QVERIFY(waitUntil([&] { return browser->grid()->viewport()->height() > 300; }));
        Settings::set("kSelectedPlaylist", "Many");
        const QStringList infos = photoNames("Many", 2000);
        for (const QString &info : infos) {
            QMetaObject::invokeMethod(
                browser.get(), [this, info] { browser->newFile_Slot("Many", info); }, Qt::QueuedConnection);
        }
        // The scanner's marker after the photos is ignored, also while photos wait for the grid.
        QMetaObject::invokeMethod(
            browser.get(), [this] { browser->newFile_Slot("Many", "empty-flag"); }, Qt::QueuedConnection);

        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longest = 0;
        QTimer beat;
        beat.setInterval(1);
        connect(&beat, &QTimer::timeout, this, [&] {
            longest = qMax(longest, clock.elapsed() - last);
            last = clock.elapsed();
        });
        clock.start();
        beat.start();
        QVERIFY(waitUntil([&] { return browser->grid()->count() == infos.size(); }, 30000));
        QTest::qWait(100);
        beat.stop();
        QVERIFY2(longest < 1000, qPrintable(QString("the window stalled for %1 ms").arg(longest)));
        QCOMPARE(browser->gridInfos(), infos);

        // Only the photos in view have a tile; the last one gets its own once scrolled to.
        QVERIFY(waitUntil([&] { return browser->tileShownAt(browser->grid()->item(0)); }));
        QVERIFY2(tilesMade() < 100, qPrintable(QString("%1 tiles made").arg(tilesMade())));
        QListWidgetItem *lastItem = browser->grid()->item(infos.size() - 1);
        QVERIFY(!browser->tileShownAt(lastItem));
        CACompositeWidget *tile = browser->photoTile(lastItem);
        QVERIFY(tile);
        QSignalSpy clicks(tile, &CACompositeWidget::photoClicked_Signal);
        QTest::mouseClick(tile->findChild<CUClickableLabel *>(), Qt::LeftButton);
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(clicks.first().value(2).toString(), infos.last());
        // The tiles a screen away are dropped.
        QVERIFY(waitUntil([&] { return !browser->tileShownAt(browser->grid()->item(0)); }));
        QVERIFY2(tilesMade() < 100, qPrintable(QString("%1 tiles made").arg(tilesMade())));
    }

    // Photos still waiting for the grid when another playlist is selected never reach its grid.
    void selectingAnotherPlaylistDropsTheWaitingPhotos()
    {
        Settings::set("kSelectedPlaylist", "Many");
        const QStringList many = photoNames("Many", 300);
        for (const QString &info : many)
            browser->newFile_Slot("Many", info);
        QVERIFY(browser->grid()->count() < many.size());
        browser->selectPlaylist_Slot("Other");
        const QString other = photo("Other", "only.jpg");
        browser->newFile_Slot("Other", other);
        QTest::qWait(1500);
        QCOMPARE(browser->gridInfos(), QStringList {other});
    }
};

PANORELL_TEST_MAIN(TestPlaylistPane)
#include "tst_playlistpane.moc"
