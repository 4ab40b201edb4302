/*
 * Runs the built program as a separate process in a sandbox home and judges it from outside, by
 * its log, settings, files and /proc entries. A typical test prepares the home, starts the
 * program, waits until it is running, quits it and then reads what it left behind. Reading after
 * the quit matters, because the crash marker and the log have their final content only then. The
 * sign-in tests also start a local service and point the program at it before the start, so its
 * requests can be awaited and inspected. Files are damaged before the start too, since the program
 * has to meet them while it starts.
 */
#include "support/devservice.h"
#include "support/hermetichome.h"
#include "support/sandboxprogram.h"

#include "buildconfig.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <signal.h>

class TestProgram : public QObject
{
    Q_OBJECT

private slots:
    void startsAndQuitsCleanly();
    void startsDespiteBrokenFiles_data();
    void startsDespiteBrokenFiles();
    void killedRunIsMarkedAndClearedAtNextStart();
    void socketsAreNotInheritedByCommands();
    void startsAndSignsInDespiteDamagedFiles_data();
    void startsAndSignsInDespiteDamagedFiles();
    void accountFilesArePrivateAndHoldNoSecrets();
};

namespace {
// An absent or unreadable file gives the same empty array as an empty one, so a "does not contain"
// check passes for it as well. Where the file has to be there, check that separately, as is done
// for cookies.ini.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The default mode replaces the file; QIODevice::Append keeps what is there, which the sign-in
// test needs for the settings it wrote before. Missing parent folders are made first, as the
// program has not run yet and may not have made them.
bool writeAll(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(mode) && file.write(bytes) == bytes.size();
}

// A settings-format variant holding a PNG picture of 20000x20000 one-bit pixels, all zero (some 10 KB),
// every byte escaped as the format reads it back.
QByteArray imageVariant()
{
    // The function-local static makes Python run once per test process; later calls reuse the
    // bytes. A row is one filter byte plus 20000 / 8 = 2500 bytes of pixels, so the picture
    // unpacks to 20000 * 2501, about 50 MB, from a very small file.
    static const QByteArray variant = [] {
        const char *script = R"(
import struct, sys, zlib
w = h = 20000
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
packer = zlib.compressobj(9)
row = bytes(1 + w // 8)
data = b''.join(packer.compress(row) for _ in range(h)) + packer.flush()
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 1, 0, 0, 0, 0)) + chunk(b'IDAT', data) \
    + chunk(b'IEND', b'')
sys.stdout.write(''.join('\\x%x' % b for b in struct.pack('>II', 0x46, 1) + png))
)";
        QProcess python;
        python.start("python3", {"-c", script});
        python.waitForFinished(60000);
        return "\"@Variant(" + python.readAllStandardOutput() + ")\"";
    }();
    return variant;
}

// The fixed seed gives the same sequence at each call, so a short result is the beginning of a
// longer one: randomBytes(64) equals the first 64 bytes of the 20 MB file. The size must be a
// multiple of 4, because whole 32-bit words are filled and a remainder would stay uninitialized.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(27);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}
} // namespace

void TestProgram::startsAndQuitsCleanly()
{
    SandboxProgram program;
    QVERIFY(program.start());
    QVERIFY(program.waitUntilRunning());
    QVERIFY(program.quit());

    const QString log = program.log();
    QVERIFY2(log.contains(QString("Qt: %1\n").arg(qVersion())), qPrintable(log));
    QVERIFY2(log.contains(QString("working dir: \"%1\"").arg(program.rootPath())), qPrintable(log));
    QVERIFY2(log.contains("server: \""), qPrintable(log));
    for (const char *folder :
        {"Panorell", "Panorell/PanorellPhotos", "Panorell Playlist", "Panorell Playlist/Favorites"})
        QVERIFY2(QFileInfo(program.documentsPath() + "/" + folder).isDir(), folder);
    // A clean quit has to leave both markers off, so that the next start is neither taken for a
    // first one nor for one after a crash.
    QCOMPARE(program.setting("kFirstTime").toString(), QString("false"));
    QCOMPARE(program.setting("kCrashed").toString(), QString("false"));
}

void TestProgram::startsDespiteBrokenFiles_data()
{
    QTest::addColumn<QString>("broken");
    QTest::newRow("settings file that cannot be parsed") << "settings";
    QTest::newRow("data folder that is a file") << "datafile";
    QTest::newRow("log.txt that cannot be opened") << "logdir";
}

// Whatever is broken, the program must start, quit cleanly, store its crash marker in a readable
// settings file and still create the Favorites playlist.
void TestProgram::startsDespiteBrokenFiles()
{
    QFETCH(QString, broken);
    SandboxProgram program;
    if (broken == "settings") {
        QDir().mkpath(QFileInfo(program.settingsPath()).absolutePath());
        // The QFile is local to the branch, so its destructor writes the buffered bytes out before
        // the program starts.
        QFile file(program.settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General\n\x01\x02 = = =\nkCrashed=\"unterminated\n[[[");
    } else if (broken == "datafile") {
        QFile file(program.dataFolder());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a folder");
    } else {
        // A folder with the name of the log file makes opening it for writing fail, even for a
        // user who may write anywhere in the home.
        QVERIFY(QDir().mkpath(program.logPath()));
    }
    QVERIFY(program.start());
    QVERIFY(program.waitUntilRunning());
    QVERIFY(program.quit());
    QCOMPARE(program.setting("kCrashed").toString(), QString("false"));
    QVERIFY(QFileInfo(program.playlistFolder() + "/Favorites").isDir());
}

