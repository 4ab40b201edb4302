#include "panefixture.h"

#include "cafilegetter.h"
#include "devservice.h"
#include "favorites.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Pane;
using TestSupport::waitUntil;

namespace {

const QString kBeach = "a1f3c9e0-beach-4d2a-9a51-000000000001";

QList<QUrl> urlsOf(const QStringList &infos)
{
    QList<QUrl> urls;
    for (const QString &info : infos)
        urls << QUrl(info, QUrl::TolerantMode);
    return urls;
}

bool isRecent(const QString &path)
{
    return qAbs(QFileInfo(path).lastModified().secsTo(QDateTime::currentDateTime())) < 60;
}

} // namespace

class TestPhotoCommands : public QObject
{
    Q_OBJECT

private:
    DevService service;
    std::unique_ptr<PaneBrowser> browser;
    std::unique_ptr<CommandRecorder> commands;
    QTemporaryDir outside;

    QString outsideFile(const QString &relative)
    {
        const QString path = outside.path() + "/" + relative;
        return PhotoFiles::writeJpeg(path) ? path : QString();
    }

private slots:
    void initTestCase()
    {
        prepareLibrary();
        QVERIFY2(service.start(), qPrintable(service.errorString()));
        service.pointSettingsAt();
        Settings::set("kSyncFavoritesToServer", false);
        commands = std::make_unique<CommandRecorder>();
        CAFileGetter::getInstance()->start();
        QVERIFY(outside.isValid());
    }

    void init()
    {
        emptyLibrary();
        QDir(outside.path()).removeRecursively();
        QDir().mkpath(outside.path());
        Favorites::favorites.clear();
        browser = std::make_unique<PaneBrowser>();
        browser->initialize();
        CoreState::mainWindow = browser.get();
    }

    void cleanup()
    {
        CoreState::mainWindow = nullptr;
        browser.reset();
    }

    // Photos dragged from the grid onto another tile are moved, newest then, with one message; their
    // playlist is shown afresh without them.
    void photosDroppedFromTheGridAreMoved()
    {
        QVERIFY(makePlaylists(*browser, {{"Pets", {"cat.jpg", "dog.jpg", "owl.jpg"}}, {"Trips", {}}}, "Pets"));
        const QStringList infos = browser->gridInfos();
        for (const QString &file : {"cat.jpg", "dog.jpg", "owl.jpg"})
            QVERIFY(PhotoFiles::setModified(photo("Pets", file), QDateTime::currentDateTime().addDays(-3)));

        Answers answers({});
        browser->addImagesToUser_Slot("Trips", urlsOf(infos));
        for (const QString &file : {"cat.jpg", "dog.jpg", "owl.jpg"}) {
            QVERIFY(!QFileInfo::exists(photo("Pets", file)));
            QVERIFY(QFileInfo::exists(photo("Trips", file)));
            QVERIFY(isRecent(photo("Trips", file)));
        }
        QVERIFY(waitUntil([&] { return !answers.seen.isEmpty(); }));
        QTest::qWait(100);
        QCOMPARE(answers.seen, QStringList {"Playlist | Photo(s) have been moved/added to your Trips Playlist"});
        QCOMPARE(browser->tile(browser->tileRow("Trips"))->hasImage, true);
        QCOMPARE(browser->getSelectedCategory(), QString("Pets"));
        QVERIFY(waitUntil([&] { return browser->gridInfos() == QStringList {"empty-flag"}; }));
    }

