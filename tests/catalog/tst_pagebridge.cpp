#include "support/programstate.h"
#include "support/testbrowser.h"

#include "support/apptest.h"
#include "support/listaccess.h"

#include "components/catalog/cafilegetter.h"
#include "components/catalog/caplaylistleadimage.h"
#include "components/catalog/favorites.h"
#include "components/catalog/imagestore.h"
#include "components/catalog/pagebridge.h"
#include "components/catalog/resizer.h"
#include "core/analytics.h"
#include "core/corestate.h"
#include "core/filelocations.h"
#include "core/progressdialog.h"
#include "core/settings.h"
#include "core/user.h"
#include "support/commandrecorder.h"
#include "support/hermetichome.h"
#include "support/photofiles.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <memory>

using TestSupport::waitUntil;

namespace {
const QString kBeach = "a1f3c9e0-beach-4d2a-9a51-000000000001";
const QString kPeak = "b2e4d0f1-peak-4e3b-8b62-000000000002";
const QString kDune = "c3f5e1a2-dune-4f4c-9c73-000000000003";
const QString kAlbum = "/api/v3/albums/favorites";

// An empty name yields the playlist's folder with a trailing slash, which the tests use to make,
// list or look for the folder itself.
QString playlistFile(const QString &playlist, const QString &name)
{
    return FileLocations::playlistFolder + "/" + playlist + "/" + name;
}

// Reads the one shared dialog, so a dialog left open by a test would still count as busy in the
// next one; cleanup() hides it for that reason.
bool busy()
{
    return ProgressDialog::getInstance()->isVisible();
}
} // namespace

// Takes the URLs the program hands to the system browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Grows until init() clears it. Tests compare the whole list, so an address opened twice fails
    // as surely as a wrong one.
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by its name, given as "open" in initTestCase(), so it has to
    // stay a slot taking a single QUrl.
    void open(const QUrl &url) { urls << url; }
};

class TestPageBridge : public QObject
{
    Q_OBJECT

private:
    DevService service;
    QString email;
    UrlCatcher catcher;
    std::unique_ptr<CommandRecorder> commands;
    std::unique_ptr<TestBrowser> browser;

    QString photoUrl(const QString &uuid) const { return service.urlString() + "/photos/" + uuid + ".jpg"; }
    // Reaches the same server and port through the name localhost, so the same pages load but
    // their origin is not the one the bridge is meant for.
    QUrl otherHost(const QString &path) const
    {
        return QUrl(QString("http://localhost:%1%2").arg(service.port()).arg(path));
    }

    // The properties of every usage event of that name the stand-in received.
    QList<QJsonObject> events(const QString &name) const { return service.trackedEvents(name); }
    // Events reach the service some time after the action that caused them, so they are polled
    // for; false means none came before the wait ran out.
    bool waitForEvent(const QString &name) const
    {
        return waitUntil([&] { return !events(name).isEmpty(); });
    }

    // Lists the uuids of the album requests made with one method. A PUT carries the uuid in its
    // JSON body and the other methods in the query, so the place to look depends on the method; a
    // request without one adds an empty string and so still shows in a comparison.
    QStringList albumRequests(const QString &method) const
    {
        QStringList uuids;
        for (const DevRequest &request : service.requests(kAlbum)) {
            if (request.method == method)
                uuids << (method == "PUT" ? request.json().toObject().value("uuid").toString()
                                          : request.queryValue("uuid"));
        }
        return uuids;
    }

