/*
 * Checks the settings store from its first start to its reset: typed reads, saved window
 * positions, use from several threads, the per-account store, a full disk and damaged files. Most
 * tests go through the static Settings store and then open a separate QSettings on the same file
 * to see what was really saved. That store and its flags live as long as the process, so tests put
 * back what they change, such as saveSettingsWithQuit, or remove a key before they use it. The
 * damaged file test calls SettingsFile::read directly on a file of its own.
 */
#include "core/cookiejar.h"
#include "core/credentialstore.h"
#include "core/filelocations.h"
#include "core/safefile.h"
#include "core/settings.h"
#include "core/settingskeys.h"
#include "core/user.h"
#include "support/hermetichome.h"
#include "support/ownprocess.h"
#include "support/smalldisk.h"
#include "support/testclock.h"

#include "buildconfig.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {
// A window whose own handlers read a setting while it is restored, as a main window may; the read is
// made from another thread so that a store lock held across the restore shows as a wait, not a hang.
class SettingsReadingWindow : public QMainWindow
{
public:
    // Each reader has to be finished before it is deleted, as destroying a running QThread aborts
    // the program.
    ~SettingsReadingWindow() override
    {
        // A reader that waited for the lock gets it once the restore is over.
        for (QThread *reader : qAsConst(readers)) {
            reader->wait();
            delete reader;
        }
    }

    // Turns false when a reader could not finish in time while the window was being shown.
    bool storeWasFree = true;
    // Lets the test prove that the restore itself showed the window; without a show event
    // storeWasFree would say nothing.
    int shows = 0;

protected:
    void showEvent(QShowEvent *event) override
    {
        ++shows;
        QThread *reader = QThread::create([] { Settings::getBoolean("kShowAtStartup", true); });
        readers << reader;
        reader->start();
        // The wait has a limit because the thread that shows the window would be the one holding
        // the lock. Waiting without end would then block both threads for good.
        if (!reader->wait(3000))
            storeWasFree = false;
        QMainWindow::showEvent(event);
    }

private:
    QList<QThread *> readers;
};
} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstRunAndItsReturnAfterReset();
    void typedReads_data();
    void typedReads();
    void firstTimeAtIsSettledOnceAndReadWhole_data();
    void firstTimeAtIsSettledOnceAndReadWhole();
    void maximisedWindowGroup();
    void emptyGroupCentresWindow();
    void windowIsPlacedOnAScreen_data();
    void windowIsPlacedOnAScreen();
    void windowIsRestoredOutsideTheStoreLock();
    void groupIsNeverInterleavedWithOtherThreads();
    void resetEmptiesDataFolderButActivePhotosAndQuits_data();
    void resetEmptiesDataFolderButActivePhotosAndQuits();
    void perAccountStore();
    void fullDiskKeepsEveryKeyAndByte_data();
    void fullDiskKeepsEveryKeyAndByte();
    void damagedFileIsSetAsideOrFiltered_data();
    void damagedFileIsSetAsideOrFiltered();

private:
    static QByteArray readFile(const QString &path);
};

void TestSettings::initTestCase()
{
    // QSettings without arguments finds its file by these two names, so they must be set before
    // any test opens one.
    QCoreApplication::setOrganizationName("Panorell");
    QCoreApplication::setApplicationName("PanorellWallpaperScreensaver");
    FileLocations locations;
    FileLocations::createStructure();
}

// Gives empty bytes for a file that cannot be opened, so a comparison with saved content then
// fails.
QByteArray TestSettings::readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Follows the firstTime flag through a first start, a later start and a start after a reset. It
// needs a store that has not been initialised before, so it stands first among the tests.
void TestSettings::firstRunAndItsReturnAfterReset()
{
    Settings::initialize();
    QVERIFY(Settings::firstTime);
    // Stored at once: a second process (the next start) reads it from disk.
    QSettings onDisk;
    QCOMPARE(onDisk.value("kFirstTime").toString(), QString("false"));

    // Cleared by hand, so that a true after the next initialize() could only have been set by that
    // call.
    Settings::firstTime = false;
    Settings::initialize();
    QVERIFY2(!Settings::firstTime, "a later start is no first start");

    Settings::reset();
    QVERIFY(Settings::saveSettingsWithQuit == false);
    // The reset leaves this static flag off, and it has to be on again for the tests that follow.
    Settings::saveSettingsWithQuit = true;
    Settings::initialize();
    QVERIFY2(Settings::firstTime, "after a reset the next start is a first start again");
    Settings::firstTime = false;
}

