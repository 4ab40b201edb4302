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
#include "core/user.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using PhotoFiles::writeBytes;
using TestSupport::waitUntil;

namespace {
// The first characters fix the sort order that the expected lists rely on: Beach, Peak, Dune, then
// the local "cat" (since "c3" sorts before "ca"), then Lake.
const QString kBeach = "a1f3c9e0-beach-4d2a-9a51-000000000001";
const QString kPeak = "b2e4d0f1-peak-4e3b-8b62-000000000002";
const QString kDune = "c3f5e1a2-dune-4f4c-9c73-000000000003";
const QString kLake = "d4a6f2b3-lake-4a5d-8d84-000000000004";
const QString kAlbum = "/api/v3/albums/favorites";
} // namespace

class TestFavorites : public QObject
{
    Q_OBJECT

private:
    DevService service;
    // The account whose token signs the requests; its album is the one read back with
    // service.favorites(email).
    QString email;

    static QString folder() { return FileLocations::playlistFolder + "/Favorites"; }

    // Hidden files are included so that a stray one shows up in the comparison. The order is
    // case-sensitive, which puts "IMG_0001.JPG" before "a1f3...", whereas Favorites::favorites is
    // ordered ignoring case and has "cat" before "IMG_0001".
    static QStringList filesOnDisk()
    {
        return QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Returns nothing because QVERIFY leaves a function with a plain return; a failed write is
    // still recorded against the running test.
    static void makeLocal(const QStringList &names)
    {
        for (const QString &name : names)
            QVERIFY(writeBytes(folder() + "/" + name, "local " + name.toUtf8()));
    }

    QString photoUrl(const QString &uuid) { return service.urlString() + "/photos/" + uuid + ".jpg"; }

    // An album reply of the service's shape, for lists the stand-in's own album cannot hold.
    bool answerAlbum(const QStringList &uuids)
    {
        QJsonArray assets;
        for (const QString &uuid : uuids)
            assets.append(QJsonObject {{"uuid", uuid}, {"url", photoUrl(uuid)}, {"title", "t"}, {"tag", "x"}});
        return service.setAnswer(kAlbum, 200, QJsonObject {{"assets", assets}}, "GET");
    }

    // The uuids of the album requests with one method, in the order they arrived. For GET just the
    // number of entries is of use, as the tests do with size().
    QStringList requestsOf(const QString &method)
    {
        QStringList result;
        for (const DevRequest &request : service.requests(kAlbum)) {
            if (request.method != method)
                continue;
            // A PUT carries its uuid in the JSON body, a DELETE in the query string.
            result << (method == "PUT" ? request.json().toObject().value("uuid").toString()
                                       : request.queryValue("uuid"));
        }
        return result;
    }

private slots:
    void initTestCase()
    {
        TestSupport::prepareFoldersAndSettings();
        QVERIFY2(service.start(), qPrintable(service.errorString()));
        service.pointSettingsAt();
        email = DevService::account(DevService::User).email;
        const QString token = service.issueToken(email);
        QVERIFY(!token.isEmpty());
        User::getDefault()->setAuthenticationToken(token);
        CAFileGetter::getInstance()->start();
    }

    void init()
    {
        // A link left by a test goes as a link; the folder it points to is the test's own.
        if (QFileInfo(folder()).isSymLink())
            QVERIFY(QFile::remove(folder()));
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        QVERIFY(service.setFavorites(email, {}));
        // The album answers a function set stay with it.
        QVERIFY(service.clearRules());
        for (const QString &uuid : {kBeach, kPeak, kDune, kLake})
            QVERIFY(service.setRawAnswer("/photos/" + uuid + ".jpg", 200, TestSupport::imageBytes(), "image/jpeg"));
        // Comes after the setup, so that the counts in a test start from its own requests.
        service.clearRequests();
        Favorites::favorites.clear();
        // Settings outlive a test function. With the flag false a sync reconciles with the album
        // straight away; a test that wants the uploading first sync sets it to true. Removing the
        // second key keeps one function's sync from affecting the next.
        Settings::set("kSyncFavoritesToServer", false);
        Settings::settings->remove("kFavoritesFromAlbum");
    }

    // Names lose their extension whatever it is, so "c.png" is listed as "c". Once the folder is
    // gone, a read has to empty the list, not leave the three earlier names in it.
    void readFavoritesListsVisibleFilesIgnoringCase()
    {
        makeLocal({"b.jpg", "A.jpg", "c.png", ".hidden.jpg"});
        QDir().mkpath(folder() + "/sub");
        Favorites::readFavorites();
        QCOMPARE(Favorites::favorites, (QStringList {"A", "b", "c"}));
        QDir(folder()).removeRecursively();
        Favorites::readFavorites();
        QVERIFY(Favorites::favorites.isEmpty());
    }

    // The first sync only uploads, even to an empty album; the second makes the playlist equal to
    // the album the upload filled. The user's own photo, which the service refused, stays.
    void firstSyncUploadsThenLaterSyncsReconcile()
    {
        Settings::set("kSyncFavoritesToServer", true);
        makeLocal({kDune + ".jpg", kBeach + ".jpg", kPeak + ".jpg", "cat.jpg"});
        Favorites::sync();
        // The default passed is true, so this holds only if the sync really stored false; a
        // missing key would fail here.
        QCOMPARE(Settings::getBoolean("kSyncFavoritesToServer", true), false);
        QCOMPARE(requestsOf("PUT"), (QStringList {kBeach, kPeak, kDune, "cat"}));
        // Four requests in total are the four uploads, which shows that this sync did not ask for
        // the album.
        QCOMPARE(service.requests(kAlbum).size(), 4);
        QCOMPARE(filesOnDisk().size(), 4);
        QCOMPARE(service.favorites(email), (QStringList {kBeach, kPeak, kDune}));

        // Beach and Dune were uploaded and are now gone from the album, so their files go. Peak
        // stays, Lake is new and has to be downloaded, and "cat" stays because the album never
        // held it.
        QVERIFY(service.setFavorites(email, {kPeak, kLake}));
        service.clearRequests();
        Favorites::sync();
        QCOMPARE(requestsOf("GET").size(), 1);
        QCOMPARE(Favorites::favorites, (QStringList {kPeak, "cat", kLake}));
        // The list names Lake as soon as sync returns, but its file comes through the download
        // queue.
        QVERIFY(waitUntil([&] { return QFileInfo::exists(folder() + "/" + kLake + ".jpg"); }, 5000));
        QCOMPARE(filesOnDisk(), (QStringList {kPeak + ".jpg", "cat.jpg", kLake + ".jpg"}));
    }

    // Both rows run the same checks. In the second, "Favorites" is a symbolic link, so a deletion
    // there reaches a folder outside the playlists.
    void albumDropsAPhoto_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::newRow("the playlist folder") << false;
        QTest::newRow("a link to a folder of the user's") << true;
    }