    // Calls the bridge without going through a button, so a test can send uuids, addresses and
    // actions that the page itself would not. The four texts are filled in by a single arg() call,
    // which keeps a percent sign in one of them from being taken for a place marker.
    void callBridge(const QString &channel, const QString &uuid, const QString &url, const QString &action)
    {
        browser->js(QString("native_bridge.photoClicked(%1, %2, %3, %4)")
                        .arg(quoted(channel), quoted(uuid), quoted(url), quoted(action)));
    }
    // Turns a text into a script string literal with its quotes and escapes. QJsonDocument holds
    // only an array or an object, so the text is wrapped in an array and the brackets are cut off
    // again: a/b becomes ["a/b"] and then "a/b".
    static QString quoted(const QString &text)
    {
        return QString::fromUtf8(QJsonDocument(QJsonArray {text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    }

    // What the page's own script does when the user starts to drag the photo's picture.
    void startPageDrag(const QString &uuid)
    {
        // The event bubbles, so a handler on the picture or on an element around it hears it. No
        // system drag begins; the drop itself is made separately by the test.
        browser->js(QString("var e = document.createEvent('Event'); e.initEvent('dragstart', true, true);"
                            "document.querySelector('#tile-%1 img').dispatchEvent(e);")
                        .arg(uuid));
    }

    // Answers the add-to-playlist dialog once it runs: records its entries, then picks `choice`
    // (accepting) or cancels when `choice` is null.
    void answerPlaylistDialog(QStringList *entries, const QString &choice)
    {
        // The dialog blocks the click that opens it in an event loop of its own, so the answer has
        // to come from a timer set up beforehand. The timer keeps only the pointer to `entries`,
        // which must stay valid until the dialog has been answered or the timer deleted.
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [=] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            // Until the expected dialog is the active one, each tick does nothing and the timer
            // goes on polling.
            if (!dialog || dialog->objectName() != "AddToPlaylistDialog")
                return;
            // One answer is enough. The deletion is deferred because this code runs inside the
            // timer's own signal.
            timer->deleteLater();
            auto *combo = dialog->findChild<QComboBox *>("comboBox");
            for (int i = 0; i < combo->count(); ++i)
                *entries << combo->itemText(i);
            // Null and empty differ here: QString() cancels, while "" accepts the dialog with
            // nothing chosen, as the row with the empty strip needs.
            if (choice.isNull()) {
                dialog->reject();
            } else {
                combo->setCurrentText(choice);
                dialog->accept();
            }
        });
        timer->start(10);
    }

private slots:
    void initTestCase()
    {
        TestSupport::prepareFoldersAndSettings();
        // A failure in this function makes QtTest skip the test functions, so a service that does
        // not start is reported once, with its own error text.
        QVERIFY2(service.start(), qPrintable(service.errorString()));
        service.pointSettingsAt();
        Analytics::setEndpoints(service.urlString(), service.urlString());
        Settings::set("kSendAnalytics", true);
        Settings::set("kSyncFavoritesToServer", false);

        const DevAccount account = DevService::account(DevService::User);
        email = account.email;
        const QString token = service.issueToken(email);
        QVERIFY(!token.isEmpty());
        User::getDefault()->postLogin(account.firstName, email, account.uuid, token, QString());
        User::getDefault()->setLoggedIn(true);

        // From here on QDesktopServices::openUrl() passes addresses of these two schemes to the
        // catcher instead of starting a browser.
        QDesktopServices::setUrlHandler("http", &catcher, "open");
        QDesktopServices::setUrlHandler("https", &catcher, "open");
        // The desktop picture is set through the command runner; nothing is run for real.
        commands = std::make_unique<CommandRecorder>();
        // The queue goes on running between tests, so a test that needs to know when it has done
        // its work watches its signals instead of starting or stopping it.
        CAFileGetter::getInstance()->start();
        CAPlaylistLeadImage::getInstance()->start();
        // The busy dialog is made once, as the child of the main window of the moment; here each test
        // has a window of its own, so it is made before any of them.
        ProgressDialog::getInstance();
    }

    void cleanupTestCase()
    {
        browser.reset();
        // QDesktopServices keeps a plain pointer to the catcher, which is a member of this object,
        // so the handlers are taken away before it is destroyed.
        QDesktopServices::unsetUrlHandler("http");
        QDesktopServices::unsetUrlHandler("https");
    }

    void init()
    {
        // Disk, flags, favourites and settings are reset before the window is made, so that it
        // starts with no playlists and no current wallpaper.
        QDir(FileLocations::playlistFolder).removeRecursively();
        QDir().mkpath(FileLocations::playlistFolder);
        // The active flags are held by ImageStore, apart from the folders just removed, so a flag
        // set by one test would still be on in the next. wallpaper() depends on finding
        // "Wallpaper" inactive at its start.
        for (const QString &playlist : {"Wallpaper", "Favorites", "Lakes"})
            ImageStore::getInstance()->setActive(playlist, false);
        Favorites::favorites.clear();
        // The album on the service is separate from the local favourites cleared above, and both
        // have to be empty for the comparisons in the favourite tests.
        QVERIFY(service.setFavorites(email, {}));
        Settings::settings->remove("kCurrentWallpaper");
        // A listed tile of the stored playlist is selected, and selecting "Favorites" syncs it with the
        // album; these tests look at the page's actions alone.
        Settings::set("kSelectedPlaylist", "none of the tests");
        catcher.urls.clear();

        browser = std::make_unique<TestBrowser>();
        browser->initialize();
        CoreState::mainWindow = browser.get();
        QVERIFY(browser->load(service.url("/gallery/home")));
        QVERIFY(waitUntil([] { return !busy(); }));
        // Loading the page makes requests of its own. Forgetting them lets the tests compare exact
        // request counts, such as 0 or 1 for a photo.
        service.clearRequests();
    }

    void cleanup()
    {
        // Drops answers arranged by a test, such as the status 500 for one photo, which would
        // otherwise apply to the next test as well.
        QVERIFY(service.clearRules());
        ProgressDialog::getInstance()->present(false);
        // The program holds the window as a plain pointer, so it is cleared before the window is
        // deleted.
        CoreState::mainWindow = nullptr;
        browser.reset();
    }

    void bridgeOnlyForTheServiceOrigin_data()
    {
        QTest::addColumn<QString>("first"); // "service" or "other": the page loaded before
        QTest::addColumn<QString>("then"); // "service", "other", or "script": the service page moves itself
        QTest::addColumn<bool>("bridged");

        // Each row starts on the opposite side of its outcome: a page that ends with the bridge
        // begins without it, and the other way round. The second load therefore has to change
        // something for the row to pass.
        QTest::newRow("service page") << "other"
                                      << "service" << true;
        QTest::newRow("same server under another host name") << "service"
                                                             << "other" << false;
        QTest::newRow("service page navigating itself away") << "service"
                                                             << "script" << false;
    }

    // The origin is checked for every new document, so a page that leaves the service loses the bridge;
    // without it, the page's buttons do nothing.
    void bridgeOnlyForTheServiceOrigin()
    {
        QFETCH(QString, first);
        QFETCH(QString, then);
        QFETCH(bool, bridged);

        QVERIFY(browser->load(first == "service" ? service.url("/gallery/home") : otherHost("/gallery/home")));
        QCOMPARE(browser->hasBridge(), first == "service");
        if (then == "script") {
            const QString target = otherHost("/maps").toString();
            // The script only triggers the navigation, as a page would. Comparing the frame's
            // address afterwards shows that the move really took place, so that a missing bridge
            // is not merely the sign of a load that failed.
            QVERIFY(browser->loadWith([&] { browser->js("window.location.href = '" + target + "'"); }));
            QCOMPARE(browser->frame()->url().toString(), target);
        } else {
            QVERIFY(browser->load(then == "service" ? service.url("/gallery/home") : otherHost("/gallery/home")));
        }
        QCOMPARE(browser->hasBridge(), bridged);
        // isVisibleTo() asks for the label's state relative to the window, which gives an answer
        // even while the window itself is not on screen.
        QVERIFY(!browser->part<QLabel>("loadingLabel")->isVisibleTo(browser.get()));

        browser->clickPhotoButton(kBeach, "wallpaper");
        // The folder and the busy dialog are there as soon as the click returns, so their absence
        // can be checked at once on a page without the bridge. With it, the download is waited
        // for, so that it does not end in the middle of a later test.
        QCOMPARE(QDir(playlistFile("Wallpaper", "")).exists(), bridged);
        QCOMPARE(busy(), bridged);
        if (bridged)
            QVERIFY(waitUntil([&] { return QFileInfo::exists(playlistFile("Wallpaper", kBeach + ".jpg")); }, 10000));
    }

    void wallpaper_data()
    {
        QTest::addColumn<bool>("alreadyThere");
        QTest::newRow("folder missing: made, activated, downloaded") << false;
        QTest::newRow("photo already in the playlist: set from the file") << true;
    }

    void wallpaper()
    {
        QFETCH(bool, alreadyThere);
        const QString target = playlistFile("Wallpaper", kBeach + ".jpg");
        if (alreadyThere)
            QVERIFY(PhotoFiles::writeJpeg(target, QSize(64, 36), Qt::darkRed));

        browser->clickPhotoButton(kBeach, "wallpaper");
        // Before the download: the playlist is there, active, with a tile, and the busy dialog shows.
        QVERIFY(QDir(playlistFile("Wallpaper", "")).exists());
        QCOMPARE(ImageStore::getInstance()->isActive("Wallpaper"), !alreadyThere);
        QCOMPARE(browser->playlistNames, alreadyThere ? QStringList() : QStringList {"Wallpaper"});
        QVERIFY(busy());

        QVERIFY(waitUntil([&] { return Settings::getString("kCurrentWallpaper", QString()) == target; }, 10000));
        QVERIFY(waitUntil([] { return !busy(); }));
        QCOMPARE(service.requestCount("/photos/" + kBeach + ".jpg"), alreadyThere ? 0 : 1);
        QImageReader photo(target);
        QVERIFY(photo.canRead());
        if (alreadyThere)
            QCOMPARE(photo.size(), QSize(64, 36));
        // The engine reads the photo off the GUI thread; the desktop is told once it is ready.
        QVERIFY(waitUntil([&] { return !commands->lines().isEmpty(); }));

        QVERIFY(waitForEvent("d-dc-wallpaper"));
        const QJsonObject event = events("d-dc-wallpaper").first();
        QCOMPARE(event.value("category").toString(), QString("home"));
        QCOMPARE(event.value("uuid").toString(), kBeach);
        QCOMPARE(event.value("fromCatalog").toBool(true), false);
    }

    void playlistFolderThatCannotBeMade_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("playlist");
        QTest::newRow("wallpaper") << "wallpaper"
                                   << "Wallpaper";
        QTest::newRow("favourite") << "fav1"
                                   << "Favorites";
    }

