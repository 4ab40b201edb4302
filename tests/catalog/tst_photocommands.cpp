/*
 * Drives a browser window through its photo and playlist commands and checks the outcome in four
 * places: the files on disk, the settings, the messages shown and what the grid and strip display.
 * Slots are called directly or reached through clicks, menus and drops, against a library emptied
 * before each test and a service started once for the whole run. Much of the work finishes later,
 * so results are awaited with waitUntil, while short fixed waits give an unwanted extra message or
 * request time to turn up. Pictures are told apart by colour, which shows whether the right photo
 * was touched even where names or thumbnail paths are alike.
 */
#include "support/panefixture.h"

#include "components/catalog/cacompositewidget.h"
#include "components/catalog/cafilegetter.h"
#include "components/catalog/cuclickablelabel.h"
#include "components/catalog/favorites.h"
#include "components/catalog/imagewindow.h"
#include "core/user.h"
#include "support/devservice.h"

#include <QComboBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <climits>

using namespace Pane;
using TestSupport::waitUntil;

namespace {

// The id of one photo of the service. The album and Favorites::favorites hold it bare, its file in
// a playlist is the id plus ".jpg", and its address on the service adds a size such as "-256x144".
const QString kBeach = "a1f3c9e0-beach-4d2a-9a51-000000000001";

// Turns the grid's infos into the URLs handed to the slot. The text is parsed as it stands and
// gains no "file:" scheme, unlike QUrl::fromLocalFile(), which the tests use for files from
// outside.
QList<QUrl> urlsOf(const QStringList &infos)
{
    QList<QUrl> urls;
    for (const QString &info : infos)
        urls << QUrl(info, QUrl::TolerantMode);
    return urls;
}

// True when the file was modified within a minute of now, in either direction. Check that the file
// exists first: for a missing one lastModified() is invalid, secsTo() then gives 0 and the answer
// is true.
bool isRecent(const QString &path)
{
    return qAbs(QFileInfo(path).lastModified().secsTo(QDateTime::currentDateTime())) < 60;
}

// Photos of one playlist as users have them, each of its own colour: names with several dots, the
// camera's capitals, ".jpeg", a name that ends like a thumbnail, and siblings whose names the naming
// rules once took for one another.
struct Sibling
{
    QString name;
    QColor color;
};
// These colours differ by at least 255 when the differences of the three channels are added up, as
// red and yellow do in green alone. siblingShownBy() relies on that distance, and several tests on
// red being "a.jpg" and blue "x.jpg", so a new entry needs a colour just as far from the others.
const QList<Sibling> kSiblings
    = {{"a.jpg", Qt::red}, {"a.b.jpg", Qt::green}, {"x.jpg", Qt::blue}, {"x-256x144.jpg", Qt::yellow},
        {"IMG_0001.JPG", Qt::magenta}, {"photo.jpeg", Qt::cyan}, {"Beach 100% #2.jpg", Qt::white}};

// The sibling whose colour `image` shows; empty for no picture or another colour.
QString siblingShownBy(const QImage &image)
{
    if (image.isNull())
        return QString();
    // One pixel is enough because each photo is a single colour, and the centre stays inside the
    // picture when it is scaled or cropped around its middle.
    const QColor shown = image.pixelColor(image.width() / 2, image.height() / 2);
    QString best;
    int bestDistance = INT_MAX;
    for (const Sibling &sibling : kSiblings) {
        // JPEG does not give colours back exactly, so the nearest sibling is sought instead of an
        // equal one. A red read as (254, 0, 0) is 1 away from "a.jpg" and 256 away from the yellow
        // "x-256x144.jpg".
        const int distance = qAbs(shown.red() - sibling.color.red()) + qAbs(shown.green() - sibling.color.green())
            + qAbs(shown.blue() - sibling.color.blue());
        if (distance < bestDistance) {
            bestDistance = distance;
            best = sibling.name;
        }
    }
    // With siblings at least 255 apart, at most one can lie within 90. A black picture is 255 from
    // its nearest sibling and so gives an empty name instead of a wrong match.
    return bestDistance < 90 ? best : QString();
}

// A missing or unreadable file loads as a null image and gives an empty name, so comparing the
// result with a sibling's name also proves that the file is there and is a picture.
QString siblingOnDisk(const QString &path)
{
    return siblingShownBy(QImage(path));
}

// The tile's button at `x` in its bar: 0 makes the wallpaper, 32 adds to a playlist, 224 deletes.
QToolButton *tileButton(CACompositeWidget *tile, int x)
{
    // QWidget::x() counts from the parent widget, so the lookup depends on the layout of the bar.
    // If a button is shifted, the numbers used by the tests must follow, since callers click the
    // result at once.
    for (QToolButton *button : tile->findChildren<QToolButton *>()) {
        if (button->x() == x)
            return button;
    }
    return nullptr;
}

} // namespace

// Qt Test runs the private slots: initTestCase() once, then init() and cleanup() around each test
// and each of its data rows. A slot ending in "_data" supplies the rows for the test of the same
// name.
class TestPhotoCommands : public QObject
{
    Q_OBJECT

private:
    // Shared by the whole run, so its recorded requests and the account's album outlive a single
    // test. Tests that count requests call clearRequests() first, and init() empties the album.
    DevService service;
    QString email;
    // Owned here and built anew for each test. CoreState::mainWindow holds a bare pointer to it,
    // set in init() and cleared in cleanup().
    std::unique_ptr<TestBrowser> browser;
    std::unique_ptr<CommandRecorder> commands;
    // Stands for places that are not playlists, such as a folder open in the file manager. Its
    // path stays the same for the whole run although init() empties it.
    QTemporaryDir outside;