    // A file from the file manager is copied whatever the copy flag says; one from a folder named like a
    // playlist shows that playlist afresh.
    void filesFromOutsideAreCopied()
    {
        QVERIFY(makePlaylists(*browser, {{"Pets", {"cat.jpg"}}, {"Trips", {}}}, "Trips"));
        const QString source = outsideFile("Pets/new.jpg");
        QVERIFY(!source.isEmpty());
        Settings::set("cabrowser_move_feedback", false);

        browser->addImagesToUser_Slot("Trips", {QUrl::fromLocalFile(source)});
        QVERIFY(QFileInfo::exists(source));
        QVERIFY(QFileInfo::exists(photo("Trips", "new.jpg")));
        QCOMPARE(browser->getSelectedCategory(), QString("Pets"));
        QCOMPARE(Settings::getString("kSelectedPlaylist", QString()), QString("Pets"));
        const QStringList expected = {thumbnailOf(photo("Pets", "cat.jpg"))};
        QVERIFY(waitUntil([&] { return browser->gridInfos() == expected; }));
    }

    // Only photos of the playlists are ever moved: a plain path from elsewhere is copied, and a name
    // that is not a local path is refused.
    void onlyPlaylistPhotosAreMoved()
    {
        QVERIFY(makePlaylists(*browser, {{"Trips", {}}}, "Trips"));
        const QString source = outsideFile("loose.jpg");
        Settings::set("cabrowser_move_feedback", false);
        browser->addImageToUserFiles("Trips", source, false, false, false);
        QVERIFY(QFileInfo::exists(source));
        QVERIFY(QFileInfo::exists(photo("Trips", "loose.jpg")));

        browser->addImageToUserFiles("Trips", "ftp:relative.jpg", false, false, false);
        QVERIFY(!QFileInfo::exists(photo("Trips", "relative.jpg")));
    }