    // The page's button on a playlist folder that cannot take a playlist says so, as the pane does,
    // and fetches or favours nothing.
    void playlistFolderThatCannotBeMade()
    {
        QFETCH(QString, action);
        QFETCH(QString, playlist);
        PhotoFiles::LockedFolder locked(FileLocations::playlistFolder);
        QVERIFY(locked.locked);
        QStringList seen;
        AppTest::ModalAnswerer answerer([&](QWidget *modal) {
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                seen << box->text() + " | " + box->informativeText();
            static_cast<QDialog *>(modal)->reject();
        });

        browser->clickPhotoButton(kBeach, action == "fav1" ? "fav" : action);
        QCOMPARE(seen, QStringList {"Playlist | Photo(s) could not be moved/added to your " + playlist + " Playlist"});
        QVERIFY(!busy());
        QVERIFY(!QFileInfo::exists(playlistFile(playlist, "")));
        QTest::qWait(200);
        QCOMPARE(service.requestCount("/photos/" + kBeach + ".jpg"), 0);
        QVERIFY(service.requests(kAlbum).isEmpty());
        QVERIFY(browser->playlistNames.isEmpty());
    }

    // The page's favourite button adds, then, as the page marks it, removes; the album follows.
    void favoriteAddAndRemove()
    {
        const QString target = playlistFile("Favorites", kBeach + ".jpg");
        // The queue reports the photo each time it has it, downloaded or found there. An idle pass of
        // the queue may close the busy dialog before that, so its reports are counted from here.
        QSignalSpy found(CAFileGetter::getInstance(), &CAFileGetter::newFile_Signal);
        // Counts the reports whose second argument is this photo's path, so that reports about
        // other files do not disturb the comparison.
        const auto reports = [&] {
            int count = 0;
            for (const QList<QVariant> &report : qAsConst(found))
                count += report.at(1).toString() == target;
            return count;
        };
        browser->clickPhotoButton(kBeach, "fav");
        // None of this is waited for: the local list, the album, the active flag and the tile are
        // up to date when the click returns, and only the file and its report come later.
        QCOMPARE(Favorites::favorites, QStringList {kBeach});
        QCOMPARE(service.favorites(email), QStringList {kBeach});
        QVERIFY(ImageStore::getInstance()->isActive("Favorites"));
        QCOMPARE(browser->playlistNames, QStringList {"Favorites"});
        QVERIFY(busy());
        QCOMPARE(browser->js(QString("document.querySelector('#tile-%1 button.fav').textContent").arg(kBeach)),
            QVariant("Unfavorite"));
        QVERIFY(waitUntil([&] { return QFileInfo::exists(target); }, 10000));
        QVERIFY(waitUntil([&] { return reports() == 1; }));
        QVERIFY(waitUntil([] { return !busy(); }));
        QVERIFY(waitForEvent("d-favorite"));
        QCOMPARE(events("d-favorite").first().value("uuid").toString(), kBeach);

        // Once more from a page that did not notice: no second entry, but the album hears it again
        // and the queue looks for the photo again (and finds it there).
        callBridge("home", kBeach, photoUrl(kBeach), "fav1");
        QCOMPARE(Favorites::favorites, QStringList {kBeach});
        QCOMPARE(albumRequests("PUT"), (QStringList {kBeach, kBeach}));
        QVERIFY(waitUntil([&] { return reports() == 2; }));
        QCOMPARE(service.requestCount("/photos/" + kBeach + ".jpg"), 1);
        QVERIFY(waitUntil([] { return !busy(); }));

        // The button now reads "Unfavorite", so this click asks for the removal. Removal needs no
        // download: file, favourite and album entry are gone when the click returns, and no busy
        // dialog appears.
        browser->clickPhotoButton(kBeach, "fav");
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(Favorites::favorites.isEmpty());
        QVERIFY(service.favorites(email).isEmpty());
        QCOMPARE(albumRequests("DELETE"), QStringList {kBeach});
        QVERIFY(!busy());
        QCOMPARE(browser->js(QString("document.querySelector('#tile-%1 button.fav').textContent").arg(kBeach)),
            QVariant("Favorite"));
        // The strip is listed again from the disk.
        QVERIFY(waitUntil([&] { return browser->playlistNames == QStringList {"Favorites"}; }));
    }