    // Once the album drops a photo it had, that photo's ".jpg" file goes; another kind stays on disk
    // and leaves the list until the next read. The user's own photos, which the album never had,
    // stay whatever the album says, also in a folder of the user's that "Favorites" links to.
    void albumDropsAPhoto()
    {
        QFETCH(bool, linked);
        // Deleted with its contents when the function returns; the link then left dangling is
        // removed by the next init.
        QTemporaryDir own;
        if (linked) {
            QVERIFY(QDir(folder()).removeRecursively());
            QVERIFY(QFile::link(own.path(), folder()));
        }
        makeLocal({kBeach + ".jpg", kPeak + ".png", "cat.jpg", "IMG_0001.JPG"});
        QVERIFY(service.setFavorites(email, {kBeach, kPeak}));
        // Changes no file, as both uuids are already in the folder, Peak as a .png. It is needed
        // so that the album has had these photos before it drops them.
        Favorites::sync();
        QCOMPARE(filesOnDisk(), (QStringList {"IMG_0001.JPG", kBeach + ".jpg", kPeak + ".png", "cat.jpg"}));

        QVERIFY(service.setFavorites(email, {}));
        Favorites::sync();
        QCOMPARE(Favorites::favorites, (QStringList {"cat", "IMG_0001"}));
        QCOMPARE(filesOnDisk(), (QStringList {"IMG_0001.JPG", kPeak + ".png", "cat.jpg"}));
        // Reading the folder again brings Peak back, because its .png is still there.
        Favorites::readFavorites();
        QCOMPARE(Favorites::favorites, (QStringList {kPeak, "cat", "IMG_0001"}));
        if (linked)
            QVERIFY(QFileInfo::exists(own.path() + "/cat.jpg"));
    }

    void unusableAlbumReplyChangesNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("server error") << 500 << QByteArray(R"({"message": "down"})");
        QTest::newRow("server error shaped like an empty album") << 503 << QByteArray(R"({"assets": []})");
        QTest::newRow("empty body") << 200 << QByteArray();
        QTest::newRow("not json") << 200 << QByteArray("<html>maintenance</html>");
        QTest::newRow("json array") << 200 << QByteArray(R"([{"uuid": "x"}])");
        QTest::newRow("no assets") << 200 << QByteArray(R"({"photos": []})");
        QTest::newRow("assets not a list") << 200 << QByteArray(R"({"assets": {}})");
    }

    void unusableAlbumReplyChangesNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        makeLocal({kBeach + ".jpg", kPeak + ".jpg"});
        // A sync the album answered: both photos are now known to be the album's, so a reply read as
        // an empty album would delete them.
        QVERIFY(service.setFavorites(email, {kBeach, kPeak}));
        Favorites::sync();
        QCOMPARE(Favorites::favorites, (QStringList {kBeach, kPeak}));
        QVERIFY(service.setRawAnswer(kAlbum, status, body, "application/json", {}, "GET"));
        Favorites::sync();
        QCOMPARE(Favorites::favorites, (QStringList {kBeach, kPeak}));
        QCOMPARE(filesOnDisk(), (QStringList {kBeach + ".jpg", kPeak + ".jpg"}));
    }

    void uuidListedTwiceIsQueuedTwice()
    {
        QVERIFY(answerAlbum({kDune, kDune}));
        // Created before the sync so that no arrival is missed. Argument 1 of the signal is the
        // path of the file; both downloads have the same target, so two signals leave one file.
        QSignalSpy arrived(CAFileGetter::getInstance(), &CAFileGetter::newFile_Signal);
        Favorites::sync();
        QCOMPARE(Favorites::favorites, (QStringList {kDune, kDune}));
        QVERIFY(TestSupport::waitForCount(arrived, 2, 5000));
        QCOMPARE(arrived.at(0).at(1).toString(), folder() + "/" + kDune + ".jpg");
        QCOMPARE(arrived.at(1).at(1).toString(), folder() + "/" + kDune + ".jpg");
        QCOMPARE(filesOnDisk(), QStringList {kDune + ".jpg"});
    }

    // A uuid that is no plain file name would put the download outside the playlist folder.
    void albumUuidThatIsNoFileNameIsRefused()
    {
        // Gives the bad address a working answer, so a download that did take place would leave a
        // file to find.
        QVERIFY(service.setRawAnswer("/photos/../../evil.jpg", 200, "evil", "image/jpeg"));
        const QStringList bad = {"../../evil", "..", "a/b", "a\\b", ""};
        QVERIFY(answerAlbum(QStringList(bad) << kLake));
        // One expected warning for each bad uuid; QtTest fails the function if an expected message
        // does not come.
        for (int i = 0; i < bad.size(); ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Favorites::sync\\(\\), refused"));
        Favorites::sync();
        QCOMPARE(Favorites::favorites, QStringList {kLake});
        QVERIFY(waitUntil([&] { return QFileInfo::exists(folder() + "/" + kLake + ".jpg"); }, 5000));
        // Leaves time for an unwanted download to arrive before the folders are compared.
        QTest::qWait(700);
        QCOMPARE(filesOnDisk(), QStringList {kLake + ".jpg"});
        QVERIFY(!QFileInfo::exists(FileLocations::docsFolder + "/evil.jpg"));
        QVERIFY(!QFileInfo::exists(FileLocations::playlistFolder + "/evil.jpg"));
        for (const DevRequest &request : service.requests())
            QVERIFY2(!request.path.contains("evil"), qPrintable(request.path));
    }

    // Adding twice leaves one entry in the list, yet the service is told both times.
    void addAndRemoveTellTheService()
    {
        Favorites::addFavorite(kBeach);
        Favorites::addFavorite(kBeach);
        QCOMPARE(Favorites::favorites, QStringList {kBeach});
        QCOMPARE(requestsOf("PUT"), (QStringList {kBeach, kBeach}));
        QCOMPARE(service.favorites(email), QStringList {kBeach});

        // The list now holds Beach, Peak, Beach, and one removal has to take out both copies of
        // Beach.
        Favorites::favorites << kPeak << kBeach;
        // A page's uuid reaches the service only as the value of its query item.
        const QString odd = "x&uuid=" + kPeak;
        Favorites::removeFavorite(kBeach);
        // Pasted unescaped into a query, this would read as uuid "x" plus a second uuid item for
        // Peak. The service must get back the whole string as one value.
        Favorites::removeFavorite(odd);
        QCOMPARE(Favorites::favorites, QStringList {kPeak});
        QCOMPARE(requestsOf("DELETE"), (QStringList {kBeach, odd}));
        QVERIFY(service.favorites(email).isEmpty());
    }
};

PANORELL_TEST_MAIN(TestFavorites)
#include "tst_favorites.moc"