    void addingToAPlaylist_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("setWallpaper");
        QTest::newRow("exists") << true << false;
        QTest::newRow("exists, wallpaper") << true << true;
        QTest::newRow("new, wallpaper") << false << true;
    }

    void addingToAPlaylist()
    {
        QFETCH(bool, exists);
        QFETCH(bool, setWallpaper);
        QVERIFY(makePlaylists(*browser, {{"Pets", {"cat.jpg"}}}, "Pets"));
        const QString target = photo("Trips", "cat.jpg");
        if (exists)
            QVERIFY(PhotoFiles::writeBytes(target, "already here"));

        Answers answers({});
        browser->addImageToUserFiles("Trips", photo("Pets", "cat.jpg"), true, setWallpaper, true);
        QCOMPARE(Settings::getString("kCurrentWallpaper", QString()), setWallpaper ? target : QString());
        QVERIFY(QFileInfo::exists(photo("Pets", "cat.jpg")));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        if (exists) {
            QCOMPARE(file.readAll(), QByteArray("already here"));
            QTest::qWait(100);
            QVERIFY(answers.seen.isEmpty());
            return;
        }
        // The missing playlist was made: folder, active flag and tile, with the photo as its picture.
        QVERIFY(ImageStore::getInstance()->isActive("Trips"));
        QVERIFY(browser->playlistNames.contains("Trips"));
        QVERIFY(browser->tile(browser->tileRow("Trips"))->hasImage);
        QVERIFY(QFileInfo::exists(thumbnailOf(target)));
        QVERIFY(waitUntil([&] { return !answers.seen.isEmpty(); }));
    }

    void servicePhotos_data()
    {
        QTest::addColumn<QString>("playlist");
        QTest::newRow("favourites") << "Favorites";
        QTest::newRow("other") << "Trips";
    }

    // A service photo is queued into the playlist; only "Favorites" also adds it to the favourites.
    void servicePhotos()
    {
        QFETCH(QString, playlist);
        QVERIFY(makePlaylists(*browser, {{"Pets", {"cat.jpg"}}}, "Pets"));
        Answers answers({});
        browser->addImageToUserFiles(
            playlist, service.urlString() + "/photos/" + kBeach + "-256x144.jpg", false, false, true);
        QCOMPARE(Favorites::favorites.contains(kBeach), playlist == "Favorites");
        QVERIFY(waitUntil([&] { return QFileInfo::exists(photo(playlist, kBeach + ".jpg")); }, 10000));
        QVERIFY(waitUntil([&] { return !answers.seen.isEmpty(); }));
        QCOMPARE(answers.seen.first(), "Success! | Photo(s) have been moved to " + playlist + " Playlist");
    }

    void nonJpegIsRefused()
    {
        QVERIFY(makePlaylists(*browser, {{"Trips", {}}}, "Trips"));
        const QString png = outside.path() + "/pic.png";
        QVERIFY(PhotoFiles::writeBytes(png, "png"));
        browser->addImageToUserFiles("Trips", png, true, false, false);
        browser->addImageToUserFiles("../Elsewhere", outsideFile("x.jpg"), true, false, false);
        QCOMPARE(QDir(playlist("Trips")).entryList(QDir::Files), QStringList());
        QVERIFY(!QFileInfo::exists(FileLocations::panorellFolder + "/Elsewhere"));
    }

    // Only ".jpg" and ".JPG" files are copied; the new playlist is listed but not active.
    void droppedFolderBecomesAPlaylist()
    {
        QVERIFY(makePlaylists(*browser, {{"Pets", {"cat.jpg"}}}, "Pets"));
        for (const QString &name : {"a.jpg", "b.JPG", "c.jpeg", "d.png", ".hidden.jpg", "sub/e.jpg"})
            QVERIFY(PhotoFiles::writeBytes(outside.path() + "/Holiday/" + name, "x"));
        browser->addFolderToUser_Slot(outside.path() + "/Holiday");
        QCOMPARE(QDir(playlist("Holiday")).entryList(QDir::Files | QDir::Hidden), (QStringList {"a.jpg", "b.JPG"}));
        QVERIFY(QFileInfo::exists(outside.path() + "/Holiday/a.jpg"));
        QVERIFY(!ImageStore::getInstance()->isActive("Holiday"));
        QVERIFY(listPlaylists(*browser, {"Pets", "Holiday"}));
        QCOMPARE(browser->getSelectedCategory(), QString("Pets"));
    }

    void droppedFolderNamedLikeAPlaylist()
    {
        QVERIFY(makePlaylists(*browser, {{"Pets", {"cat.jpg"}}}, "Pets"));
        QVERIFY(PhotoFiles::writeBytes(outside.path() + "/Pets/new.jpg", "x"));
        Settings::set("cabrowser_move_feedback", false);
        Answers answers({});
        browser->addFolderToUser_Slot(outside.path() + "/Pets");
        QCOMPARE(answers.seen, QStringList {"Playlist name! | There is already a playlist with that name!"});
        QVERIFY(!QFileInfo::exists(photo("Pets", "new.jpg")));
    }

    // The file, its thumbnail and its favourite go; a name outside the playlists deletes nothing.
    void deletingAPhoto()
    {
        QVERIFY(makePlaylists(*browser, {{"Pets", {"cat.jpg", "dog.jpg"}}}, "Pets"));
        const QString thumbnail = thumbnailOf(photo("Pets", "cat.jpg"));
        QVERIFY(QFileInfo::exists(thumbnail));
        Favorites::favorites = QStringList {"cat", "dog"};
        browser->deletePhoto(thumbnail);
        QVERIFY(!QFileInfo::exists(photo("Pets", "cat.jpg")));
        QVERIFY(!QFileInfo::exists(thumbnail));
        QCOMPARE(Favorites::favorites, QStringList {"dog"});

        const QString loose = outsideFile("loose.jpg");
        browser->deletePhoto(loose);
        browser->deletePhoto(playlist("Pets") + "/../../" + QFileInfo(FileLocations::playlistFolder).fileName()
            + "/Pets/dog.jpg/../../../x.jpg");
        QVERIFY(QFileInfo::exists(loose));
        QVERIFY(QFileInfo::exists(photo("Pets", "dog.jpg")));
    }

    // A tile's actions: the wallpaper straight from the photo, deleting without a question, adding
    // through the dialog (cancelled: nothing); a ".png" photo's tile does nothing.
    void photoTileActions()
    {
        QVERIFY(makePlaylists(*browser, {{"Pets", {"cat.jpg", "dog.jpg"}}, {"Trips", {}}}, "Pets"));
        const QString cat = thumbnailOf(photo("Pets", "cat.jpg"));
        browser->photoClicked_Slot("Pets", "cat", cat, "wallpaper");
        QCOMPARE(Settings::getString("kCurrentWallpaper", QString()), photo("Pets", "cat.jpg"));
        QVERIFY(!QFileInfo::exists(playlist("Wallpaper")));

        Answers answers({});
        browser->photoClicked_Slot("Pets", "cat", cat, "addplaylist");
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(QDir(playlist("Trips")).entryList(QDir::Files), QStringList());

        browser->photoClicked_Slot("Pets", "cat", cat, "delete");
        QVERIFY(!QFileInfo::exists(photo("Pets", "cat.jpg")));
        QCOMPARE(answers.seen.size(), 1);
        const QStringList left = {thumbnailOf(photo("Pets", "dog.jpg"))};
        QVERIFY(waitUntil([&] { return browser->gridInfos() == left; }));
    }

    // A playlist named with "Favorites" is synchronised with the album before its folder is scanned:
    // while the album's answer is held back, no photo of the folder is reported.
    void favouritesPlaylistsSyncFirst()
    {
        QVERIFY(makePlaylists(*browser, {{"My Favorites", {"heart.jpg"}}, {"Pets", {"cat.jpg"}}}, "Pets"));
        const int heldMs = 700;
        QVERIFY(service.delay("/api/v3/albums/favorites", heldMs, 1));
        qint64 firstReportMs = 0;
        const QMetaObject::Connection reports = connect(CALocalImages::getInstance(), &CALocalImages::newFile_Signal,
            this, [&](const QString &category, const QString &) {
                if (category == "My Favorites" && !firstReportMs)
                    firstReportMs = QDateTime::currentMSecsSinceEpoch();
            });
        service.clearRequests();

        browser->selectPlaylist_Slot("My Favorites");
        const QList<DevRequest> album = service.requests("/api/v3/albums/favorites");
        QCOMPARE(album.size(), 1);
        QVERIFY(waitUntil([&] { return firstReportMs != 0; }));
        disconnect(reports);
        const qint64 answeredMs = qint64(album.first().time * 1000) + heldMs;
        QVERIFY2(firstReportMs >= answeredMs - 50,
            qPrintable(QString("a photo came %1 ms before the album's answer").arg(answeredMs - firstReportMs)));
        QVERIFY(waitUntil(
            [&] { return browser->gridInfos() == QStringList {thumbnailOf(photo("My Favorites", "heart.jpg"))}; }));

        service.clearRequests();
        browser->selectPlaylist_Slot("Pets");
        QTest::qWait(50);
        QVERIFY(service.requests("/api/v3/albums/favorites").isEmpty());
    }

    void doubleClickMakesTheWallpaper()
    {
        QVERIFY(makePlaylists(*browser, {{"Pets", {"cat.jpg"}}}, "Pets"));
        browser->show();
        QVERIFY(QTest::qWaitForWindowExposed(browser.get()));
        browser->showWebView(false);
        QVERIFY(waitUntil([&] { return browser->grid()->viewport()->height() > 150; }));
        QListWidgetItem *item = browser->grid()->item(0);
        // What the system sends for a double-click: a click, then the second press as a double-click.
        const QPoint centre = browser->grid()->visualItemRect(item).center();
        QTest::mouseClick(browser->grid()->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(browser->grid()->viewport(), Qt::LeftButton, {}, centre);
        const QString target = photo("Wallpaper", "cat.jpg");
        QVERIFY(QFileInfo::exists(target));
        QVERIFY(QFileInfo::exists(photo("Pets", "cat.jpg")));
        QCOMPARE(Settings::getString("kCurrentWallpaper", QString()), target);
        QVERIFY(browser->tile(browser->tileRow("Wallpaper"))->hasImage);
    }
};

PANORELL_TEST_MAIN(TestPhotoCommands)
#include "tst_photocommands.moc"