    void removingANeverFavoriteStillTellsTheAlbum()
    {
        const QString other = playlistFile("Favorites", kBeach + ".jpg");
        // The file stands for a photo that must survive the removal of another one. Only its
        // presence is checked, so it need not be a real picture.
        QVERIFY(PhotoFiles::writeBytes(other, "kept"));
        browser->newCategory_Slot(false, "Favorites", playlistFile("Favorites", ""), false);

        callBridge("home", kPeak, photoUrl(kPeak), "fav1-remove");
        QVERIFY(QFileInfo::exists(other));
        QCOMPARE(albumRequests("DELETE"), QStringList {kPeak});
        // The strip is emptied at once and filled again later. Both states are checked, because
        // the final names equal those before the call and would not show that a new listing took
        // place.
        QVERIFY(browser->playlistNames.isEmpty());
        QVERIFY(waitUntil([&] { return browser->playlistNames == QStringList {"Favorites"}; }));
    }

    void addToPlaylist_data()
    {
        QTest::addColumn<QStringList>("playlists");
        QTest::addColumn<QString>("choice"); // null: cancelled

        QTest::newRow("accepted") << QStringList {"Beach", "Lakes"} << "Lakes";
        QTest::newRow("cancelled") << QStringList {"Beach", "Lakes"} << QString();
        // The dialog opens even with no playlist to offer; accepting it then must queue nothing.
        QTest::newRow("empty strip, accepted") << QStringList() << "";
    }

