/*
 * Runs the file operations of PlaylistFiles on a temporary folder, without a window, and compares
 * the Result of each with the files left on disk. init() restores the same small tree before each
 * row, so a row may change it freely. The failing operations are table rows that carry the call
 * itself as a Step, which the test runs once the folder is locked and the log is being read. The
 * import has its own test, as it can fail for one photo and still copy the others.
 */
#include "components/catalog/playlistfiles.h"
#include "support/loglines.h"
#include "support/photofiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using Result = PlaylistFiles::Result;
using Step = std::function<Result(const PlaylistFiles &)>;

// QtTest keeps the cells of a table by meta type, so a column of functions needs this declaration.
Q_DECLARE_METATYPE(Step)

// The file work's own results: the pane only shows that a step failed, these show what it said.
class TestPlaylistFiles : public QObject
{
    Q_OBJECT

private:
    // One folder for the whole run, so its path stays the same. The data function relies on that,
    // as it builds its paths before init() has made the files.
    QTemporaryDir home;

    QString playlists() const { return home.path() + "/Playlists"; }
    QString outside() const { return home.path() + "/Outside"; }
    QString pets(const QString &file) const { return playlists() + "/Pets/" + file; }

    // The quotes make a path match only as a whole: the quoted path of "Pets" is not found in a
    // line that names just "Pets/cat.jpg".
    static QString quoted(const QString &path) { return '"' + path + '"'; }

private slots:
    void init()
    {
        QVERIFY(home.isValid());
        QDir(playlists()).removeRecursively();
        QDir(outside()).removeRecursively();
        QVERIFY(PhotoFiles::writeBytes(pets("cat.jpg"), "cat"));
        QVERIFY(QDir().mkpath(playlists() + "/Trips"));
        QVERIFY(PhotoFiles::writeBytes(outside() + "/lion.jpg", "lion"));
        // This file and the next lie outside the playlist folder, as targets that removePhoto must
        // refuse.
        QVERIFY(PhotoFiles::writeBytes(home.path() + "/beside.jpg", "beside"));
        QVERIFY(PhotoFiles::writeBytes(home.path() + "/Playlists Old/Pets/cat.jpg", "old cat"));
    }

    void failedStepsReturnTheLineTheyLogged_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<QString>("locked"); // relative to the playlist folder ("." itself); empty: none
        QTest::addColumn<QStringList>("named"); // the paths the line names
        QTest::addColumn<QStringList>("kept"); // files still where they were

