#include "support/devservice.h"
#include "support/hermetichome.h"
#include "support/sandboxprogram.h"
#include "support/waiting.h"

#include "buildconfig.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QtTest>

// The built program in a sandbox home against the stand-in, as a user would start it twice and quit it.
class TestDesktopClient : public QObject
{
    Q_OBJECT

private slots:
    void signsInBringsItselfForwardAndQuits();
};

void TestDesktopClient::signsInBringsItselfForwardAndQuits()
{
    DevService dev;
    QVERIFY2(dev.start(), qPrintable(dev.errorString()));
    QVERIFY(dev.setCurrentVersion(BuildConfig::kVersion));
    SandboxProgram program;
    dev.pointProgramAt(program);
    // The daily photo would load the home page too; here only the hand-over may.
    program.setSetting("kShowNewAssets", false);

    QVERIFY(program.start());
    QVERIFY(program.waitUntilRunning());
    // Counted from here rather than from the launch, which a slow machine or a sanitizer build
    // stretches by seconds.
    const double started = QDateTime::currentMSecsSinceEpoch() / 1000.0;

    // The guest sign-in a second after start-up, then the signed-in part: the web sign-in page, which
    // the service redirects to the home page, and the update check.
    QVERIFY(dev.waitForRequests("/api/v3/tokens", 2, 8000));
    const QList<DevRequest> signIn = dev.requests("/api/v3/tokens");
    QCOMPARE(signIn[0].method, QString("POST"));
    QCOMPARE(signIn[0].json()["email"].toString(), QString(BuildConfig::kGuestEmail));
    QVERIFY2(signIn[0].time - started < 3.0 * TestSupport::kSlowBuildFactor,
        qPrintable(QString::number(signIn[0].time - started)));
    QCOMPARE(signIn[1].method, QString("GET"));
    QCOMPARE(signIn[1].queryValue("email"), QString(BuildConfig::kGuestEmail));
    const QString token = signIn[1].queryValue("auth_token");
    QVERIFY(!token.isEmpty());
    QVERIFY(dev.waitForRequests("/gallery/home", 1, 10000));
    QVERIFY(dev.waitForRequests("/api/v3/desktop_versions/current", 1, 5000));

    // A second start hands over; the running one finds the file within a second and shows its home page.
    dev.clearRequests();
    SandboxProgram second(program);
    QCOMPARE(second.runToEnd(), 0);
    QVERIFY(dev.waitForRequests("/gallery/home", 1, 5000));
    QVERIFY(TestSupport::waitUntil([&] { return !QFile::exists(program.dataFolder() + "/bringtofront.xml"); }));

    QVERIFY(program.quit());
    const QString log = program.log();
    QVERIFY2(log.contains("DCApplication::createTrayIcon(), visible: true"), qPrintable(log));
    QVERIFY2(log.contains("DCApplication::checkBringToFront_Slot(), brought to front"), qPrintable(log));
    QVERIFY2(log.contains("DCApplication::authAttempt_Slot(), error: 0"), qPrintable(log));
    QVERIFY(!program.setting("cabrowser/geometry").toByteArray().isEmpty());
    QCOMPARE(program.setting("cabrowser/maximized").toString(), QString("false"));
    QCOMPARE(program.setting("kCrashed").toString(), QString("false"));
    // The token lives in the credential store, never in the settings file.
    QFile settings(program.settingsPath());
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY(!settings.readAll().contains(token.toUtf8()));
    QVERIFY(!log.contains(token));
}

PANORELL_TEST_MAIN(TestDesktopClient)
#include "tst_desktopclient.moc"