// Three runs in one home: the first is killed, the second reports that once and quits cleanly, the
// third has nothing to report.
void TestProgram::killedRunIsMarkedAndClearedAtNextStart()
{
    SandboxProgram program;
    QVERIFY(program.start());
    QVERIFY(program.waitUntilRunning());
    ::kill(static_cast<pid_t>(program.process().processId()), SIGKILL);
    // SIGKILL cannot be handled, so no quit code of the program runs and the marker set at its
    // start stays true.
    QVERIFY(program.process().waitForFinished(5000));
    QCOMPARE(program.setting("kCrashed").toString(), QString("true"));

    const QString reported = "Startup, the previous run ended without quitting: reported";
    QVERIFY(!program.log().contains(reported));

    // The copy carries on in the home of the run before, which is how the marker left there
    // reaches this start.
    SandboxProgram next(program);
    QVERIFY(next.start());
    QVERIFY(next.waitUntilRunning());
    QVERIFY(next.quit());
    QCOMPARE(next.setting("kCrashed").toString(), QString("false"));
    QCOMPARE(next.log().count(reported), 1);

    SandboxProgram third(program);
    QVERIFY(third.start());
    QVERIFY(third.waitUntilRunning());
    QVERIFY(third.quit());
    // This relies on log() giving the text of the latest run alone; a log that grew over the runs
    // would still hold the second run's report.
    QVERIFY2(!third.log().contains(reported), qPrintable(third.log()));
}

void TestProgram::socketsAreNotInheritedByCommands()
{
    SandboxProgram program;
    QVERIFY(program.start());
    QVERIFY(program.waitUntilRunning());
    const QString proc = QString("/proc/%1").arg(program.process().processId());
    QStringList inherited;
    // The links in /proc/<pid>/fd that stand for sockets point to names such as "socket:[4711]",
    // which are no existing paths. Qt lists such dangling links only with QDir::System.
    for (const QFileInfo &fd : QDir(proc + "/fd").entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        if (!fd.symLinkTarget().contains("socket:"))
            continue;
        QFile info(proc + "/fdinfo/" + fd.fileName());
        QVERIFY(info.open(QIODevice::ReadOnly));
        // "flags:" is octal; 02000000 is O_CLOEXEC.
        const QByteArray text = info.readAll();
        // With "pos:\t0\nflags:\t02000002\n", at is 7 and the line ends at 22, so 22 - 7 - 6 = 9
        // characters are taken: the tab, which trimmed() removes, and the eight octal digits. Here
        // the close-on-exec bit is set and the socket is not listed.
        const int at = text.indexOf("flags:");
        QVERIFY(at >= 0);
        const qulonglong flags = text.mid(at + 6, text.indexOf('\n', at) - at - 6).trimmed().toULongLong(nullptr, 8);
        if (!(flags & 02000000))
            inherited << fd.fileName();
    }
    // The descriptors are collected first and judged after the quit, so a failure names all the
    // offenders and does not leave the program running.
    QVERIFY(program.quit());
    QVERIFY2(inherited.isEmpty(), qPrintable("sockets that every command would inherit: " + inherited.join(' ')));
}

void TestProgram::startsAndSignsInDespiteDamagedFiles_data()
{
    QTest::addColumn<QString>("damaged");
    QTest::addColumn<QString>("setAside"); // the file set aside as damaged, from the sandbox's root
    QTest::newRow("image variants in the settings file") << "images"
                                                         << "";
    QTest::newRow("random bytes after the settings") << "random"
                                                     << "";
    QTest::newRow("an image variant in active.xml") << "active"
                                                    << "";
    QTest::newRow("20 MB of random bytes as the cookie file")
        << "cookies"
        << "/data/Panorell/PanorellWallpaperScreensaver/cookies.ini";
}