// Each row stores one value and reads it back as three types. A stored value that does not convert
// gives the type's own zero and not the default: "abc" reads as 0 although the default is 7. The
// defaults 7, true and "def" come back only when the key is absent.
void TestSettings::typedReads_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("asInt");
    QTest::addColumn<bool>("asBool");
    QTest::addColumn<QString>("asString");

    // As a bool, text is false only when it is empty, "0" or "false", so "abc" reads as true.
    QTest::newRow("text that is no number") << QVariant("abc") << 0 << true << "abc";
    QTest::newRow("number text") << QVariant("42") << 42 << true << "42";
    QTest::newRow("negative") << QVariant(-1) << -1 << true << "-1";
    QTest::newRow("false") << QVariant(false) << 0 << false << "false";
    QTest::newRow("absent") << QVariant() << 7 << true << "def";
}

void TestSettings::typedReads()
{
    QFETCH(QVariant, stored);
    QFETCH(int, asInt);
    QFETCH(bool, asBool);
    QFETCH(QString, asString);

    Settings::initialize();
    const QString key = QStringLiteral("kTyped");
    // Every row uses the same key; without this the absent row would find the value of the row
    // before it.
    Settings::settings->remove(key);
    if (stored.isValid())
        Settings::set(key, stored);
    QCOMPARE(Settings::getInt(key, 7), asInt);
    QCOMPARE(Settings::getBoolean(key, true), asBool);
    QCOMPARE(Settings::getString(key, "def"), asString);
}

// A missing or negative time is replaced by the clock's present time, and any other stored time
// must come back unchanged.
void TestSettings::firstTimeAtIsSettledOnceAndReadWhole_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<qint64>("firstTimeAt");

    const qint64 now = 1772000000;
    QTest::newRow("not yet known") << QVariant() << now;
    QTest::newRow("negative") << QVariant(qint64(-1)) << now;
    QTest::newRow("known") << QVariant(qint64(1767225600)) << qint64(1767225600);
    // Seconds past 2038 no longer fit an int.
    QTest::newRow("beyond 32 bits") << QVariant(qint64(4102444800)) << qint64(4102444800);
    // What the file gives back at the next start.
    QTest::newRow("as text") << QVariant(QString("4102444800")) << qint64(4102444800);
}

void TestSettings::firstTimeAtIsSettledOnceAndReadWhole()
{
    QFETCH(QVariant, stored);
    QFETCH(qint64, firstTimeAt);

    Settings::initialize();
    // The row before has settled a time under this key, and it would hide the case of a time not
    // yet known.
    Settings::settings->remove("kFirstTimeAt");
    if (stored.isValid())
        Settings::set("kFirstTimeAt", stored);
    TestClock clock;
    // The same second as `now` in the table, so a newly settled time can be compared exactly.
    clock.time = QDateTime::fromSecsSinceEpoch(1772000000);

    QCOMPARE(settleFirstTimeAt(), firstTimeAt);
    // A day later the answer must be the same; a time taken from the clock again would be 86400
    // seconds larger.
    clock.time = clock.time.addDays(1);
    QCOMPARE(settleFirstTimeAt(), firstTimeAt);
    QCOMPARE(Settings::get(Keys::kFirstTimeAt), firstTimeAt);
    // The value must have reached the file too, digit for digit, since the next start reads it
    // from there.
    QCOMPARE(QSettings().value("kFirstTimeAt").toString(), QString::number(firstTimeAt));
}

