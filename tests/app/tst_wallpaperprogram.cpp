// The real program against the stand-in service: after its guest sign-in it makes a photo of its one
// active playlist the desktop picture, and again when the period has passed. The desktop tool the
// shipped script picks for a plain X session is a stand-in that records what it was given.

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
    void setsThePictureAfterSignInAndEachPeriod();

private:
    QStringList calls() const
    {
        QFile file(records.filePath("calls"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir tools;
    QTemporaryDir records;
};

void TestWallpaperProgram::setsThePictureAfterSignInAndEachPeriod()
{
    DevService service;
    QVERIFY2(service.start(), qPrintable(service.errorString()));
    SandboxProgram program;
    service.pointProgramAt(program);
    program.setSetting("kChangePicture", 60);

    // One active playlist with one photo: a 1600 x 1200 picture, red above and blue below.
    const QString playlist = program.playlistFolder() + "/Holiday";
    QVERIFY(QDir().mkpath(playlist));
    QVERIFY(QDir().mkpath(program.dataFolder()));
    QImage photo(1600, 1200, QImage::Format_RGB32);
    photo.fill(QColor(200, 30, 30));
    QPainter(&photo).fillRect(0, 600, 1600, 600, QColor(30, 40, 200));
    const QString photoPath = playlist + "/harbour.jpg";
    QVERIFY(photo.save(photoPath, "jpeg", 92));
    {
        QSettings active(program.dataFolder() + "/active.xml", QSettings::NativeFormat);
        active.beginWriteArray("imagestore");
        active.setArrayIndex(0);
        active.setValue("path", "Holiday");
        active.setValue("active", true);
        active.endArray();
    }

    QFile feh(tools.filePath("feh"));
    QVERIFY(feh.open(QIODevice::WriteOnly));
    feh.write(kStandInFeh);
    feh.close();
    QVERIFY(feh.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString temp = program.rootPath() + "/tmp";
    QVERIFY(QDir().mkpath(temp));
    program.setEnvironmentValue("PATH", tools.path() + ":" + program.environment().value("PATH"));
    program.setEnvironmentValue("RECORD_DIR", records.path());
    program.setEnvironmentValue("TMPDIR", temp);
    program.setEnvironmentValue("XDG_CURRENT_DESKTOP", "");
    program.setEnvironmentValue("DISPLAY", ":0");

    QVERIFY(program.start());
    QVERIFY(program.waitUntilRunning());
    QVERIFY2(TestSupport::waitUntil([&] { return calls().size() >= 1; }, 20000), qPrintable(program.log()));
    QElapsedTimer period;
    period.start();

    // The picture came after the guest sign-in.
    const double firstTime = calls().constFirst().section('\t', 0, 0).toDouble();
    const QString first = calls().constFirst().section('\t', 1);
    QList<DevRequest> signIns;
    for (const DevRequest &request : service.requests("/api/v3/tokens")) {
        if (request.method == "POST" && request.body.contains(DevService::account(DevService::Guest).email.toUtf8()))
            signIns << request;
    }
    QVERIFY(!signIns.isEmpty());
    QVERIFY(signIns.constFirst().time < firstTime);

    const QRegularExpression call("^--bg-fill\t" + QRegularExpression::escape(QDir(temp).canonicalPath())
        + "/[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\\.jpg$");
    QVERIFY2(call.match(first).hasMatch(), qPrintable(first));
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
    QVERIFY2(call.match(second).hasMatch(), qPrintable(second));
    QVERIFY(second != first);
    // The first file goes once the desktop tool has taken the second, that is, when the tool has ended.
    QVERIFY(TestSupport::waitUntil([&] { return !QFile::exists(first.section('\t', 1)); }));
    QVERIFY(QFile::exists(second.section('\t', 1)));

    QVERIFY(program.quit());
}

PANORELL_TEST_MAIN(TestWallpaperProgram)
#include "tst_wallpaperprogram.moc"