    // Writes a JPEG below the outside folder and returns its full path, or an empty string when
    // writing failed. The relative name may hold folders: "Pets/new.jpg" makes a source whose
    // folder is named like a playlist.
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
        email = DevService::account(DevService::User).email;
        // The service issues the token for the same account whose album the tests set and read by
        // e-mail, so what the browser does as this user shows up in service.favorites(email).
        const QString token = service.issueToken(email);
        QVERIFY(!token.isEmpty());
        User::getDefault()->setAuthenticationToken(token);
        Settings::set("kSyncFavoritesToServer", false);
        commands = std::make_unique<CommandRecorder>();
        CAFileGetter::getInstance()->start();
        QVERIFY(outside.isValid());
    }

    void init()
    {
        emptyLibrary();
        // removeRecursively() deletes the folder itself too, so it has to be made again at the
        // same path, which `outside` goes on handing out.
        QDir(outside.path()).removeRecursively();
        QDir().mkpath(outside.path());
        // This list is static and would otherwise carry favourites from one test to the next,
        // although the browser is new.
        Favorites::favorites.clear();
        // An album left with photos by a test would bring them into "Favorites" at its next selection.
        QVERIFY(service.setFavorites(email, {}));
        // Built only after the library, the outside folder and the favourites are empty, so it
        // does not start from what the previous test left.
        browser = std::make_unique<TestBrowser>();
        browser->initialize();
        CoreState::mainWindow = browser.get();
    }

    void cleanup()
    {
        // The pointer is cleared before the window is destroyed, so code that runs during the
        // destruction cannot reach a half-destroyed window through it.
        CoreState::mainWindow = nullptr;
        browser.reset();
    }

    // Photos dragged from the grid onto another tile are moved, newest then, with one message; their
    // playlist is shown afresh without them.
    void photosDroppedFromTheGridAreMoved()
    {
        QVERIFY(makePlaylists(*browser, {{"Pets", {"cat.jpg", "dog.jpg", "owl.jpg"}}, {"Trips", {}}}, "Pets"));
        // The infos are the paths of thumbnails, not of the photos, so the slot has to find its
        // way from each thumbnail back to the photo it belongs to.
        const QStringList infos = browser->gridInfos();
        // Dated three days back so that isRecent() can pass only if the move itself gave the files
        // a new modification time.
        for (const QString &file : {"cat.jpg", "dog.jpg", "owl.jpg"})
            QVERIFY(PhotoFiles::setModified(photo("Pets", file), QDateTime::currentDateTime().addDays(-3)));

        // Answers closes the message boxes that open while it lives and notes each in `seen` as
        // "title | text". The empty list means that no reply is prepared for a prompt.
        Answers answers({});
        browser->addImagesToUser_Slot("Trips", urlsOf(infos));
        for (const QString &file : {"cat.jpg", "dog.jpg", "owl.jpg"}) {
            QVERIFY(!QFileInfo::exists(photo("Pets", file)));
            QVERIFY(QFileInfo::exists(photo("Trips", file)));
            QVERIFY(isRecent(photo("Trips", file)));
        }
        QVERIFY(waitUntil([&] { return !answers.seen.isEmpty(); }));
        // Time for a second message to arrive. The comparison with a list of one then shows that
        // three moved photos gave one message, not three.
        QTest::qWait(100);
        QCOMPARE(answers.seen, QStringList {"Playlist | Photo(s) have been moved/added to your Trips Playlist"});
        // Trips began without photos, so its tile can have got a picture only through this move.
        QCOMPARE(browser->tile(browser->tileRow("Trips"))->hasImage, true);
        QCOMPARE(browser->getSelectedCategory(), QString("Pets"));
        // "empty-flag" is the one info the grid holds for a playlist without photos, so an empty
        // playlist is awaited as this entry and not as an empty list.
        QVERIFY(waitUntil([&] { return browser->gridInfos() == QStringList {"empty-flag"}; }));
    }

    // A file from the file manager is copied whatever the copy flag says; one from a folder named like a
    // playlist shows that playlist afresh.
    void filesFromOutsideAreCopied()
    {
        QVERIFY(makePlaylists(*browser, {{"Pets", {"cat.jpg"}}, {"Trips", {}}}, "Trips"));
        const QString source = outsideFile("Pets/new.jpg");
        QVERIFY(!source.isEmpty());
        // No Answers object is in place in this test to close a message box, so the feedback is
        // switched off beforehand.
        Settings::set("cabrowser_move_feedback", false);

        browser->addImagesToUser_Slot("Trips", {QUrl::fromLocalFile(source)});
        QVERIFY(QFileInfo::exists(source));
        QVERIFY(QFileInfo::exists(photo("Trips", "new.jpg")));
        // Trips was selected at the start, so the change to Pets comes from the source's folder
        // name, "Pets" in ".../Pets/new.jpg". The file itself went to Trips, which is why the grid
        // is expected to show only "cat.jpg".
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
        // The first flag asks for a copy and is false here, which would mean a move for a photo of
        // a playlist. The source must still be there afterwards. The second flag is the one for
        // the wallpaper.
        browser->addImageToUserFiles("Trips", source, false, false, false);
        QVERIFY(QFileInfo::exists(source));
        QVERIFY(QFileInfo::exists(photo("Trips", "loose.jpg")));

        // The name ends in ".jpg", so a refusal cannot come from the file type. It has a scheme
        // but is no local path.
        browser->addImageToUserFiles("Trips", "ftp:relative.jpg", false, false, false);
        QVERIFY(!QFileInfo::exists(photo("Trips", "relative.jpg")));
    }

    // `exists` says whether Trips already holds a file of the photo's name, `setWallpaper` is
    // passed on to the command.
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
        // These bytes are not a JPEG, so reading them back later proves that the existing file was
        // not overwritten by the photo.
        if (exists)
            QVERIFY(PhotoFiles::writeBytes(target, "already here"));

        Answers answers({});
        browser->addImageToUserFiles("Trips", photo("Pets", "cat.jpg"), true, setWallpaper, true);
        // The wallpaper is the file in Trips, not the source in Pets, and it is set even when that
        // file was already there and nothing had to be copied.
        QCOMPARE(Settings::getString("kCurrentWallpaper", QString()), setWallpaper ? target : QString());
        QVERIFY(QFileInfo::exists(photo("Pets", "cat.jpg")));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        if (exists) {
            QCOMPARE(file.readAll(), QByteArray("already here"));
            // With the file already there nothing is added, so no message may come, and the wait
            // gives a late one the chance to show. The checks further down concern a playlist made
            // by the command and do not apply to these rows.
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
        // The address names the small size, but the file awaited below is the bare id plus ".jpg":
        // "<id>-256x144.jpg" is asked for and "<id>.jpg" arrives.
        browser->addImageToUserFiles(
            playlist, service.urlString() + "/photos/" + kBeach + "-256x144.jpg", false, false, true);
        // Checked without waiting, before the download is awaited: the favourite is entered by the
        // call itself and does not depend on the file having arrived.
        QCOMPARE(Favorites::favorites.contains(kBeach), playlist == "Favorites");
        // The photo has to come from the service first, hence ten seconds here. The message is
        // awaited separately.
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
        // The file is a JPEG this time, so the refusal must come from the playlist's name.
        // Followed as a path, "../Elsewhere" would make a folder beside the playlists, which is
        // the place looked at below.
        browser->addImageToUserFiles("../Elsewhere", outsideFile("x.jpg"), true, false, false);
        QCOMPARE(QDir(playlist("Trips")).entryList(QDir::Files), QStringList());
        QVERIFY(!QFileInfo::exists(FileLocations::panorellFolder + "/Elsewhere"));
    }

    // Only ".jpg" and ".JPG" files are copied; the new playlist is listed but not active.
    void droppedFolderBecomesAPlaylist()
    {
        QVERIFY(makePlaylists(*browser, {{"Pets", {"cat.jpg"}}}, "Pets"));
        // Each name tests one rule: ".JPG" counts, ".jpeg" and ".png" do not, a hidden file is
        // left out despite its ending, and "sub/e.jpg" shows that subfolders are not entered. The
        // content "x" is no picture, so the choice goes by name.
        for (const QString &name : {"a.jpg", "b.JPG", "c.jpeg", "d.png", ".hidden.jpg", "sub/e.jpg"})
            QVERIFY(PhotoFiles::writeBytes(outside.path() + "/Holiday/" + name, "x"));
        browser->addFolderToUser_Slot(outside.path() + "/Holiday");
        // Hidden files are listed as well, as otherwise a wrongly copied ".hidden.jpg" would go
        // unnoticed.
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
        // The refusal must be shown even with the feedback on moves switched off. That setting
        // covers reports of moved photos, not this question of names.
        Settings::set("cabrowser_move_feedback", false);
        Answers answers({});
        browser->addFolderToUser_Slot(outside.path() + "/Pets");
        QCOMPARE(answers.seen, QStringList {"Playlist name! | There is already a playlist with that name!"});
        // The folder is refused as a whole: its photos are not merged into the playlist of the
        // same name.
        QVERIFY(!QFileInfo::exists(photo("Pets", "new.jpg")));
    }

    // The file and its thumbnail go; a name outside the playlists deletes nothing.
    void deletingAPhoto()
    {
        QVERIFY(makePlaylists(*browser, {{"Pets", {"cat.jpg", "dog.jpg"}}}, "Pets"));
        const QString thumbnail = thumbnailOf(photo("Pets", "cat.jpg"));
        QVERIFY(QFileInfo::exists(thumbnail));
        // The command is given the thumbnail's path, as a tile would give it, and has to remove
        // both that file and the photo it was made from.
        browser->deletePhoto(thumbnail);
        QVERIFY(!QFileInfo::exists(photo("Pets", "cat.jpg")));
        QVERIFY(!QFileInfo::exists(thumbnail));

        // Files outside every playlist, two of them named so that they look like a playlist's photo to a
        // test of the text alone: through "..", and in a folder whose name begins like the playlists'.
        const QString loose = outsideFile("loose.jpg");
        const QString beside = FileLocations::playlistFolder + "/../beside.jpg";
        const QString lookalike = FileLocations::playlistFolder + " Old/Pets/dog.jpg";
        QVERIFY(PhotoFiles::writeBytes(beside, "beside"));
        QVERIFY(PhotoFiles::writeBytes(lookalike, "old dog"));
        for (const QString &path : {loose, beside, lookalike}) {
            browser->deletePhoto(path);
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        }
        // The lookalike also ends in "Pets/dog.jpg", so this checks that its path was not taken
        // for the real photo in Pets either.
        QVERIFY(QFileInfo::exists(photo("Pets", "dog.jpg")));
    }

    void deletingAPhotoTouchesOnlyItsOwnFavorite_data()
    {
        QTest::addColumn<QString>("playlist");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("unfavorited"); // the album loses the beach photo
        QTest::newRow("a favourite's copy in Trips") << "Trips" << kBeach + ".jpg" << false;
        QTest::newRow("a photo of the user's in Trips") << "Trips"
                                                        << "IMG_0001.JPG" << false;
        // The only row in which the service is told: both the playlist and the id have to match.
        QTest::newRow("the favourite in Favorites") << "Favorites" << kBeach + ".jpg" << true;
        QTest::newRow("a photo of the user's in Favorites") << "Favorites"
                                                            << "IMG_0001.JPG" << false;
    }

    // Deleting a photo tells the album only when the favourite itself goes from "Favorites", and only
    // by a uuid of the service's; a copy elsewhere, or the user's own photo, is only a file.
    void deletingAPhotoTouchesOnlyItsOwnFavorite()
    {
        QFETCH(QString, playlist);
        QFETCH(QString, file);
        QFETCH(bool, unfavorited);
        const QString album = "/api/v3/albums/favorites";
        QVERIFY(service.setFavorites(email, {kBeach}));
        // Both playlists get both photos, so the rows differ only in which of the four files is
        // deleted.
        for (const QString &name : {"Trips", "Favorites"}) {
            QVERIFY(PhotoFiles::writeJpeg(photo(name, kBeach + ".jpg")));
            QVERIFY(PhotoFiles::writeJpeg(photo(name, "IMG_0001.JPG")));
        }
        // What the album holds is known from a synchronisation, which has nothing to fetch here.
        Favorites::sync();
        QCOMPARE(Settings::getStringList("kFavoritesFromAlbum"), QStringList {kBeach});
        // The synchronisation above has itself talked to the album. Clearing its requests leaves
        // only what the deletion causes to be counted.
        service.clearRequests();

        QVERIFY(browser->deletePhoto(thumbnailOf(photo(playlist, file))));
        QVERIFY(!QFileInfo::exists(photo(playlist, file)));
        QCOMPARE(service.favorites(email), unfavorited ? QStringList() : QStringList {kBeach});
        QStringList told;
        // Method, query and body are joined into one text, so the search for "IMG_0001" below
        // finds the name wherever a request might carry it.
        for (const DevRequest &request : service.requests(album))
            told << request.method + " " + request.query + " " + QString::fromUtf8(request.body);
        QCOMPARE(told.size(), unfavorited ? 1 : 0);
        QVERIFY2(!told.join("").contains("IMG_0001"), qPrintable(told.join(" / ")));
        QCOMPARE(Favorites::favorites.contains(kBeach), !unfavorited);
        // The local list also holds the user's own photo, by its name without ".JPG". It leaves
        // the list only in the last row, where that file is deleted from "Favorites". Deleting the
        // copy in Trips changes nothing here.
        QCOMPARE(Favorites::favorites.contains("IMG_0001"), playlist != "Favorites" || file != "IMG_0001.JPG");
    }

    // A tile's actions: the wallpaper straight from the photo, deleting without a question, adding
    // through the dialog (cancelled: nothing); a ".png" photo's tile does nothing.
    void photoTileActions()
    {
        QVERIFY(makePlaylists(*browser, {{"Pets", {"cat.jpg", "dog.jpg"}}, {"Trips", {}}}, "Pets"));
        const QString cat = thumbnailOf(photo("Pets", "cat.jpg"));
        browser->photoClicked_Slot("Pets", "cat", cat, "wallpaper");
        // The tile's button uses the photo where it lies. A double-click copies it into
        // "Wallpaper" first, so the absence of that folder tells the two ways apart.
        QCOMPARE(Settings::getString("kCurrentWallpaper", QString()), photo("Pets", "cat.jpg"));
        QVERIFY(!QFileInfo::exists(playlist("Wallpaper")));

        Answers answers({});
        browser->photoClicked_Slot("Pets", "cat", cat, "addplaylist");
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(QDir(playlist("Trips")).entryList(QDir::Files), QStringList());

        browser->photoClicked_Slot("Pets", "cat", cat, "delete");
        QVERIFY(!QFileInfo::exists(photo("Pets", "cat.jpg")));
        // Still the one dialog of "addplaylist": the deletion in between asked nothing.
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
        // The lambda writes to a local variable of this function while its context, the test
        // object, lives on. The connection therefore has to be cut before the function ends, which
        // happens as soon as the first report is in.
        const QMetaObject::Connection reports = connect(CALocalImages::getInstance(), &CALocalImages::newFile_Signal,
            this, [&](const QString &category, const QString &) {
                // Pets was selected before and may still report its photos, so only this playlist
                // counts, and only its first photo, with 0 meaning none yet.
                if (category == "My Favorites" && !firstReportMs)
                    firstReportMs = QDateTime::currentMSecsSinceEpoch();
            });
        service.clearRequests();

        browser->selectPlaylist_Slot("My Favorites");
        // Read as soon as the slot returns, without a wait: selecting the playlist must itself
        // have sent the request, and exactly one.
        const QList<DevRequest> album = service.requests("/api/v3/albums/favorites");
        QCOMPARE(album.size(), 1);
        QVERIFY(waitUntil([&] { return firstReportMs != 0; }));
        disconnect(reports);
        // The service notes the arrival in seconds, the report is in milliseconds. A request at
        // 1000.2 s is answered at 1000200 + 700 = 1000900 ms, and with the allowance of 50 ms a
        // report at 1000850 still passes while one at 1000849 fails.
        const qint64 answeredMs = qint64(album.first().time * 1000) + heldMs;
        QVERIFY2(firstReportMs >= answeredMs - 50,
            qPrintable(QString("a photo came %1 ms before the album's answer").arg(answeredMs - firstReportMs)));
        QVERIFY(waitUntil(
            [&] { return browser->gridInfos() == QStringList {thumbnailOf(photo("My Favorites", "heart.jpg"))}; }));

        service.clearRequests();
        browser->selectPlaylist_Slot("Pets");
        QTest::qWait(50);
        // The counterpart: a playlist without "Favorites" in its name must not cause a request to
        // the album.
        QVERIFY(service.requests("/api/v3/albums/favorites").isEmpty());
    }

    void tileActionsActOnTheirOwnPhoto_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("action");
        // Each sibling meets each action, seven by seven, which makes 49 rows named like "a.b.jpg,
        // drag".
        for (const Sibling &sibling : kSiblings) {
            for (const char *action : {"show", "wallpaper", "double-click", "addplaylist", "move", "drag", "delete"})
                QTest::newRow(qPrintable(sibling.name + ", " + action)) << sibling.name << QString(action);
        }
    }

    // One tile is one photo, whatever its name: every action on the tile that shows a photo acts on
    // that photo, and on none of its siblings.
    void tileActionsActOnTheirOwnPhoto()
    {
        QFETCH(QString, name);
        QFETCH(QString, action);
        for (const Sibling &sibling : kSiblings)
            QVERIFY(PhotoFiles::writeJpeg(photo("Pets", sibling.name), QSize(320, 180), sibling.color));
        QVERIFY(QDir().mkpath(playlist("Trips")));
        // Set before the playlists are listed so that the listing opens Pets and fills the grid
        // with it.
        Settings::set("kSelectedPlaylist", "Pets");
        QVERIFY(listPlaylists(*browser, {"Pets", "Trips"}));
        QVERIFY(waitUntil([&] { return browser->grid()->count() == kSiblings.size(); }, 10000));

        QHash<QString, QListWidgetItem *> tiles;
        for (int row = 0; row < browser->grid()->count(); ++row) {
            QListWidgetItem *item = browser->grid()->item(row);
            // Tiles are found by the colour of their thumbnail, not by a name or their place in
            // the grid, so a mix-up of thumbnails cannot hide behind a correct name.
            tiles.insert(siblingShownBy(QImage(item->data(CABrowser::InfoRole).toString())), item);
        }
        // Two tiles with the same picture would share one key, so seven keys mean seven different
        // pictures. An empty key would stand for a thumbnail that is unreadable or of a foreign
        // colour.
        QCOMPARE(tiles.size(), kSiblings.size());
        QVERIFY(!tiles.contains(QString()));
        QListWidgetItem *item = tiles.value(name);
        CACompositeWidget *tile = browser->photoTile(item);
        QVERIFY(tile);

        // Declared before the answerer, whose lambda writes to it by reference, so the list
        // outlives it.
        QStringList seen;
        AppTest::ModalAnswerer answerer([&](QWidget *modal) {
            if (modal->objectName() == "AddToPlaylistDialog") {
                modal->findChild<QComboBox *>("comboBox")->setCurrentText("Trips");
                static_cast<QDialog *>(modal)->accept();
                return;
            }
            seen << boxTexts(modal);
            // QMessageBox is itself a QDialog, so it has to be tested first. Otherwise a message
            // would be rejected instead of being answered with OK.
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                box->button(QMessageBox::Ok)->click();
            else if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
        });
        // Adding through the dialog counts as a move here: the photo is expected to leave Pets
        // just as with the menu or a drag.
        const bool moves = action == "addplaylist" || action == "move" || action == "drag";

        if (action == "show") {
            QTest::mouseClick(tile->findChild<CUClickableLabel *>(), Qt::LeftButton);
            auto *window = browser->findChild<ImageWindow *>();
            QVERIFY(window->isVisible());
            // The slideshow reads its photo in the background.
            QTRY_COMPARE(
                siblingShownBy(window->findChild<QLabel *>("imageContainer")->pixmap(Qt::ReturnByValue).toImage()),
                name);
        } else if (action == "wallpaper") {
            tileButton(tile, 0)->click();
            QCOMPARE(Settings::getString("kCurrentWallpaper", QString()), photo("Pets", name));
        } else if (action == "double-click") {
            emit browser->grid()->itemDoubleClicked(item);
            // A double-click first copies the photo into "Wallpaper" and makes that copy the
            // wallpaper, so both the copy's picture and the path in the setting are checked.
            QCOMPARE(siblingOnDisk(photo("Wallpaper", name)), name);
            QCOMPARE(Settings::getString("kCurrentWallpaper", QString()), photo("Wallpaper", name));
        } else if (action == "addplaylist") {
            tileButton(tile, 32)->click();
        } else if (action == "move") {
            // The menu is asked for at the same point whichever photo is tested, so it is the
            // selection that tells the command which one to move.
            item->setSelected(true);
            MenuAnswer menuAnswer([](QMenu *menu) { chooseMoveTo(menu, "Trips"); });
            browser->rightClickImage_Slot(QPoint(5, 5));
        } else if (action == "drag") {
            // The drag data belongs to the test and has to live until the drop has been handled.
            std::unique_ptr<QMimeData> data(dragDataOf(browser->grid(), {item}));
            browser->strip()->clearSelection();
            // drop() is given no position. The playlist that receives the photo is named by making
            // its tile the only selected one.
            browser->strip()->item(browser->tileRow("Trips"))->setSelected(true);
            QVERIFY(drop(browser->strip(), data.get()));
        } else if (action == "delete") {
            tileButton(tile, 224)->click();
            QVERIFY(!QFileInfo::exists(thumbnailOf(photo("Pets", name))));
        }

        // The siblings must keep both their own picture and their thumbnail. A name rule that
        // confuses "x.jpg" with "x-256x144.jpg" would show here as a missing file or a wrong
        // colour.
        for (const Sibling &sibling : kSiblings) {
            if (sibling.name == name)
                continue;
            QCOMPARE(siblingOnDisk(photo("Pets", sibling.name)), sibling.name);
            QVERIFY(QFileInfo::exists(thumbnailOf(photo("Pets", sibling.name))));
        }
        // True for "show", "wallpaper" and "double-click", which leave the photo in Pets.
        const bool stays = !moves && action != "delete";
        QCOMPARE(QFileInfo::exists(photo("Pets", name)), stays);
        if (moves)
            QCOMPARE(siblingOnDisk(photo("Trips", name)), name);
        if (action == "move" || action == "drag") {
            QVERIFY(waitUntil([&] { return !seen.isEmpty(); }));
            QCOMPARE(seen, QStringList {"Playlist | Photo(s) have been moved/added to your Trips Playlist"});
        }
        if (stays)
            return;
        // The grid shows what is on disk: the other photos, each once.
        auto shownInGrid = [&] {
            // Repeated names are kept, so a photo shown twice makes the list differ from the
            // expected one. Both lists are sorted because the order in the grid is not what is
            // tested.
            QStringList shown;
            for (const QString &info : browser->gridInfos())
                shown << siblingShownBy(QImage(info));
            shown.sort();
            return shown;
        };
        QStringList others;
        for (const Sibling &sibling : kSiblings) {
            if (sibling.name != name)
                others << sibling.name;
        }
        others.sort();
        QVERIFY(waitUntil([&] { return shownInGrid() == others; }));
    }

    void photoTakingAnothersNameShowsItsOwnPicture_data()
    {
        QTest::addColumn<QString>("how");
        // The ways in which a photo can leave its playlist. "remove-and-recreate" and
        // "rename-and-recreate" take the whole playlist away and then make a new one called Trip.
        for (const char *how :
            {"move", "drag", "remove-and-recreate", "rename-and-recreate", "gone-and-back-outside-the-program"})
            QTest::newRow(how) << QString(how);
    }

    // A red "IMG_0001.JPG" leaves Trip, by a move, a drag, or with the playlist itself; a blue photo of
    // that name dropped into Trip afterwards shows blue, in its grid tile and on the playlist's tile.
    void photoTakingAnothersNameShowsItsOwnPicture()
    {
        QFETCH(QString, how);
        const QString name = "IMG_0001.JPG";
        const QString cache = FileLocations::panorellFolder + "/" + ImageRecord::kPlaylistCache;
        QVERIFY(PhotoFiles::writeJpeg(photo("Trip", name), QSize(320, 180), Qt::red));
        QVERIFY(QDir().mkpath(playlist("Pets")));
        Settings::set("kSelectedPlaylist", "Trip");
        Settings::set("cabrowser_move_feedback", false);
        QVERIFY(listPlaylists(*browser, {"Pets", "Trip"}));
        // The thumbnail's path follows from the playlist and the file name, so the red and the
        // blue photo share it. An old thumbnail file or a picture kept in memory would therefore
        // show red for the blue photo.
        const QString thumbnail = thumbnailOf(photo("Trip", name));
        QVERIFY(waitUntil([&] { return browser->gridInfos() == QStringList {thumbnail}; }));
        QVERIFY(QFileInfo::exists(thumbnail));
        auto click
            = [&](const char *button) { QTest::mouseClick(browser->findChild<QToolButton *>(button), Qt::LeftButton); };

        if (how == "move") {
            browser->grid()->item(0)->setSelected(true);
            MenuAnswer menuAnswer([](QMenu *menu) { chooseMoveTo(menu, "Pets"); });
            browser->rightClickImage_Slot(QPoint(5, 5));
        } else if (how == "drag") {
            std::unique_ptr<QMimeData> data(dragDataOf(browser->grid(), {browser->grid()->item(0)}));
            browser->strip()->clearSelection();
            browser->strip()->item(browser->tileRow("Pets"))->setSelected(true);
            QVERIFY(drop(browser->strip(), data.get()));
        } else if (how == "gone-and-back-outside-the-program") {
            // Another program deletes the photo, the playlist is shown afresh, the blue one lands, and
            // the playlist is shown afresh again.
            QVERIFY(QFile::remove(photo("Trip", name)));
            browser->postPlaylist();
            // The empty grid is awaited before the blue photo is written, so that the photo's
            // absence has really been noticed and the second showing starts from it.
            QVERIFY(waitUntil([&] { return browser->gridInfos() == QStringList {"empty-flag"}; }));
            QVERIFY(PhotoFiles::writeJpeg(photo("Trip", name), QSize(320, 180), Qt::blue));
            browser->postPlaylist();
        } else {
            const bool removes = how == "remove-and-recreate";
            {
                // Removing asks for a confirmation, renaming for the new name. The inner block
                // ends this object before the next Answers, which holds the name for the new
                // playlist, takes over.
                Answers answers({removes ? QVariant(int(QMessageBox::Yes)) : QVariant(QString("Old"))});
                click(removes ? "deleteToolButton" : "renameToolButton");
                QCOMPARE(answers.seen.size(), 1);
            }
            QVERIFY(!QFileInfo::exists(playlist("Trip")));
            // The playlist's thumbnails must go with it. Left behind, the red one would already
            // lie at the path the blue photo uses once Trip exists again.
            QVERIFY(!QFileInfo::exists(cache + "/Trip"));
            // After the rename the red photo has its thumbnail under the new name; "a.jpg" is the
            // sibling that stands for red.
            if (!removes)
                QCOMPARE(siblingOnDisk(thumbnailOf(photo("Old", name))), QString("a.jpg"));
            Answers answers({QString("Trip")});
            click("newPlayButton");
        }
        if (how == "move" || how == "drag")
            QCOMPARE(siblingOnDisk(photo("Pets", name)), QString("a.jpg"));
        // In these cases Trip has to be open and empty before the blue photo is dropped in from
        // outside. The other case has already put its photo on disk.
        if (how != "gone-and-back-outside-the-program") {
            QVERIFY(waitUntil([&] {
                return browser->getSelectedCategory() == "Trip" && browser->gridInfos() == QStringList {"empty-flag"};
            }));
            const QString blue = outside.path() + "/" + name;
            QVERIFY(PhotoFiles::writeJpeg(blue, QSize(320, 180), Qt::blue));
            browser->addImagesToUser_Slot("Trip", {QUrl::fromLocalFile(blue)});
        }
        // The path is the same as the red photo's, so this only shows that the grid has filled
        // again. Which picture is shown is decided by the colours below.
        QVERIFY(waitUntil([&] { return browser->gridInfos() == QStringList {thumbnail}; }));
        // Fetched only now, because the grid has been filled anew and its first item is not the
        // one from the start of the test.
        CACompositeWidget *tile = browser->photoTile(browser->grid()->item(0));
        QVERIFY(tile);
        // Blue is "x.jpg" of the siblings, red "a.jpg".
        auto tileShows = [&] {
            return siblingShownBy(tile->findChild<CUClickableLabel *>()->pixmap(Qt::ReturnByValue).toImage());
        };
        QVERIFY(waitUntil([&] { return tileShows() == "x.jpg"; }));
        // The tile in the strip has a label of its own, so it could still show red while the grid
        // is right.
        CAPlaylistItemWidget *lead = browser->tile(browser->tileRow("Trip"));
        QVERIFY(waitUntil(
            [&] { return siblingShownBy(lead->imageLabel->pixmap(Qt::ReturnByValue).toImage()) == "x.jpg"; }));
    }

    void photoMovedIntoFavoritesSurvivesItsSync_data()
    {
        QTest::addColumn<bool>("dragged");
        QTest::newRow("Move to Favorites") << false;
        QTest::newRow("dragged onto the Favorites tile") << true;
    }

    // The user's own photos moved into "Favorites" are not the album's: selecting the playlist runs
    // its synchronisation, which brings the album's photo and leaves them where they are.
    void photoMovedIntoFavoritesSurvivesItsSync()
    {
        QFETCH(bool, dragged);
        QVERIFY(service.setFavorites(email, {kBeach}));
        QVERIFY(makePlaylists(*browser, {{"Pets", {"cat.jpg", "IMG_0001.JPG"}}, {"Favorites", {}}}, "Pets"));
        Settings::set("cabrowser_move_feedback", false);
        // Everything the grid shows is moved at once, so the menu and the drag both carry two
        // photos.
        QList<QListWidgetItem *> items;
        for (int row = 0; row < browser->grid()->count(); ++row)
            items << browser->grid()->item(row);
        if (dragged) {
            std::unique_ptr<QMimeData> data(dragDataOf(browser->grid(), items));
            browser->strip()->clearSelection();
            browser->strip()->item(browser->tileRow("Favorites"))->setSelected(true);
            QVERIFY(drop(browser->strip(), data.get()));
        } else {
            for (QListWidgetItem *item : items)
                item->setSelected(true);
            MenuAnswer menuAnswer([](QMenu *menu) { chooseMoveTo(menu, "Favorites"); });
            browser->rightClickImage_Slot(QPoint(5, 5));
        }
        QVERIFY(QFileInfo::exists(photo("Favorites", "cat.jpg")));
        QVERIFY(QFileInfo::exists(photo("Favorites", "IMG_0001.JPG")));

        browser->playlistListClicked_Slot(browser->strip()->item(browser->tileRow("Favorites")));
        // The arrival of the album's photo proves that the synchronisation has run. Only after it
        // does the presence of the user's own photos mean that they survived.
        QVERIFY(waitUntil([&] { return QFileInfo::exists(photo("Favorites", kBeach + ".jpg")); }, 10000));
        QVERIFY(QFileInfo::exists(photo("Favorites", "cat.jpg")));
        QVERIFY(QFileInfo::exists(photo("Favorites", "IMG_0001.JPG")));
        const QStringList own
            = {thumbnailOf(photo("Favorites", "cat.jpg")), thumbnailOf(photo("Favorites", "IMG_0001.JPG"))};
        QVERIFY(waitUntil([&] {
            const QStringList shown = browser->gridInfos();
            // Contained, not equal: the album's photo may be in the grid as well by now.
            return shown.contains(own[0]) && shown.contains(own[1]);
        }));
        // A later selection, when the album has not changed, keeps them too.
        browser->selectPlaylist_Slot("Favorites");
        QVERIFY(QFileInfo::exists(photo("Favorites", "cat.jpg")));
        QVERIFY(QFileInfo::exists(photo("Favorites", "IMG_0001.JPG")));
    }

    void failedFileWorkChangesNothingOnScreen_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("locked"); // a playlist, or empty for the playlist folder itself
        QTest::addColumn<QString>("message");

        // Each row locks the folder its command has to write to: the playlist itself for moving,
        // copying or deleting photos, and the folder above the playlists for making or renaming
        // one.
        QTest::newRow("move into a locked playlist")
            << "move"
            << "Trips"
            << "Playlist | Photo(s) could not be moved/added to your Trips Playlist";
        QTest::newRow("delete from a locked playlist")
            << "delete"
            << "Pets"
            << "Playlist | Photo(s) could not be deleted from your Pets Playlist";
        QTest::newRow("copy into a locked Wallpaper")
            << "double-click"
            << "Wallpaper"
            << "Playlist | Photo(s) could not be moved/added to your Wallpaper Playlist";
        QTest::newRow("rename in a locked playlist folder")
            << "rename" << QString() << "Rename Playlist | The Pets Playlist could not be renamed to Zoo.";
        QTest::newRow("add a playlist in a locked playlist folder")
            << "add" << QString() << "Add Playlist | The Zoo Playlist could not be created.";
        QTest::newRow("remove a playlist whose photos are locked")
            << "remove"
            << "Pets"
            << "Removing a Playlist. | The 'Pets' Playlist could not be removed completely.";
        QTest::newRow("folder dropped into a locked playlist folder")
            << "folder" << QString() << "Copy to Playlist. | The Zoo Playlist could not be created.";
    }

    // A copy, rename, remove or folder creation that fails is reported, never announced as done, and
    // the pane goes on showing what is on disk.
    void failedFileWorkChangesNothingOnScreen()
    {
        QFETCH(QString, command);
        QFETCH(QString, locked);
        QFETCH(QString, message);
        // Wallpaper exists beforehand so that the double-click fails in copying the photo and not
        // already in making the playlist.
        QVERIFY(makePlaylists(*browser, {{"Pets", {"cat.jpg"}}, {"Trips", {}}, {"Wallpaper", {}}}, "Pets"));
        const QString cat = thumbnailOf(photo("Pets", "cat.jpg"));
        QVERIFY(PhotoFiles::writeJpeg(outside.path() + "/Zoo/lion.jpg"));
        // Starts without a wallpaper, so that an entry found at the end can only come from a
        // command that failed and yet set it.
        Settings::settings->remove("kCurrentWallpaper");
        // Locked only after the playlists have been made, which needs the same folders to be
        // writable. The lock is held by this object to the end of the function, so the checks on
        // screen and on disk run under it too.
        PhotoFiles::LockedFolder lock(locked.isEmpty() ? FileLocations::playlistFolder : playlist(locked));
        // Without an effective lock the commands would succeed, so the test stops here instead of
        // blaming them.
        QVERIFY(lock.locked);

        // The name typed in the prompts, the removal confirmed; every message then answered with OK.
        QList<QVariant> replies;
        if (command == "rename" || command == "add")
            replies << QString("Zoo");
        else if (command == "remove")
            replies << int(QMessageBox::Yes);
        Answers answers(replies);
        QListWidgetItem *item = browser->grid()->item(0);
        if (command == "move" || command == "delete") {
            item->setSelected(true);
            MenuAnswer menuAnswer([&](QMenu *menu) {
                if (command == "move")
                    chooseMoveTo(menu, "Trips");
                else
                    choose(menu, actionNamed(menu, "Delete"));
            });
            browser->rightClickImage_Slot(QPoint(5, 5));
        } else if (command == "double-click") {
            emit browser->grid()->itemDoubleClicked(item);
        } else if (command == "rename") {
            browser->renamePlaylist_Slot();
        } else if (command == "add") {
            browser->addCategory_Slot();
        } else if (command == "remove") {
            browser->removeCategory_Slot();
        } else if (command == "folder") {
            browser->addFolderToUser_Slot(outside.path() + "/Zoo");
        }
        // Searched for, not compared with the whole list, because the prompts of "rename", "add"
        // and "remove" are noted in `seen` as well.
        QVERIFY(waitUntil([&] { return answers.seen.contains(message); }));
        QTest::qWait(100);
        // The failure messages say "could not be moved", which does not contain this text, so only
        // an announcement of success is caught.
        QVERIFY2(!answers.seen.join(" / ").contains("have been moved"), qPrintable(answers.seen.join(" / ")));

        QVERIFY(QFileInfo::exists(photo("Pets", "cat.jpg")));
        QVERIFY(!QFileInfo::exists(playlist("Zoo")));
        QVERIFY(Settings::getString("kCurrentWallpaper", QString()).isEmpty());
        // The strip must show neither a new Zoo nor a missing Pets, whatever was attempted. The
        // names are sorted because only their presence matters.
        QStringList names = browser->stripNames();
        names.sort();
        QCOMPARE(names, (QStringList {"Pets", "Trips", "Wallpaper"}));
        QCOMPARE(browser->getSelectedCategory(), QString("Pets"));
        QCOMPARE(browser->label(), QString("Playlist: Pets"));
        QCOMPARE(browser->tile(browser->tileRow("Pets"))->playlistName, QString("Pets"));
        // Also after the failed removal and the failed deletion the grid has to come back to the
        // one photo that is still on disk.
        QVERIFY(waitUntil([&] { return browser->gridInfos() == QStringList {cat}; }));
    }

    void doubleClickMakesTheWallpaper()
    {
        QVERIFY(makePlaylists(*browser, {{"Pets", {"cat.jpg"}}}, "Pets"));
        // Real mouse events need a window that is shown and laid out, unlike the tests that call
        // the slots or emit the signal.
        browser->show();
        QVERIFY(QTest::qWaitForWindowExposed(browser.get()));
        browser->showWebView(false);
        // The position of the item is read only once the grid has its room. Taken earlier, the
        // centre might not be the item's place when the clicks arrive.
        QVERIFY(waitUntil([&] { return browser->grid()->viewport()->height() > 150; }));
        QListWidgetItem *item = browser->grid()->item(0);
        // What the system sends for a double-click: a click, then the second press as a double-click.
        const QPoint centre = browser->grid()->visualItemRect(item).center();
        QTest::mouseClick(browser->grid()->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(browser->grid()->viewport(), Qt::LeftButton, {}, centre);
        // Checked without waiting, so the copy and the setting must be done by the time the
        // double-click has been handled.
        const QString target = photo("Wallpaper", "cat.jpg");
        QVERIFY(QFileInfo::exists(target));
        QVERIFY(QFileInfo::exists(photo("Pets", "cat.jpg")));
        QCOMPARE(Settings::getString("kCurrentWallpaper", QString()), target);
        QVERIFY(browser->tile(browser->tileRow("Wallpaper"))->hasImage);
    }
};

// The class with Q_OBJECT is defined in a source file and not in a header, so the code that moc
// generates for it has to be included here, after the class.
PANORELL_TEST_MAIN(TestPhotoCommands)
#include "tst_photocommands.moc"
