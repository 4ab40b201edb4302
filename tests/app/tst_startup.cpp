/*
 * Calls the startup functions directly inside the test process and checks what they leave in the
 * settings, the log and the file system. The functions share one temporary home and static state,
 * above all Settings::settings and Startup::crashedAtStart, and Qt Test runs them in the order of
 * their declaration. A new start of the program is imitated by calling initializeApp() again, so a
 * test first sets the stored values it depends on.
 */
#include "app/logger.h"
#include "app/startup.h"
#include "core/analytics.h"
#include "core/filelocations.h"
#include "core/settings.h"
#include "io/networkmanager.h"
#include "support/devservice.h"
#include "support/hermetichome.h"

#include "buildconfig.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSettings>
#include <QTest>

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void extendedArguments_data();
    void extendedArguments();
    void serviceUrlMigration_data();
    void serviceUrlMigration();
    void crashMarkerIsReadAtStart();
    void killedRunIsReportedOnceAtTheNextStart();
    void messageHandlerEndsAtFirstNul();
    void handOverWritesBringToFrontFile();
    void identityKeepsSettingsNameAndShowsDisplayName();
    void workingFolderIsNoPluginFolder();
};

// The names come first, because QSettings derives the path of its file from the organization and
// application name.
void TestStartup::initTestCase()
{
    QCoreApplication::setOrganizationName("Panorell");
    QCoreApplication::setApplicationName("PanorellWallpaperScreensaver");
    FileLocations locations;
    FileLocations::createStructure();
    Settings::initialize();
}

void TestStartup::extendedArguments_data()
{
    QTest::addColumn<bool>("withPlugIns");
    QTest::addColumn<QString>("folder");
    QTest::newRow("bundle with PlugIns") << true << "Contents/MacOS";
    QTest::newRow("no PlugIns folder: the parent") << false << "bin";
    // Twenty times 16 characters plus "MacOS" make a folder name of 325 characters, so a short
    // fixed buffer or a split at blanks would show.
    QTest::newRow("long path with blanks") << true << QString("dir with blanks/").repeated(20) + "MacOS";
}

void TestStartup::extendedArguments()
{
    QFETCH(bool, withPlugIns);
    QFETCH(QString, folder);
    const QString root = HermeticHome::instance()->path() + "/args";
    QDir().mkpath(root + "/" + folder);
    // canonicalFilePath() gives an empty string for a path that does not exist, so the folder is
    // made first. For "Contents/MacOS" the parent is "Contents", for "bin" it is the root of the
    // arguments folder.
    const QString parent = QFileInfo(root + "/" + folder + "/..").canonicalFilePath();
    if (withPlugIns)
        QDir().mkpath(parent + "/PlugIns");

    // The byte arrays own the writable characters that argv points to and have to outlive the
    // call.
    QByteArray a0("prog"), a1("--flag");
    char *argv[] = {a0.data(), a1.data()};
    const QList<QByteArray> args = Startup::extendedArguments(2, argv, root + "/" + folder);
    // The two given arguments stay in front, followed by the option and its folder.
    QCOMPARE(args.size(), 4);
    QCOMPARE(args[0], QByteArray("prog"));
    QCOMPARE(args[1], QByteArray("--flag"));
    QCOMPARE(args[2], QByteArray("-platformpluginpath"));
    QCOMPARE(QString::fromLocal8Bit(args[3]), withPlugIns ? parent + "/PlugIns" : parent);
    QDir(root).removeRecursively();
}

void TestStartup::serviceUrlMigration_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("after");

    const QString former = BuildConfig::kFormerDefaultServiceUrl;
    QTest::newRow("former default is migrated") << QVariant(former) << QVariant(NetworkManager::kDefaultServiceUrl);
    QTest::newRow("trailing slash stays") << QVariant(former + "/") << QVariant(former + "/");
    QTest::newRow("other letter case stays") << QVariant(former.toUpper()) << QVariant(former.toUpper());
    QTest::newRow("developer server stays") << QVariant("http://10.0.0.5:3000") << QVariant("http://10.0.0.5:3000");
    // An invalid QVariant means that the key is absent, before as well as after the start.
    QTest::newRow("absent: nothing written") << QVariant() << QVariant();
}

void TestStartup::serviceUrlMigration()
{
    QFETCH(QVariant, stored);
    QFETCH(QVariant, after);
    {
        // The block ends the life of this QSettings object, which writes the change to the file
        // before the store is built again.
        QSettings settings;
        settings.remove("kServiceUrlX");
        if (stored.isValid())
            settings.setValue("kServiceUrlX", stored);
    }
    // A new start: the store reads the file afresh.
    delete Settings::settings;
    // The pointer has to be cleared after the delete, or the next access would use the freed
    // store.
    Settings::settings = nullptr;
    initializeApp();
    QSettings settings;
    QCOMPARE(settings.value("kServiceUrlX"), after);
}