// Saves the same group twice, first as a normal window and then maximised, and checks that the
// second save adds to the first without replacing the normal size.
void TestSettings::maximisedWindowGroup()
{
    Settings::initialize();
    QMainWindow window;
    window.resize(400, 300);
    window.move(20, 30);
    window.show();
    Settings::writePositionSettings(&window, "maxgroup");
    window.showMaximized();
    // The window system may apply the new state only later, so the test waits for it before
    // saving.
    QTRY_VERIFY(window.isMaximized());
    Settings::writePositionSettings(&window, "maxgroup");

    QSettings onDisk;
    onDisk.beginGroup("maxgroup");
    QVERIFY(onDisk.value("maximized").toBool());
    QVERIFY(!onDisk.value("geometry").toByteArray().isEmpty());
    QVERIFY(onDisk.contains("savestate"));
    QCOMPARE(onDisk.value("size").toSize(), QSize(400, 300)); // the earlier, unmaximised save stays

    // This window is never shown here, so it can be maximised at the end only if
    // readPositionSettings did it.
    QMainWindow restored;
    restored.resize(200, 100);
    Settings::readPositionSettings(&restored, "maxgroup");
    QTRY_VERIFY(restored.isMaximized());
}

// With nothing saved, the window keeps its own size, is moved to the middle of the screen and
// stays hidden.
void TestSettings::emptyGroupCentresWindow()
{
    Settings::initialize();
    QMainWindow window;
    window.resize(320, 240);
    Settings::readPositionSettings(&window, "nosuchgroup");
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(window.geometry().size(), QSize(320, 240));
    // The frame, title bar included, is what is centred.
    QVERIFY((window.frameGeometry().center() - available.center()).manhattanLength() <= 40);
    QVERIFY(!window.isVisible());
}

// "kept" means that position and size come back exactly. "inside" means that the whole frame must
// fit the available area, moved or shrunk if needed.
void TestSettings::windowIsPlacedOnAScreen_data()
{
    // Positions are taken relative to the screen's available area: the offscreen platform's one screen
    // of 800 x 600, or an X server's of 1366 x 768.
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QPoint>("savedPos"); // null: nothing saved
    QTest::addColumn<QSize>("savedSize");
    QTest::addColumn<QString>("expected"); // "kept", "inside"
    QTest::newRow("first start, window larger than the screen") << "" << QPoint() << QSize(1050, 780) << "inside";
    QTest::newRow("saved where it fits") << "" << QPoint(30, 40) << QSize(300, 200) << "kept";
    QTest::newRow("saved above the top") << "" << QPoint(158, -6) << QSize(300, 200) << "inside";
    QTest::newRow("saved larger than the screen") << "" << QPoint(0, 0) << QSize(1050, 780) << "inside";
    // The only screen is 800 pixels wide, so x = 3000 lies far beyond its right edge.
    QTest::newRow("saved on a monitor that is gone") << "" << QPoint(3000, 200) << QSize(300, 200) << "inside";
    // With x at -150 and a width of 300, half of the window would be left of the screen.
    QTest::newRow("saved half off the screen") << "" << QPoint(-150, 300) << QSize(300, 200) << "inside";
    // The main window's own size, where it opened at (158, -6) with its title bar above the screen.
    QTest::newRow("1366x768, first start") << "1366x768" << QPoint() << QSize(1050, 780) << "inside";
    QTest::newRow("1366x768, saved on a monitor that is gone")
        << "1366x768" << QPoint(1500, 100) << QSize(1050, 700) << "inside";
    QTest::newRow("1366x768, saved where it fits") << "1366x768" << QPoint(100, 20) << QSize(1050, 700) << "kept";
}