// A damaged or planted file at home costs nothing: the program starts, signs in and quits on SIGTERM;
// an oversized file is set aside, and values of a type the program never writes are dropped unread.
void TestProgram::startsAndSignsInDespiteDamagedFiles()
{
    QFETCH(QString, damaged);
    QFETCH(QString, setAside);
    DevService dev;
    QVERIFY2(dev.start(), qPrintable(dev.errorString()));
    SandboxProgram program;
    // The service has to be started by now, since its address goes into the program's settings.
    // The damage comes afterwards and is appended to the settings file, so the address survives
    // it.
    dev.pointProgramAt(program);
    program.setSetting("kShowNewAssets", false);
    const QString active = program.dataFolder() + "/active.xml";
    if (damaged == "images") {
        QVERIFY(writeAll(
            program.settingsPath(), "x1=" + imageVariant() + "\nx2=" + imageVariant() + "\n", QIODevice::Append));
    } else if (damaged == "random") {
        QVERIFY(writeAll(program.settingsPath(), randomBytes(256 * 1024), QIODevice::Append));
    } else if (damaged == "active") {
        // A sound entry stands beside the damaged one, in the same array of the file.
        QVERIFY(writeAll(active, "[imagestore]\n1\\path=Beach\nsize=1\n2\\path=" + imageVariant() + "\n"));
    } else {
        QVERIFY(writeAll(program.rootPath() + setAside, randomBytes(20 * 1024 * 1024)));
    }

    QVERIFY(program.start());
    QVERIFY(program.waitUntilRunning(20000));
    QVERIFY(dev.waitForRequests("/api/v3/tokens", 2, 15000));
    QVERIFY(dev.waitForRequests("/gallery/home", 1, 15000));
    QVERIFY(program.quit());

    // Junk lines that parse as keys are harmless; what is dropped or set aside is logged.
    const QString log = program.log();
    if (damaged != "random")
        QVERIFY2(log.contains("SettingsFile"), qPrintable(log.left(3000)));
    if (!setAside.isEmpty()) {
        // The file set aside must be complete: 20 * 1024 * 1024 = 20971520 bytes.
        QCOMPARE(readAll(program.rootPath() + setAside + ".damaged").size(), 20 * 1024 * 1024);
        // A new cookie file may exist under the old name by now, but it must not hold the start of
        // the planted bytes.
        QVERIFY(!readAll(program.rootPath() + setAside).contains(randomBytes(64)));
    }
    QVERIFY(!readAll(program.settingsPath()).contains("@Variant"));
    QCOMPARE(program.setting("kCrashed").toString(), QString("false"));
    if (damaged == "active")
        QVERIFY(!readAll(active).contains("@Variant"));
}

// After a run that signed in and loaded the service's pages, every file of the account's is the user's
// alone (0600, in 0700 folders), and no file of the run, the log included, holds the token, the
// password or the web sign-in's session cookie.
void TestProgram::accountFilesArePrivateAndHoldNoSecrets()
{
    DevService dev;
    QVERIFY2(dev.start(), qPrintable(dev.errorString()));
    SandboxProgram program;
    dev.pointProgramAt(program);
    QVERIFY(program.start());
    QVERIFY(program.waitUntilRunning(20000));
    QVERIFY(dev.waitForRequests("/api/v3/tokens", 2, 15000));
    QVERIFY(dev.waitForRequests("/gallery/home", 1, 15000));
    // Index 1 is the second token request, which the wait for two requests above guarantees to
    // exist.
    const QString token = dev.requests("/api/v3/tokens")[1].queryValue("auth_token");
    QVERIFY(!token.isEmpty());
    const QString sent = dev.requests("/gallery/home").last().header("Cookie");
    const int at = sent.indexOf("panorell_session=");
    QVERIFY2(at >= 0, qPrintable(sent));
    // From "a=1; panorell_session=abc; b=2" this takes "panorell_session=abc" and then "abc". A
    // value that itself contains "=" is kept whole, as the section runs from the first "=" to the
    // end.
    const QString session = sent.mid(at).section(';', 0, 0).section('=', 1);
    // A very short value could turn up in a file by chance, or be a sign that the header was cut
    // wrongly.
    QVERIFY(session.size() >= 8);
    QVERIFY(program.quit());

    const QString cookies = program.rootPath() + "/data/Panorell/PanorellWallpaperScreensaver";
    QVERIFY(QFile::exists(cookies + "/cookies.ini"));
    const QStringList privateFolders = {program.configPath() + "/Panorell", program.dataFolder(), cookies};
    for (const QString &folder : privateFolders) {
        // The mask is hexadecimal because Qt keeps one hex digit for each class: owner, user,
        // group, others. Mode 0700 reads as 0x7700 and leaves 0; mode 0640 reads as 0x6640 and
        // leaves 0x0040, which fails.
        QCOMPARE(QFile(folder).permissions() & 0x0077, QFileDevice::Permissions());
        for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
            QVERIFY2((file.permissions() & 0x0077) == 0,
                qPrintable(file.absoluteFilePath() + " " + QString::number(file.permissions(), 16)));
        }
    }

    const QList<QByteArray> secrets
        = {token.toUtf8(), QByteArray(BuildConfig::kGuestPassword), "panorell_session=" + session.toUtf8()};
    // Hidden and System bring in dot files and special entries; the latter are skipped below,
    // since opening a pipe, for instance, could block.
    QDirIterator files(program.rootPath(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    int read = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        if (!QFileInfo(path).isFile() || QFileInfo(path).isSymLink())
            continue;
        const QByteArray bytes = readAll(path);
        ++read;
        for (const QByteArray &secret : secrets)
            QVERIFY2(!bytes.contains(secret), qPrintable(path + " holds " + secret));
    }
    // Guards against a pass that proves nothing, as when the search finds hardly any file.
    QVERIFY(read > 5);
    QVERIFY(program.log().contains("authAttempt_Slot(), error: 0"));
}

PANORELL_TEST_MAIN(TestProgram)
#include "tst_program.moc"
