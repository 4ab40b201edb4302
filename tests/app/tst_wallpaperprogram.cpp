// The real program against the stand-in service: at its start, whether the service answers or not, it
// makes a photo of its one active playlist the desktop picture, and again when the period has passed;
// the picture lives in a private folder that a reboot does not empty. The desktop tool the shipped
// script picks for a plain X session is a stand-in that records what it was given.

#include "core/filelocations.h"
#include "support/devservice.h"
#include "support/hermetichome.h"
#include "support/sandboxprogram.h"
#include "support/waiting.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

namespace {

// Records each call as one line, its time and its arguments separated by tabs, and keeps a copy of the picture,
// which the program deletes once the next one is set.
const char kStandInFeh[] = R"SH(#!/bin/sh
n=$(ls "$RECORD_DIR" | grep -c '\.jpg$')
cp "$2" "$RECORD_DIR/$n.jpg"
printf '%s\t%s\t%s\n' "$(date +%s.%N)" "$1" "$2" >> "$RECORD_DIR/calls"
)SH";

} // namespace

class TestWallpaperProgram : public QObject
{
    Q_OBJECT

private slots:
    void setsThePictureAtStartAndEachPeriod();
    void changesWithTheServiceDown();
    void pictureSurvivesARebootWithNever();

private:
    QStringList calls() const
    {
        QFile file(records.filePath("calls"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // The stand-in started and named in the settings, the change period `period`, one active playlist
    // with one photo, a stand-in feh, a temporary folder of the program's own and a plain X session.
    // Returns the photo's path; empty (and a warning) when the service did not start or a file of it
    // could not be made.
    QString prepare(DevService &service, SandboxProgram &program, int period);
    static QRegularExpression pictureCall(const SandboxProgram &program)
    {
        return QRegularExpression("^--bg-fill\t" + QRegularExpression::escape(QDir(program.rootPath()).canonicalPath())
            + "/data/.+/Wallpaper/[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\\.jpg$");
    }
    static QString temp(const SandboxProgram &program) { return program.rootPath() + "/tmp"; }
    // Starts the program and waits for the desktop tool's first call; the picture file it was given, or
    // an empty string (and a failure) when none came or it is not in the private folder.
    QString startForFirstPicture(SandboxProgram &program);

    QTemporaryDir tools;
    QTemporaryDir records;
};

QString TestWallpaperProgram::prepare(DevService &service, SandboxProgram &program, int period)
{
    if (!service.start()) {
        qWarning() << service.errorString();
        return QString();
    }
    service.pointProgramAt(program);
    program.setSetting("kChangePicture", period);
    QFile::remove(records.filePath("calls"));
    for (const QString &copy : QDir(records.path()).entryList({"*.jpg"}))
        QFile::remove(records.filePath(copy));

    // A 1600 x 1200 picture, red above and blue below.
    const QString playlist = program.playlistFolder() + "/Holiday";
    QImage photo(1600, 1200, QImage::Format_RGB32);
    photo.fill(QColor(200, 30, 30));
    QPainter(&photo).fillRect(0, 600, 1600, 600, QColor(30, 40, 200));
    const QString photoPath = playlist + "/harbour.jpg";
    if (!QDir().mkpath(playlist) || !QDir().mkpath(program.dataFolder()) || !photo.save(photoPath, "jpeg", 92)) {
        qWarning() << "cannot make the playlist" << playlist;
        return QString();
    }
    {
        QSettings active(program.dataFolder() + "/active.xml", QSettings::NativeFormat);
        active.beginWriteArray("imagestore");
        active.setArrayIndex(0);
        active.setValue("path", "Holiday");
        active.setValue("active", true);
        active.endArray();
    }

    QFile feh(tools.filePath("feh"));
    const bool fehMade = feh.open(QIODevice::WriteOnly) && feh.write(kStandInFeh) == qint64(qstrlen(kStandInFeh));
    feh.close();
    if (!fehMade || !feh.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
        || !QDir().mkpath(temp(program))) {
        qWarning() << "cannot make the stand-in feh or the temporary folder";
        return QString();
    }
    program.setEnvironmentValue("PATH", tools.path() + ":" + program.environment().value("PATH"));
    program.setEnvironmentValue("RECORD_DIR", records.path());
    program.setEnvironmentValue("TMPDIR", temp(program));
    program.setEnvironmentValue("XDG_CURRENT_DESKTOP", "");
    program.setEnvironmentValue("DISPLAY", ":0");
    return photoPath;
}

QString TestWallpaperProgram::startForFirstPicture(SandboxProgram &program)
{
    if (!program.start() || !program.waitUntilRunning()) {
        QTest::qFail("the program did not start", __FILE__, __LINE__);
        return QString();
    }
    if (!TestSupport::waitUntil([&] { return calls().size() >= 1; }, 20000)) {
        QTest::qFail(qPrintable("no picture was set: " + program.log()), __FILE__, __LINE__);
        return QString();
    }
    const QString call = calls().constFirst().section('\t', 1);
    if (!pictureCall(program).match(call).hasMatch()) {
        QTest::qFail(qPrintable("not a picture of the private folder: " + call), __FILE__, __LINE__);
        return QString();
    }
    return call.section('\t', 1);
}

void TestWallpaperProgram::setsThePictureAtStartAndEachPeriod()
{
    DevService service;
    SandboxProgram program;
    const QString photoPath = prepare(service, program, 60);
    QVERIFY(!photoPath.isEmpty());

    const QString first = startForFirstPicture(program);
    QVERIFY(!first.isEmpty());
    QElapsedTimer period;
    period.start();
    QCOMPARE(program.setting("kCurrentWallpaper").toString(), photoPath);
    // Scaled to cover the offscreen platform's 800 x 600 screen.
    QImage picture;
    QVERIFY(picture.load(records.filePath("0.jpg"), "jpeg"));
    QCOMPARE(picture.size(), QSize(800, 600));
    QVERIFY(qAbs(picture.pixelColor(400, 150).red() - 200) < 12);
    QVERIFY(qAbs(picture.pixelColor(400, 450).blue() - 200) < 12);

    // No second picture before the period is over, then one more.
    QTest::qWait(2000);
    QCOMPARE(calls().size(), 1);
    QVERIFY2(TestSupport::waitUntil([&] { return calls().size() >= 2; }, 75000), qPrintable(program.log()));
    QVERIFY2(period.elapsed() > 55000, qPrintable(QString::number(period.elapsed())));
    const QString second = calls().at(1).section('\t', 1);
    QVERIFY2(pictureCall(program).match(second).hasMatch(), qPrintable(second));
    QVERIFY(second.section('\t', 1) != first);
    // Both stay while the desktop may still fade from the first to the second, in a folder of the
    // user's alone; nothing goes to the shared temporary folder.
    QVERIFY(QFile::exists(first));
    QVERIFY(QFile::exists(second.section('\t', 1)));
    QCOMPARE(QFileInfo(QFileInfo(first).absolutePath()).permissions() & 0x0077, QFile::Permissions());
    QCOMPARE(QDir(temp(program)).entryList({"*.jpg", "*.bmp", "cal*"}), QStringList());

    QVERIFY(program.quit());
}

void TestWallpaperProgram::changesWithTheServiceDown()
{
    // A service that does not answer: the port of one that has gone.
    DevService service;
    SandboxProgram program;
    const QString photoPath = prepare(service, program, 60);
    QVERIFY(!photoPath.isEmpty());
    service.stop();

    QVERIFY(!startForFirstPicture(program).isEmpty());
    QCOMPARE(program.setting("kCurrentWallpaper").toString(), photoPath);
    QImage picture;
    QVERIFY(picture.load(records.filePath("0.jpg"), "jpeg"));
    QVERIFY(qAbs(picture.pixelColor(400, 150).red() - 200) < 12);

    QVERIFY(program.quit());
}

void TestWallpaperProgram::pictureSurvivesARebootWithNever()
{
    DevService service;
    SandboxProgram program;
    const QString photoPath = prepare(service, program, 0);
    QVERIFY(!photoPath.isEmpty());
    // An earlier version gave the desktop a picture in the temporary folder, which the reboot emptied.
    program.setSetting("kCurrentWallpaper", photoPath);

    const QString file = startForFirstPicture(program);
    QVERIFY(!file.isEmpty());
    QImage picture;
    QVERIFY(picture.load(file, "jpeg"));
    QVERIFY(qAbs(picture.pixelColor(400, 450).blue() - 200) < 12);
    QVERIFY(program.quit());

    // Another reboot: the temporary folder is emptied again, the picture is where the desktop looks.
    QVERIFY(FileLocations::rmdir(temp(program)));
    QVERIFY(QDir().mkpath(temp(program)));
    QVERIFY(program.start());
    QVERIFY(program.waitUntilRunning());
    QTest::qWait(2000);
    QCOMPARE(calls().size(), 1);
    QVERIFY(picture.load(file, "jpeg"));
    QVERIFY(program.quit());

    // A picture lost all the same is made again at the next start, "Never" or not.
    QVERIFY(QFile::remove(file));
    QVERIFY(program.start());
    QVERIFY2(TestSupport::waitUntil([&] { return calls().size() >= 2; }, 20000), qPrintable(program.log()));
    QVERIFY(QFile::exists(calls().at(1).section('\t', 2)));
    QVERIFY(program.quit());
}

PANORELL_TEST_MAIN(TestWallpaperProgram)
#include "tst_wallpaperprogram.moc"