// Plants a position where the row has one, restores it into a fresh window and measures the frame
// after the window is shown, since the frame's real size is known only then.
void TestSettings::windowIsPlacedOnAScreen()
{
    QFETCH(QString, screen);
    QFETCH(QPoint, savedPos);
    QFETCH(QSize, savedSize);
    QFETCH(QString, expected);
    if (!screen.isEmpty()) {
        // The offscreen platform's screen is always 800 x 600: an X server of the size wanted.
        if (!TestSupport::inOwnProcess()) {
            // The parent runs xvfb-run with the screen size from the row and returns, so
            // everything below runs only in the child. The -a option picks a free server number,
            // which keeps runs side by side from clashing.
            QString output;
            QVERIFY2(TestSupport::runInOwnProcess(&output, {"xvfb-run", "-a", "-s", "-screen 0 " + screen + "x24"},
                         {{"QT_QPA_PLATFORM", "xcb"}}),
                qPrintable(output));
            return;
        }
        // Guards the rows' numbers: on a screen of another size, "kept" and "inside" would mean
        // something else.
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), QSize(1366, 768));
    }
    Settings::initialize();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Saved positions are offsets from this corner, so a panel at the top or left of the screen
    // does not upset the rows.
    const QPoint origin = available.topLeft();
    QMainWindow window;
    window.resize(savedSize);
    if (!savedPos.isNull()) {
        QMainWindow saved;
        // Saving a real window first fills the whole group; after that only pos and size are
        // replaced by the row's values.
        Settings::writePositionSettings(&saved, "placed");
        Settings::settings->beginGroup("placed");
        Settings::settings->setValue("pos", origin + savedPos);
        Settings::settings->setValue("size", savedSize);
        Settings::settings->endGroup();
    }

    Settings::readPositionSettings(&window, savedPos.isNull() ? "nosuchgroup" : "placed");
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QRect frame = window.frameGeometry();
    QVERIFY2(available.contains(frame),
        qPrintable(QString("frame %1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
    if (expected == "kept") {
        QCOMPARE(window.pos(), origin + savedPos);
        QCOMPARE(window.size(), savedSize);
    } else {
        // Shrunk only as far as the screen and a frame need.
        const QSize fitted = savedSize.boundedTo(available.size());
        QVERIFY(window.width() <= fitted.width() && window.width() >= fitted.width() - 20);
        QVERIFY(window.height() <= fitted.height() && window.height() >= fitted.height() - 50);
    }
    // The group must not outlive its row, as the next one writes it anew.
    Settings::settings->remove("placed");
}

// The saved state is maximised so that reading it back shows the window from inside
// readPositionSettings. The window's show event then reads a setting on another thread, which can
// finish only if the store is not locked at that moment.
void TestSettings::windowIsRestoredOutsideTheStoreLock()
{
    Settings::initialize();
    QMainWindow saved;
    saved.resize(400, 300);
    saved.showMaximized();
    QTRY_VERIFY(saved.isMaximized());
    Settings::writePositionSettings(&saved, "reading");

    SettingsReadingWindow window;
    window.resize(200, 100);
    Settings::readPositionSettings(&window, "reading");
    QCOMPARE(window.shows, 1);
    QVERIFY2(window.storeWasFree, "the store stayed locked while the window was shown");
    QTRY_VERIFY(window.isMaximized());
}

// Four threads set and read keys of their own while this thread saves a window group again and
// again. QSettings keeps the open group as state of the object, so a set() that got in between
// beginGroup and endGroup would land as cabrowser/kThread0 and not as kThread0.
void TestSettings::groupIsNeverInterleavedWithOtherThreads()
{
    Settings::initialize();
    QMainWindow window;
    window.resize(300, 200);
    std::atomic_bool stop {false};
    QList<QThread *> threads;
    for (int t = 0; t < 4; ++t) {
        // The number is copied because the loop changes it; stop is shared by reference, which
        // holds because all threads are joined before it goes out of scope.
        threads << QThread::create([t, &stop] {
            int i = 0;
            while (!stop) {
                const QString key = QStringLiteral("kThread%1").arg(t);
                Settings::set(key, ++i);
                // No other thread writes this key, so any difference means that the key went to or
                // came from a wrong group.
                if (Settings::getInt(key, -1) != i)
                    qFatal("a thread read back another value than it wrote");
            }
        });
        threads.last()->start();
    }
    for (int i = 0; i < 30; ++i)
        Settings::writePositionSettings(&window, "cabrowser");
    stop = true;
    // The threads must have ended before the file is read, or its keys could still change.
    for (QThread *thread : threads) {
        thread->wait();
        delete thread;
    }

    QSettings onDisk;
    onDisk.beginGroup("cabrowser");
    QStringList keys = onDisk.allKeys();
    keys.sort();
    // A key from one of the threads would show up here as a sixth name.
    QCOMPARE(keys, QStringList({"geometry", "maximized", "pos", "savestate", "size"}));
    onDisk.endGroup();
    // Shows that the first thread really wrote during the test and that its key landed outside the
    // group.
    QVERIFY(onDisk.value("kThread0").toInt() > 0);
}

void TestSettings::resetEmptiesDataFolderButActivePhotosAndQuits_data()
{
    QTest::addColumn<bool>("linkedActive");
    QTest::newRow("active photos folder") << false;
    QTest::newRow("active photos folder linked elsewhere") << true;
}

// A link in the data folder goes as a link: the folder it points to stays whole. A linked active
// photos folder stays, as the folder itself does.
void TestSettings::resetEmptiesDataFolderButActivePhotosAndQuits()
{
    QFETCH(bool, linkedActive);
    QTemporaryDir elsewhere;
    // The link goes first and as a link; removeRecursively would otherwise empty the folder it
    // points to.
    if (QFileInfo(FileLocations::activeFolder).isSymLink())
        QVERIFY(QFile::remove(FileLocations::activeFolder));
    QDir(FileLocations::activeFolder).removeRecursively();
    if (linkedActive) {
        QVERIFY(QDir().mkpath(FileLocations::panorellFolder));
        QVERIFY(QFile::link(elsewhere.path(), FileLocations::activeFolder));
    }
    Settings::initialize();
    Settings::set("kChangePicture", 60);
    const QString data = FileLocations::panorellFolder;
    // Makes the missing parent folders and writes one byte, as only the file's presence matters
    // below.
    auto write = [](const QString &path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    };
    write(data + "/log.txt");
    write(data + "/bringtofront.xml");
    write(data + "/active.xml");
    write(data + "/.hidden");
    write(data + "/PlaylistCache/Beach/a-256x144.jpg");
    write(data + "/.cachedir/data8/f");
    // In the linked row this goes through the link, so the photo really lies in `elsewhere`.
    write(FileLocations::activeFolder + "/photo.jpg");
    write(FileLocations::playlistFolder + "/Beach/photo.jpg");
    write(FileLocations::cookieFolder() + "/cookies.ini");
    write(elsewhere.path() + "/kept/photo.jpg");
    // The target holds a photo, so a reset that followed the link would be noticed.
    QVERIFY(QFile::link(elsewhere.path() + "/kept", data + "/link"));
    // A machine may have no reachable credential store, so the result decides whether the token is
    // checked at the end.
    const bool storeReachable = CredentialStore::write(BuildConfig::applicationName(), User::kTokenAccount, "tok-123");

    bool quitted = false;
    // The reset has to run inside the event loop, because a quit asked for before exec() has no
    // effect.
    QTimer::singleShot(0, [] { Settings::reset(); });
    QTimer guard;
    guard.setSingleShot(true);
    // If the reset never quits, this ends the loop after 5 seconds with code 1. The return value
    // of exec() then tells the two ends apart: 0 for the reset, 1 for the time limit.
    QObject::connect(&guard, &QTimer::timeout, [&] { QCoreApplication::exit(1); });
    guard.start(5000);
    quitted = QCoreApplication::exec() == 0;
    QVERIFY2(quitted, "the reset quits the application");

    // Hidden entries are listed as well, so .hidden and .cachedir must be gone along with the
    // plain files and the link.
    QCOMPARE(
        QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({"PanorellPhotos"}));
    QVERIFY(QFile::exists(FileLocations::activeFolder + "/photo.jpg"));
    QCOMPARE(QFileInfo(FileLocations::activeFolder).isSymLink(), linkedActive);
    QVERIFY(QFile::exists(elsewhere.path() + "/kept/photo.jpg"));
    QVERIFY(QFile::exists(FileLocations::playlistFolder + "/Beach/photo.jpg"));
    QVERIFY(!QFile::exists(FileLocations::cookieFolder() + "/cookies.ini"));
    if (!storeReachable)
        QWARN("no credential store here: the token part of the reset is not checked");
    if (storeReachable) {
        bool found = true;
        CredentialStore::read(BuildConfig::applicationName(), User::kTokenAccount, &found);
        QVERIFY2(!found, "the token does not outlive the account record");
    }
    QVERIFY(!Settings::saveSettingsWithQuit);
    // The 60 stored above is gone, so the default passed in comes back.
    QCOMPARE(Settings::getInt("kChangePicture", 86400), 86400);
    QVERIFY(QSettings().allKeys().isEmpty());
    Settings::saveSettingsWithQuit = true;
    // `elsewhere` is deleted when this function ends, which would leave the link pointing at
    // nothing.
    if (linkedActive)
        QVERIFY(QFile::remove(FileLocations::activeFolder));
}

// Follows one account's store from a file without an account name, through setUuid, to a second
// Store that reads what the first one put.
void TestSettings::perAccountStore()
{
    FileLocations locations;
    const QString unnamed = FileLocations::panorellFolder + "/.xml";
    {
        // The inner block ends the life of this QSettings, which writes its values to the file
        // before the Store looks for it.
        QSettings early(unnamed, QSettings::NativeFormat);
        early.setValue("kept", QVariantMap {{"a", 1}});
    }
    Store store;
    store.setUuid("u-1");
    QVERIFY2(!QFile::exists(unnamed), "the unnamed file is renamed to the account's name");
    QCOMPARE(store.get("kept").value("a").toInt(), 1);
    store.put("device", {{"name", "Mac"}});
    // Opened while the first Store still exists, so put() alone must have made the value visible
    // to others.
    Store reopened;
    reopened.setUuid("u-1");
    QCOMPARE(reopened.get("device").value("name").toString(), QString("Mac"));
    reopened.remove("device");
    // After the removal, get() gives an empty map for the missing key.
    QVERIFY(reopened.get("device").isEmpty());
}

namespace {
// A new start of the store on `path`, as the next run of the program would make it.
void restartStoreAt(const QString &path)
{
    // The pointer is cleared before initialize() runs, so that call never meets the deleted
    // object.
    delete Settings::settings;
    Settings::settings = nullptr;
    Settings::initialize(path);
}
} // namespace

void TestSettings::fullDiskKeepsEveryKeyAndByte_data()
{
    addFreePageRows();
}

// On a disk without room for the new content the settings file keeps every key and byte, what is loaded
// stays loaded (also when the working copy is left empty), and everything reaches the file once there
// is room again.
void TestSettings::fullDiskKeepsEveryKeyAndByte()
{
    QFETCH(int, freePages);
    SMALL_DISK_OR_SKIP(disk);
    const QString path = disk.filePath("settings.conf");
    restartStoreAt(path);
    // Each key gets a value that can be told apart: k7 holds a hundred h, as 7 counts on from a,
    // and k39 a hundred n, as 39 % 26 is 13.
    for (int i = 0; i < 40; ++i)
        Settings::set(QStringLiteral("k%1").arg(i), QString(100, QChar('a' + i % 26)));
    const QByteArray before = readFile(path);
    // Makes sure that the last key is in the file before the disk is filled, or `before` would
    // prove little.
    QVERIFY(before.contains("k39="));
    QVERIFY(disk.leaveFree(freePages));

    // 64 KiB is far more than the few pages left free, so this write cannot fit.
    Settings::set("kLarge", QString(64 * 1024, 'x'));
    // With the working copy empty, the values read below can come only from what is already
    // loaded.
    QFile::resize(disk.filePath(".settings.conf.work"), 0);
    Settings::set("k1", "changed");

    // The file is still the one from before both changes, byte for byte, while the reads below
    // already see the new values.
    QCOMPARE(readFile(path), before);
    QVERIFY(DiskSpace::wasFull());
    QCOMPARE(Settings::getString("k7", QString()), QString(100, 'h'));
    QCOMPARE(Settings::getString("k1", QString()), QString("changed"));
    QCOMPARE(Settings::getString("kLarge", QString()).size(), 64 * 1024);

    disk.makeRoom();
    // One more change is enough to carry the earlier ones along: kLarge and k1 could not be saved
    // before and are found in the file after the restart.
    Settings::set("kAfter", true);
    restartStoreAt(path);
    QCOMPARE(Settings::getString("k39", QString()), QString(100, 'n'));
    QCOMPARE(Settings::getString("k1", QString()), QString("changed"));
    QCOMPARE(Settings::getString("kLarge", QString()).size(), 64 * 1024);
    QVERIFY(Settings::getBoolean("kAfter", false));
    // The mask covers the group and other bits of QFileDevice::Permissions, so nobody but the
    // owner may have access.
    QCOMPARE(QFile(path).permissions() & 0x0077, QFileDevice::Permissions());
    // The small disk goes away with this function, so the store must not stay open on it.
    restartStoreAt(QString());
}

// Each row gives the raw file, the keys that must survive in sorted order, and whether the file is
// moved away. Keys under [General] appear without a group name, the others with one, as in
// cabrowser/maximized.
void TestSettings::damagedFileIsSetAsideOrFiltered_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("setAside");

    // The stream form of an image variant: the type (QImage) and a PNG signature; never decoded here.
    const QByteArray image = "@Variant(\\0\\0\\0\\x46\\0\\0\\0\\x1\\x89PNG\\r\\n\\x1a\\n)";
    // A list of cookies is accepted under the key cookies alone; the rows below try it there and
    // under another key.
    const QByteArray cookieList
        = "@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x16QList<QNetworkCookie>\\0\\0\\0\\0\\x17\\0\\0\\0\\0)";
    QByteArray lines;
    // A line has 10 bytes, so the loop ends at most 10 bytes above the limit and the row tests a
    // file only just too large.
    while (lines.size() <= SettingsFile::kMaxBytes)
        lines += "key=value\n";

    QTest::newRow("good keys") << QByteArray("[General]\nkeep=1\n[cabrowser]\nmaximized=false\n")
                               << QStringList({"cabrowser/maximized", "keep"}) << false;
    // The same value stands once bare and once in quotes, and both forms must be dropped while the
    // keys around them stay.
    QTest::newRow("image variants among good keys")
        << "[General]\nkeep=1\nx1=" + image + "\nx2=\"" + image + "\"\nalso=2\n"
        << QStringList({"also", "keep"}) << false;
    // The key alone does not let a value through; its type has to match as well.
    QTest::newRow("an image under the key of the allowed type") << "[General]\ncookies=" + image + "\nkeep=1\n"
                                                                << QStringList({"keep"}) << false;
    QTest::newRow("the allowed type under its key") << "[General]\ncookies=" + cookieList + "\n"
                                                    << QStringList({"cookies"}) << false;
    QTest::newRow("the allowed type under another key") << "[General]\nother=" + cookieList + "\n"
                                                        << QStringList() << false;
    QTest::newRow("larger than any the program writes") << lines << QStringList() << true;
}

// A damaged or planted file costs nothing to read: an oversized one is set aside unread, and a value of
// a type the program never writes is dropped before QSettings decodes it; the rest is kept.
void TestSettings::damagedFileIsSetAsideOrFiltered()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, keys);
    QFETCH(bool, setAside);

    QTemporaryDir dir;
    const QString path = dir.filePath("damaged.conf");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // QSettings can decode the cookie list only when its stream operators are registered under
    // this name, so this comes before the read.
    qRegisterMetaTypeStreamOperators<QList<QNetworkCookie>>("QList<QNetworkCookie>");
    // The last argument names the one custom type that is let through, together with the key it
    // may stand under.
    const QSettings::SettingsMap read = SettingsFile::read(
        path, QSettings::IniFormat, SettingsFile::kMaxBytes, {{"cookies", "QList<QNetworkCookie>"}});
    QCOMPARE(read.keys(), keys);
    QCOMPARE(QFile::exists(path + ".damaged"), setAside);
    QCOMPARE(QFile::exists(path), !setAside);
    // One file in total: either the original or the one renamed to .damaged, with no copy beside
    // it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

PANORELL_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