        // The steps run after this function has returned, so they capture these paths by value.
        const QString cat = pets("cat.jpg");
        const QString lion = outside() + "/lion.jpg";
        const QString trips = playlists() + "/Trips";
        QTest::newRow("folder in a locked playlist")
            << Step([=](const PlaylistFiles &) { return PlaylistFiles::makeFolder(trips + "/Day 1"); }) << "Trips"
            << QStringList {trips + "/Day 1"} << QStringList();
        QTest::newRow("copy into a locked playlist")
            << Step([=](const PlaylistFiles &files) { return files.placePhoto(lion, trips + "/lion.jpg", false); })
            << "Trips" << QStringList {lion, trips + "/lion.jpg"} << QStringList {lion};
        QTest::newRow("move into a locked playlist")
            << Step([=](const PlaylistFiles &files) { return files.placePhoto(cat, trips + "/cat.jpg", false); })
            << "Trips" << QStringList {cat, trips + "/cat.jpg"} << QStringList {cat};
        // Renaming changes the entries of the parent folder, so here the playlist folder itself is
        // locked and not "Pets".
        QTest::newRow("rename in a locked playlist folder")
            << Step([](const PlaylistFiles &files) { return files.renamePlaylist("Pets", "Zoo"); }) << "."
            << QStringList {playlists() + "/Pets", playlists() + "/Zoo"} << QStringList {cat};
        QTest::newRow("delete from a locked playlist")
            << Step([=](const PlaylistFiles &files) { return files.removePhoto(cat); }) << "Pets" << QStringList {cat}
            << QStringList {cat};
        QTest::newRow("remove a playlist whose photos are locked")
            << Step([](const PlaylistFiles &files) { return files.removePlaylist("Pets"); }) << "Pets"
            << QStringList {playlists() + "/Pets"} << QStringList {cat};
        // From here on nothing is locked: the files could be deleted, and the step must fail
        // because of where they are.
        QTest::newRow("delete a file of another folder")
            << Step([=](const PlaylistFiles &files) { return files.removePhoto(lion); }) << QString()
            << QStringList {playlists(), lion} << QStringList {lion};
        // Both look like a photo two levels below the playlist folder to a test of the text alone.
        const QString beside = playlists() + "/../beside.jpg";
        // The path starts with the playlist folder but leads to "beside.jpg" next to it. The
        // message must name it as it was passed, while the file is looked up by its plain path.
        QTest::newRow("delete a file beside the playlist folder through ..")
            << Step([=](const PlaylistFiles &files) { return files.removePhoto(beside); }) << QString()
            << QStringList {playlists(), beside} << QStringList {home.path() + "/beside.jpg"};
        // "Playlists Old" begins with the same letters as "Playlists", so comparing the start of
        // the path without a separator would let it through.
        const QString oldCat = home.path() + "/Playlists Old/Pets/cat.jpg";
        QTest::newRow("delete a file of a folder named like the playlist folder")
            << Step([=](const PlaylistFiles &files) { return files.removePhoto(oldCat); }) << QString()
            << QStringList {playlists(), oldCat} << QStringList {oldCat};
    }

    // A step that could not do its work, or would reach outside, fails; its result holds the very
    // line it logged, which names what it worked on, and the files stay as they were.
    void failedStepsReturnTheLineTheyLogged()
    {
        QFETCH(Step, step);
        QFETCH(QString, locked);
        QFETCH(QStringList, named);
        QFETCH(QStringList, kept);
        // Stays empty for rows that lock nothing, and otherwise lives until the end of the
        // function, so the lock covers the step and the checks.
        std::unique_ptr<PhotoFiles::LockedFolder> lock;
        if (!locked.isEmpty()) {
            // cleanPath turns "Playlists/." into "Playlists" for the row that locks the folder
            // itself.
            lock = std::make_unique<PhotoFiles::LockedFolder>(QDir::cleanPath(playlists() + "/" + locked));
            // Without a lock that took hold the step could succeed, and the row would fail for a
            // misleading reason.
            QVERIFY(lock->locked);
        }

        // Made before the step runs, so that the line it logs is caught.
        LogLines log;
        const Result result = step(PlaylistFiles(playlists()));
        QVERIFY(!result.ok);
        for (const QString &path : named)
            QVERIFY2(result.message.contains(quoted(path)), qPrintable(result.message));
        // Escaped because paths hold characters such as dots that mean something in a pattern; the
        // anchors ask for the whole line and not a part of it.
        const QRegularExpression line("^" + QRegularExpression::escape(result.message) + "$");
        QVERIFY2(!LogLines::matching(line).isEmpty(), qPrintable(result.message));
        for (const QString &path : kept)
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    }

    // A photo that cannot be copied does not stop the others, and only it is named.
    void importGoesOnPastAPhotoItCannotCopy()
    {
        for (const QString &name : {"a.jpg", "b.jpg", "c.JPG"})
            QVERIFY(PhotoFiles::writeBytes(outside() + "/Holiday/" + name, name.toLatin1()));
        const QString target = playlists() + "/Holiday";
        // The target already has a "b.jpg" with other content, so this one copy fails between two
        // that succeed.
        QVERIFY(PhotoFiles::writeBytes(target + "/b.jpg", "mine"));

        const Result result = PlaylistFiles(playlists()).importFolder(outside() + "/Holiday", target);
        QVERIFY(!result.ok);
        // No line break means a single line, so just one failure is reported.
        QCOMPARE(result.message.count('\n'), 0);
        QVERIFY2(result.message.contains(quoted(target + "/b.jpg")), qPrintable(result.message));
        QCOMPARE(QDir(target).entryList(QDir::Files), (QStringList {"a.jpg", "b.jpg", "c.JPG"}));
        QFile kept(target + "/b.jpg");
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("mine"));

        // "Trips" is empty, so no name is taken: the same three photos are now copied without
        // failure, and the message stays empty.
        const Result again = PlaylistFiles(playlists()).importFolder(outside() + "/Holiday", playlists() + "/Trips");
        QVERIFY(again.ok);
        QVERIFY(again.message.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPlaylistFiles)
#include "tst_playlistfiles.moc"