// Tests both values, as the flag must also go back to false when a later start finds no marker.
void TestStartup::crashMarkerIsReadAtStart()
{
    Settings::set("kCrashed", true);
    initializeApp();
    QVERIFY(Startup::crashedAtStart);
    Settings::set("kCrashed", false);
    initializeApp();
    QVERIFY(!Startup::crashedAtStart);
}

// Three starts in one home: the first run is killed, so the second reports one crash; the second quits
// cleanly, so the third reports none.
void TestStartup::killedRunIsReportedOnceAtTheNextStart()
{
    DevService service;
    QVERIFY(service.start());
    Analytics::setEndpoints(service.urlString(), service.urlString());
    Settings::set("kSendAnalytics", true);
    // Counts the crash events that the local service has received so far; the total grows over the
    // three starts.
    const auto crashes = [&] { return service.trackedEvents("d-crashed").size(); };

    Settings::set("kCrashed", false);
    initializeApp();
    Startup::reportCrashAndMarkRunning();
    QCOMPARE(Settings::getBoolean("kCrashed", false), true); // and then killed: no quit handler

    // initializeApp() has to read the marker before reportCrashAndMarkRunning() sets it again for
    // the new run; in the other order each start would look like one after a crash.
    initializeApp();
    Startup::reportCrashAndMarkRunning();
    // The event travels over the network and arrives later, so the count is polled.
    QTRY_COMPARE_WITH_TIMEOUT(crashes(), 1, 5000);
    QCOMPARE(Settings::getBoolean("kCrashed", false), true);
    Settings::set("kCrashed", false); // what the quit handler of a clean quit does

    initializeApp();
    Startup::reportCrashAndMarkRunning();
    // That nothing arrives cannot be polled for: the count is 1 already, so a wrong second report
    // needs time to come in.
    QTest::qWait(500);
    QCOMPARE(crashes(), 1);
}

void TestStartup::messageHandlerEndsAtFirstNul()
{
    Logger *logger = Logger::getInstance();
    logger->open();
    messageHandler(QtDebugMsg, QMessageLogContext(), QString("before") + QChar(0) + QString("after"));
    messageHandler(QtWarningMsg, QMessageLogContext(), QString::fromUtf8("caf\xc3\xa9"));
    // The whole text is compared: the part after the NUL is gone, the warning has its prefix and
    // the accented letter survives. Another message logged in between would break the test.
    QCOMPARE(logger->getText(1000), QString::fromUtf8("before\n-- WARNING: caf\xc3\xa9\n"));
}

void TestStartup::handOverWritesBringToFrontFile()
{
    // A file left from before could otherwise pass for the one written by the call.
    QFile::remove(FileLocations::bringToFront());
    pullOtherInstanceToFront();
    QFile file(FileLocations::bringToFront());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("pull to front\n"));
}

// Windows and message boxes speak as the product; the settings stay filed under the application name.
void TestStartup::identityKeepsSettingsNameAndShowsDisplayName()
{
    initializeQt();
    QCOMPARE(QCoreApplication::applicationName(), QString("PanorellWallpaperScreensaver"));
    QCOMPARE(QCoreApplication::organizationName(), QString("Panorell"));
    QCOMPARE(QCoreApplication::organizationDomain(), QString(BuildConfig::kServiceDomain));
    QCOMPARE(QGuiApplication::applicationDisplayName(), QString("Panorell Wallpaper & Screensaver"));
    Settings::initialize();
    QVERIFY2(
        Settings::fileName().endsWith("/Panorell/PanorellWallpaperScreensaver.conf"), qPrintable(Settings::fileName()));
}

// A program started from a folder that someone else controls must not load plug-ins from there.
void TestStartup::workingFolderIsNoPluginFolder()
{
    const QString working = HermeticHome::instance()->path() + "/someone-elses-folder";
    // The imageformats subfolder gives the working folder the layout in which Qt looks for image
    // plug-ins.
    QVERIFY(QDir().mkpath(working + "/imageformats"));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(working));
    initializeQt();
    const QStringList paths = QCoreApplication::libraryPaths();
    // The former folder is restored before the checks, because a failing QVERIFY2 returns at once
    // and would leave the later code in the wrong folder.
    QVERIFY(QDir::setCurrent(before));
    // Canonical paths are compared, so the folder is also recognized when it is listed through a
    // symbolic link or as a relative path.
    for (const QString &path : paths)
        QVERIFY2(QFileInfo(path).canonicalFilePath() != QFileInfo(working).canonicalFilePath(), qPrintable(path));
}

PANORELL_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