    void addToPlaylist()
    {
        QFETCH(QStringList, playlists);
        QFETCH(QString, choice);
        for (const QString &name : playlists) {
            QVERIFY(QDir().mkpath(playlistFile(name, "")));
            browser->newCategory_Slot(false, name, playlistFile(name, ""), false);
        }

        QStringList entries;
        // Has to be set up before the click, which does not return until the dialog has been
        // closed. That is also why the entries can be compared right after it.
        answerPlaylistDialog(&entries, choice);
        browser->clickPhotoButton(kPeak, "playlist");
        QCOMPARE(entries, playlists);

        // The event is sent on choosing the action, whether the dialog is then accepted or
        // cancelled.
        QVERIFY(waitForEvent("d-playlist"));
        QCOMPARE(events("d-playlist").first().value("uuid").toString(), kPeak);
        if (choice.isEmpty()) {
            // Nothing was queued: a pass of the queue ends without asking for the photo.
            QSignalSpy passes(CAFileGetter::getInstance(), &CAFileGetter::closeProgress_Signal);
            // The first signal may end a pass that was already under way when the spy was made;
            // the second ends a pass that began afterwards and would have taken up anything
            // queued.
            QVERIFY(TestSupport::waitForCount(passes, 2));
            QCOMPARE(service.requestCount("/photos/" + kPeak + ".jpg"), 0);
            // With an empty playlist name the target path would fall into the playlist folder
            // itself, so that is where a stray file would lie.
            const QStringList left = QDir(FileLocations::playlistFolder).entryList(QDir::Files);
            QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
        } else {
            QVERIFY(waitUntil([&] { return QFileInfo::exists(playlistFile(choice, kPeak + ".jpg")); }, 10000));
            QCOMPARE(service.requestCount("/photos/" + kPeak + ".jpg"), 1);
            QCOMPARE(QDir(playlistFile(choice, "")).entryList(QDir::Files), QStringList {kPeak + ".jpg"});
            QVERIFY(QDir(playlistFile("Beach", "")).isEmpty());
        }
    }

    void share()
    {
        browser->clickPhotoButton(kPeak, "share");
        QCOMPARE(catcher.urls, QList<QUrl> {service.url("/share/" + kPeak)});
        QVERIFY(waitForEvent("d-share"));
        const QJsonObject event = events("d-share").first();
        QCOMPARE(event.value("category").toString(), QString("home"));
        // Falls back to false where true is expected, so a missing property does not pass.
        QCOMPARE(event.value("fromCatalog").toBool(false), true);
    }

