/*
 * Drives ImageStore against real playlist folders, a flags file and the folder that mirrors the
 * listed photos. A test fills the folders, changes flags through setActive or clearActives, then
 * looks at count, nextFile, the mirror or the array in the flags file. A second store made on the
 * same path shows what was really saved. Folders and flags file are shared by the whole class, so
 * init empties them before every test; the full disk test uses a path and stores of its own.
 */
#include "components/catalog/imagestore.h"
#include "support/hermetichome.h"
#include "support/smalldisk.h"

#include "core/filelocations.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestImageStore : public QObject
{
    Q_OBJECT

private:
    QString storePath;
    bool mirror = true;

    std::unique_ptr<ImageStore> makeStore()
    {
        return std::make_unique<ImageStore>(storePath, [this] { return mirror; });
    }

    static void writeFile(const QString &path, const QByteArray &bytes = QByteArray())
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A file that cannot be opened gives "<missing>", so a comparison tells it from one that is
    // there but empty.
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Numbers are padded to four digits, so that name order is number order: f0009.jpg comes
    // before f0010.jpg.
    static void makePlaylist(const QString &name, int files)
    {
        for (int i = 0; i < files; ++i)
            writeFile(FileLocations::playlistFolder + "/" + name + "/" + QString("f%1.jpg").arg(i, 4, 10, QChar('0')));
    }

    static QStringList mirrored()
    {
        return QDir(FileLocations::activeFolder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }

    // The array as written in the file: (path, active) in element order.
    QList<QPair<QString, QVariant>> storedArray()
    {
        QSettings file(storePath, QSettings::NativeFormat);
        QList<QPair<QString, QVariant>> elements;
        const int size = file.beginReadArray("imagestore");
        for (int i = 0; i < size; ++i) {
            file.setArrayIndex(i);
            elements.append({file.value("path").toString(), file.value("active")});
        }
        file.endArray();
        return elements;
    }

private slots:
    void initTestCase()
    {
        FileLocations locations;
        storePath = FileLocations::panorellFolder + "/active.xml";
    }

    void init()
    {
        mirror = true;
        QFile::remove(storePath);
        // Whole folders are removed, so hidden files and subfolders left by an earlier test go
        // too; createStructure must come after this to make the folders again.
        QDir(FileLocations::playlistFolder).removeRecursively();
        QDir(FileLocations::activeFolder).removeRecursively();
        FileLocations::createStructure();
    }

    void readsAndRewritesTheFlags()
    {
        {
            QSettings file(storePath, QSettings::NativeFormat);
            file.beginWriteArray("imagestore");
            // Five elements leave two active playlists: "Beach" appears twice and ends true, the
            // empty path is dropped although true, "Alps" has no flag and counts as active, "City"
            // is false.
            const QList<QPair<QString, QVariant>> elements
                = {{"Beach", false}, {"", true}, {"Alps", QVariant()}, {"Beach", true}, {"City", false}};
            for (int i = 0; i < elements.size(); ++i) {
                file.setArrayIndex(i);
                file.setValue("path", elements[i].first);
                if (elements[i].second.isValid())
                    file.setValue("active", elements[i].second);
            }
            file.endArray();
        }
        auto store = makeStore();
        QVERIFY(store->isActive("Alps")); // no "active" key reads as active
        QVERIFY(store->isActive("Beach")); // the later element wins
        QVERIFY(!store->isActive("City"));
        QVERIFY(!store->isActive("Never seen"));
        QCOMPARE(store->activePlaylistsCount(), 2);

        // One change rewrites the whole array: the double "Beach" and the empty path are gone,
        // "Alps" now has its flag spelled out, the names are sorted, and "Dunes" is kept although
        // it is false.
        store->setActive("Dunes", false);
        const QList<QPair<QString, QVariant>> expected
            = {{"Alps", true}, {"Beach", true}, {"City", false}, {"Dunes", false}};
        const auto stored = storedArray();
        QCOMPARE(stored.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(stored[i].first, expected[i].first);
            QCOMPARE(stored[i].second.toBool(), expected[i].second.toBool());
        }
        auto reread = makeStore();
        QVERIFY(!reread->isActive("Dunes"));
        QCOMPARE(reread->activePlaylistsCount(), 2);
    }

    void garbageFileReadsAsNothingActive()
    {
        QByteArray garbage;
        // 7919 is odd, so its multiples run through all 256 byte values before repeating: 4096
        // bytes hold each value 16 times, zero bytes and line breaks included.
        for (int i = 0; i < 4096; ++i)
            garbage.append(char((i * 7919) % 256));
        // A readable tail claims 99 elements but gives just one, with an empty path, so the size
        // alone must not produce active playlists.
        garbage.append("\n[imagestore]\nsize=99\n1\\path=\n");
        writeFile(storePath, garbage);
        makePlaylist("Beach", 2);
        auto store = makeStore();
        QCOMPARE(store->activePlaylistsCount(), 0);
        QCOMPARE(store->count(), 0);
        QCOMPARE(store->nextFile(), QString());
        store->setActive("Beach", true);
        QCOMPARE(store->count(), 2);
        QVERIFY(makeStore()->isActive("Beach"));
    }

    void listsAtMost1002FilesPerPlaylist_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("listed");
        QTest::newRow("1500") << 1500 << 1002;
        QTest::newRow("1003") << 1003 << 1002;
        QTest::newRow("1002") << 1002 << 1002;
        QTest::newRow("3") << 3 << 3;
    }

    void listsAtMost1002FilesPerPlaylist()
    {
        QFETCH(int, files);
        QFETCH(int, listed);
        makePlaylist("Many", files);
        auto store = makeStore();
        store->setActive("Many", true);
        QCOMPARE(store->count(), listed);
        // The first files in name order are the ones listed, and so mirrored.
        const QStringList names = mirrored();
        QCOMPARE(names.size(), listed);
        QCOMPARE(names.first(), QString("f0000.jpg"));
        QCOMPARE(names.last(), QString("f%1.jpg").arg(listed - 1, 4, 10, QChar('0')));
    }

    void listsVisibleFilesOfActivePlaylists()
    {
        makePlaylist("Beach", 2);
        writeFile(FileLocations::playlistFolder + "/Beach/notes.txt");
        writeFile(FileLocations::playlistFolder + "/Beach/.hidden.jpg");
        QDir().mkpath(FileLocations::playlistFolder + "/Beach/sub");
        makePlaylist("Alps", 4);
        auto store = makeStore();
        store->setActive("Beach", true);
        // Two photos and notes.txt make three: a file counts whatever its suffix, while the hidden
        // one and the subfolder do not.
        QCOMPARE(store->count(), 3);
        store->setActive("Alps", true);
        QCOMPARE(store->count(), 7);
        store->setActive("Missing", true);
        QCOMPARE(store->count(), 7);
        store->setActive("Alps", false);
        QCOMPARE(store->count(), 3);
        // "Missing" has no folder and adds no files, yet its flag counts, so "Beach" and "Missing"
        // are the two.
        QCOMPARE(store->activePlaylistsCount(), 2);
    }

    // clearActives turns the flags off in memory and in the file, but leaves the file list and the
    // mirror as they were. Only "Beach" has a folder here, so the three files that stay are its
    // own.
    void clearActivesRebuildsNothing()
    {
        makePlaylist("Beach", 3);
        auto store = makeStore();
        store->setActive("Beach", true);
        store->setActive("Alps", true);
        store->clearActives();
        QCOMPARE(store->activePlaylistsCount(), 0);
        QVERIFY(!store->isActive("Beach"));
        QCOMPARE(store->count(), 3);
        QCOMPARE(mirrored().size(), 3);
        for (const auto &element : storedArray())
            QCOMPARE(element.second.toBool(), false);
        QCOMPARE(makeStore()->activePlaylistsCount(), 0);
    }

    void mirrorHoldsTheFirstListedOfEachName()
    {
        writeFile(FileLocations::playlistFolder + "/Beach/same.jpg", "beach");
        writeFile(FileLocations::playlistFolder + "/Alps/same.jpg", "alps");
        writeFile(FileLocations::playlistFolder + "/Alps/only-alps.jpg", "alps only");
        writeFile(FileLocations::activeFolder + "/stale.jpg", "stale");
        writeFile(FileLocations::activeFolder + "/.keep", "hidden");
        QDir().mkpath(FileLocations::activeFolder + "/sub");

        auto store = makeStore();
        store->setActive("Beach", true);
        store->setActive("Alps", true);
        // "Alps" is activated last but listed first, by name, so its same.jpg replaces the copy
        // mirrored from "Beach". The rebuild clears out the visible stale.jpg and spares the
        // hidden file and the subfolder.
        QCOMPARE(mirrored(), (QStringList {"only-alps.jpg", "same.jpg"}));
        QCOMPARE(readFile(FileLocations::activeFolder + "/same.jpg"), QByteArray("alps"));
        QCOMPARE(readFile(FileLocations::activeFolder + "/.keep"), QByteArray("hidden"));
        QVERIFY(QFileInfo(FileLocations::activeFolder + "/sub").isDir());
        QCOMPARE(readFile(FileLocations::playlistFolder + "/Beach/same.jpg"), QByteArray("beach"));
    }

    void noMirrorWithoutPhotoScreensaver()
    {
        mirror = false;
        makePlaylist("Beach", 2);
        writeFile(FileLocations::activeFolder + "/stale.jpg", "stale");
        auto store = makeStore();
        store->setActive("Beach", true);
        QCOMPARE(store->count(), 2);
        QCOMPARE(mirrored(), QStringList {"stale.jpg"});
    }

    void playlistNameThatIsNoFolderNameIsIgnored()
    {
        const QString outside = FileLocations::docsFolder + "/outside";
        writeFile(outside + "/secret.jpg", "secret");
        {
            QSettings file(storePath, QSettings::NativeFormat);
            file.beginWriteArray("imagestore");
            file.setArrayIndex(0);
            // No "active" key is written, which would read as active; it is the name that keeps
            // the folder's photo out of the list and the mirror.
            file.setValue("path", "../outside");
            file.endArray();
        }
        auto store = makeStore();
        QCOMPARE(store->count(), 0);
        QVERIFY(mirrored().isEmpty());
    }

    // On a disk without room for the new flags "active.xml" keeps every byte, and the flags reach it with
    // the next change once there is room.
    void fullDiskKeepsTheFlagsFile_data() { addFreePageRows(); }
    void fullDiskKeepsTheFlagsFile()
    {
        QFETCH(int, freePages);
        SMALL_DISK_OR_SKIP(disk);
        const QString path = disk.filePath("active.xml");
        // Long names make the file grow with the flags: 20 entries hold over 4000 characters of
        // names, 60 over 12000, so the later save needs more room than the first.
        const QString longName(200, 'p');
        {
            ImageStore store(path, [] { return false; });
            for (int i = 0; i < 20; ++i)
                store.setActive(longName + QString::number(i), i % 2 == 0);
        }
        const QByteArray before = readFile(path);
        QVERIFY(before.contains(longName.toLatin1() + "19"));
        QVERIFY(disk.leaveFree(freePages));
        {
            ImageStore store(path, [] { return false; });
            for (int i = 20; i < 60; ++i)
                store.setActive(longName + QString::number(i), true);
            QCOMPARE(readFile(path), before);
            QVERIFY(store.isActive(longName + "59"));
            disk.makeRoom();
            store.setActive(longName + "1", true);
        }
        ImageStore reread(path, [] { return false; });
        // Of the first 20 names the 10 even ones are active, the next 40 all are, and number 1 was
        // switched on last: 51. The one save after makeRoom thus carried the 40 flags that had not
        // reached the file.
        QCOMPARE(reread.activePlaylistsCount(), 10 + 40 + 1);
        QVERIFY(reread.isActive(longName + "59"));
        QVERIFY(!reread.isActive(longName + "3"));
    }

    void nextFilePicksFromTheList()
    {
        auto store = makeStore();
        QCOMPARE(store->nextFile(), QString());

        makePlaylist("One", 1);
        store->setActive("One", true);
        const QString only = QFileInfo(FileLocations::playlistFolder + "/One/f0000.jpg").absoluteFilePath();
        for (int i = 0; i < 20; ++i)
            QCOMPARE(store->nextFile(), only);

        makePlaylist("Three", 3);
        store->setActive("One", false);
        store->setActive("Three", true);
        QSet<QString> seen;
        // With even and independent picks, the chance that 300 of them miss one of three files is
        // below 1 in 10^50. A fourth path in the set would mean that "One" was still listed.
        for (int i = 0; i < 300; ++i)
            seen.insert(store->nextFile());
        QCOMPARE(seen.size(), 3);
    }

    void indexFor_data()
    {
        QTest::addColumn<quint32>("r");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("index");
        QTest::newRow("zero") << 0u << 5 << 0;
        // r is taken as a fraction of 2^31 and scaled to n: 2^30 is one half, and half of 4 is
        // index 2.
        QTest::newRow("half") << (1u << 30) << 4 << 2;
        QTest::newRow("largest rounds to n, clamped") << 2147483647u << 3 << 2;
        QTest::newRow("largest, one file") << 2147483647u << 1 << 0;
        // Exactly, 715827882 / 2^31 * 3 is just below 1; in single precision r rounds up and gives 1.
        QTest::newRow("single precision crosses a step") << 715827882u << 3 << 1;
        // In single precision r becomes 2147483008, 640 short of 2^31, so the product is about
        // 1001.9997 and drops to 1001 without the clamp.
        QTest::newRow("large list") << 2147483000u << 1002 << 1001;
    }

    void indexFor()
    {
        QFETCH(quint32, r);
        QFETCH(int, n);
        QTEST(ImageStore::indexFor(r, n), "index");
    }
};

PANORELL_TEST_MAIN(TestImageStore)
#include "tst_imagestore.moc"