    void shareNamesOnlyASharePage_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("path"); // the share page opened, decoded; empty: none
        QTest::newRow("climbing out") << "../api/v3/albums/favorites" << QString();
        QTest::newRow("two segments") << "a/b" << QString();
        QTest::newRow("dot-dot") << ".." << QString();
        QTest::newRow("query and fragment") << "p?x=1#y"
                                            << "/share/p?x=1#y";
        QTest::newRow("percent sign") << "%2e%2e"
                                      << "/share/%2e%2e";
    }

    // The page's uuid is one path segment of the share address, encoded: it names a share page of the
    // service and nothing else.
    void shareNamesOnlyASharePage()
    {
        QFETCH(QString, uuid);
        QFETCH(QString, path);
        callBridge("home", uuid, photoUrl(kPeak), "share");
        if (path.isEmpty()) {
            QCOMPARE(catcher.urls, QList<QUrl>());
            return;
        }
        QCOMPARE(catcher.urls.size(), 1);
        const QUrl opened = catcher.urls.first();
        QCOMPARE(opened.path(QUrl::FullyDecoded), path);
        QVERIFY(!opened.hasQuery());
        QVERIFY(!opened.hasFragment());
        QCOMPARE(opened.adjusted(QUrl::RemovePath), service.url("/").adjusted(QUrl::RemovePath));
    }

    void shareSlot_data()
    {
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("uuid"); // empty: nothing happens
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("fromCatalog");

        // The uuid is the file name without its size suffix, and the category is the folder:
        // Beach/p-1-256x144.jpg gives p-1 and Beach.
        QTest::newRow("thumbnail of a local photo")
            << FileLocations::panorellFolder + "/PlaylistCache/Beach/p-1-256x144.jpg"
            << "p-1"
            << "Beach" << false;
        // A web address loses the size suffix in the same way but names no playlist, so the
        // category is empty and the photo counts as coming from the catalog.
        QTest::newRow("photo url") << "http://127.0.0.1:1/photos/p-2-256x144.jpg"
                                   << "p-2"
                                   << "" << true;
        QTest::newRow("png file") << FileLocations::playlistFolder + "/Beach/p-3.png"
                                  << ""
                                  << "" << false;
    }

    void shareSlot()
    {
        QFETCH(QString, info);
        QFETCH(QString, uuid);
        QFETCH(QString, category);
        QFETCH(bool, fromCatalog);

        browser->photoClicked_Slot(info, true);
        if (uuid.isEmpty()) {
            // No wait is needed to see that nothing happened, since a share address reaches the
            // catcher before the slot returns.
            QVERIFY(catcher.urls.isEmpty());
            return;
        }
        QCOMPARE(catcher.urls, QList<QUrl> {service.url("/share/" + uuid)});
        QVERIFY(waitForEvent("d-share"));
        const QJsonObject event = events("d-share").first();
        QCOMPARE(event.value("uuid").toString(), uuid);
        QCOMPARE(event.value("category").toString(), category);
        QCOMPARE(event.value("fromCatalog").toBool(!fromCatalog), fromCatalog);
    }

    void refusedCalls_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("uuid");

        // Action names are matched with their case, so the capital makes this an unknown action.
        QTest::newRow("action written otherwise") << "Wallpaper" << kBeach;
        QTest::newRow("unknown action") << "download" << kBeach;
        // Joined to the playlist's path this would be Wallpaper/../../outside.jpg, which is
        // outside.jpg beside the playlist folder: the very file the test puts there to see that it
        // is left alone.
        QTest::newRow("wallpaper, uuid climbing out") << "wallpaper"
                                                      << "../../outside";
        QTest::newRow("favourite, uuid with a separator") << "fav1"
                                                          << "a/b";
        QTest::newRow("favourite removal, uuid climbing out") << "fav1-remove"
                                                              << "../outside";
        QTest::newRow("favourite, empty uuid") << "fav1"
                                               << "";
    }

    // Calls that do nothing: no folder, file, request or busy dialog, and a file outside is untouched.
    void refusedCalls()
    {
        QFETCH(QString, action);
        QFETCH(QString, uuid);
        const QString outside = QFileInfo(FileLocations::playlistFolder + "/../outside.jpg").absoluteFilePath();
        QVERIFY(PhotoFiles::writeBytes(outside, "not ours"));

        // The address is a proper one of the service in each row, so a refusal can only come from
        // the action or the uuid.
        callBridge("home", uuid, photoUrl(kBeach), action);
        QVERIFY(!busy());
        QCOMPARE(QDir(FileLocations::playlistFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(QFileInfo::exists(outside));
        QVERIFY(service.requests(kAlbum).isEmpty());
        QVERIFY(Favorites::favorites.isEmpty());
        QVERIFY(browser->playlistNames.isEmpty());
        // init() empties only the playlist folder, and this file lies beside it.
        QFile::remove(outside);
    }

    void addressesOtherThanTheWebAreRefused_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("scheme");
        for (const QString action : {"wallpaper", "playlist", "fav1"}) {
            // The fragment makes the naming rules take a local file for a photo.
            QTest::newRow(qPrintable(action + ", local file")) << action << "file";
            QTest::newRow(qPrintable(action + ", a scheme of its own")) << action << "panorell-run";
        }
    }

    // A page that names a local file (or anything but a web address) gets nothing copied, fetched,
    // favoured or shown for it.
    void addressesOtherThanTheWebAreRefused()
    {
        QFETCH(QString, action);
        QFETCH(QString, scheme);
        QTemporaryDir elsewhere;
        const QString secret = elsewhere.filePath("secret.jpg");
        QVERIFY(PhotoFiles::writeJpeg(secret));
        // One playlist is listed so that the dialog would have something to offer and an accepted
        // choice would have somewhere to go. It is also why the folder is expected to hold exactly
        // "Lakes" at the end.
        QVERIFY(QDir().mkpath(playlistFile("Lakes", "")));
        browser->newCategory_Slot(false, "Lakes", playlistFile("Lakes", ""), false);
        const QString url = scheme == "file" ? QUrl::fromLocalFile(secret).toString() + "#.JPG"
                                             : "panorell-run://open/" + kBeach + ".jpg";
        QStringList entries;
        // Ready to accept if the dialog should appear; `entries` staying empty is the proof that
        // it did not.
        answerPlaylistDialog(&entries, "Lakes");

        callBridge("home", kBeach, url, action);
        QSignalSpy passes(CAFileGetter::getInstance(), &CAFileGetter::closeProgress_Signal);
        QVERIFY(TestSupport::waitForCount(passes, 2));
        // The timer deletes itself only after answering, and here no dialog came. Left alive it
        // would answer the dialog of a later test and write through a pointer to a list that no
        // longer exists.
        qDeleteAll(findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly));
        QVERIFY(entries.isEmpty());
        QVERIFY(!busy());
        QCOMPARE(QDir(FileLocations::playlistFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList {"Lakes"});
        QCOMPARE(QDir(playlistFile("Lakes", "")).entryList(QDir::Files | QDir::Hidden), QStringList());
        QVERIFY(Favorites::favorites.isEmpty());
        QVERIFY(service.requests(kAlbum).isEmpty());
    }

    // The page announces the photo it starts to drag; the strip keeps the newest announcement, and
    // only a web address.
    void dragAnnouncesTheDropUrl()
    {
        startPageDrag(kPeak);
        auto *strip = browser->strip();
        // The announced address is that of the full photo, although the picture being dragged is
        // the page's thumbnail.
        QCOMPARE(strip->pendingDropUrl, photoUrl(kPeak));
        browser->js(QString("native_bridge.nextDropUrl('%1')").arg(photoUrl(kBeach)));
        QCOMPARE(strip->pendingDropUrl, photoUrl(kBeach));
        // A refused address does not clear the strip's memory either: the last good announcement
        // stays in place.
        browser->js("native_bridge.nextDropUrl('file:///etc/hosts.jpg')");
        QCOMPARE(strip->pendingDropUrl, photoUrl(kBeach));
    }

    void pageDragOntoAPlaylist_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<bool>("downloadFails");
        QTest::newRow("the photo arrives") << kPeak << false;
        // A photo fetched by no other test, so that no cached copy of it stands in the way.
        QTest::newRow("its download fails") << kDune << true;
    }

    // A photo dragged from the page onto a tile: the page announces its full address, the drop
    // fetches exactly that photo into the tile's playlist, and "Success!" says so once it is there,
    // never for a download that failed.
    void pageDragOntoAPlaylist()
    {
        QFETCH(QString, uuid);
        QFETCH(bool, downloadFails);
        // The message this test waits for, which an earlier "Don't show next time" would keep away.
        Settings::set("cabrowser_move_feedback", true);
        QVERIFY(QDir().mkpath(playlistFile("Lakes", "")));
        browser->newCategory_Slot(false, "Lakes", playlistFile("Lakes", ""), false);
        auto *strip = browser->strip();
        strip->item(0)->setSelected(true);
        if (downloadFails)
            QVERIFY(service.failWithStatus("/photos/" + uuid + ".jpg", 500));
        QStringList seen;
        AppTest::ModalAnswerer answerer([&](QWidget *modal) {
            for (const QLabel *label : modal->findChildren<QLabel *>()) {
                if (!label->text().isEmpty())
                    seen << label->text();
            }
            static_cast<QDialog *>(modal)->reject();
        });

        startPageDrag(uuid);
        QCOMPARE(strip->pendingDropUrl, photoUrl(uuid));
        // What the page itself puts into the drag: the thumbnail it shows.
        QMimeData data;
        data.setUrls({QUrl(service.urlString() + "/photos/" + uuid + "-256x144.jpg")});
        QVERIFY(drop(strip, &data, {10, 10}, browser->webView()));
        QVERIFY(strip->pendingDropUrl.isEmpty());
        QVERIFY(seen.isEmpty());

        const QString target = playlistFile("Lakes", uuid + ".jpg");
        QVERIFY(waitUntil([&] { return service.requestCount("/photos/" + uuid + ".jpg") > 0; }, 10000));
        QSignalSpy passes(CAFileGetter::getInstance(), &CAFileGetter::closeProgress_Signal);
        QVERIFY(TestSupport::waitForCount(passes, 2));
        for (const DevRequest &request : service.requests()) {
            if (request.path.startsWith("/photos/"))
                QCOMPARE(request.path, "/photos/" + uuid + ".jpg");
        }
        QVERIFY2(QFileInfo::exists(target) != downloadFails,
            qPrintable(QDir(playlistFile("Lakes", "")).entryList(QDir::Files | QDir::Hidden).join(", ")));
        if (downloadFails) {
            QTest::qWait(200);
            QVERIFY2(seen.isEmpty(), qPrintable(seen.join(" / ")));
            return;
        }
        QVERIFY(QImageReader(target).canRead());
        QVERIFY(waitUntil([&] { return !seen.isEmpty(); }));
        QVERIFY2(seen.contains("Photo(s) have been moved to Lakes Playlist"), qPrintable(seen.join(" / ")));
    }

    void gridDragAfterAnAbandonedPageDrag_data()
    {
        QTest::addColumn<bool>("pageDrag");
        QTest::newRow("page drag ended off the strip") << true;
        QTest::newRow("announced, and no drag followed") << false;
    }

    // A page drag that ends anywhere but on the strip leaves nothing behind: the next drag, of a grid
    // photo onto a playlist, moves that photo and fetches nothing from the service.
    void gridDragAfterAnAbandonedPageDrag()
    {
        QFETCH(bool, pageDrag);
        QVERIFY(PhotoFiles::writeJpeg(playlistFile("Lakes", "shore.jpg")));
        QVERIFY(QDir().mkpath(playlistFile("Trips", "")));
        Settings::set("cabrowser_move_feedback", false);
        const auto restoreFeedback = qScopeGuard([] { Settings::set("cabrowser_move_feedback", true); });
        Settings::set("kSelectedPlaylist", "Lakes");
        browser->newCategory_Slot(false, "Lakes", playlistFile("Lakes", ""), false);
        browser->newCategory_Slot(false, "Trips", playlistFile("Trips", ""), false);
        // The photo as the listing of "Lakes" reports it.
        browser->newFile_Slot("Lakes", Resizer::createThumbnail(playlistFile("Lakes", "shore.jpg")));
        QCOMPARE(browser->grid()->count(), 1);
        auto *strip = browser->strip();

        if (pageDrag) {
            browser->show();
            QVERIFY(QTest::qWaitForWindowExposed(browser.get()));
            const QVariantList box
                = browser
                      ->js(QString("var r = document.querySelector('#tile-%1 img')"
                                   ".getBoundingClientRect(); [r.left + r.width / 2, r.top + r.height / 2]")
                               .arg(kPeak))
                      .toList();
            QCOMPARE(box.size(), 2);
            const QPoint at(box[0].toInt(), box[1].toInt());
            QWidget *view = browser->webView();
            QTest::mousePress(view, Qt::LeftButton, {}, at);
            QMouseEvent move(QEvent::MouseMove, at + QPoint(40, 40), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(view, &move);
            // The page announced its photo for the drag, which the system ended at once.
            QCOMPARE(strip->pendingDropUrl, photoUrl(kPeak));
            QVERIFY(waitUntil([&] { return strip->pendingDropUrl.isEmpty(); }));
            QTest::mouseRelease(view, Qt::LeftButton, {}, at + QPoint(40, 40));
        } else {
            startPageDrag(kPeak);
            QCOMPARE(strip->pendingDropUrl, photoUrl(kPeak));
        }

        std::unique_ptr<QMimeData> data(dragDataOf(browser->grid(), {browser->grid()->item(0)}));
        strip->clearSelection();
        strip->item(1)->setSelected(true);
        QVERIFY(drop(strip, data.get(), {10, 10}, browser->grid()));
        QVERIFY(QFileInfo::exists(playlistFile("Trips", "shore.jpg")));
        QVERIFY(!QFileInfo::exists(playlistFile("Lakes", "shore.jpg")));
        QTest::qWait(300);
        QCOMPARE(service.requestCount("/photos/" + kPeak + ".jpg"), 0);
        QCOMPARE(QDir(playlistFile("Trips", "")).entryList(QDir::Files), QStringList {"shore.jpg"});
    }

    void favoritesListForThePage()
    {
        Favorites::favorites = QStringList {kPeak, kBeach};
        // The page receives the uuids in the order of the list, not sorted.
        QCOMPARE(browser->js("native_bridge.loadFavorites()").toStringList(), (QStringList {kPeak, kBeach}));
        QCOMPARE(browser->js("window.panorellMarkFavorites()").toInt(), 2);
    }

    // A page may delete its script object; the next page gets a new one.
    void bridgeDeletedByAPageComesBack()
    {
        browser->js("native_bridge.deleteLater()");
        // deleteLater() takes effect only in the event loop, which QTRY_VERIFY keeps running until
        // the pointer reads null. Loading the next page before that would not test a new object.
        QTRY_VERIFY(!browser->bridge);
        QVERIFY(browser->load(service.url("/maps")));
        QVERIFY(browser->hasBridge());
        Favorites::favorites = QStringList {kBeach};
        QCOMPARE(browser->js("native_bridge.loadFavorites()").toStringList(), QStringList {kBeach});
    }
};

// The classes with Q_OBJECT are defined in this source file and not in a header, so moc's output
// has to be included after them.
PANORELL_TEST_MAIN(TestPageBridge)
#include "tst_pagebridge.moc"
