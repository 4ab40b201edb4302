#include "core/credentialstore.h"
#include "core/user.h"
#include "support/devservice.h"
#include "support/hermetichome.h"

#include "buildconfig.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

int freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

} // namespace

// `scripts/run` as a README user meets it, on a port and in a sandbox of this test: run again while the
// program runs, and restarted after a remembered sign-in.
class TestRunScript : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void secondRunBringsTheWindowBackAndARestartKeepsTheSignIn();

private:
    QProcess *startRun();
    // The stand-in's request log of the current run holds a request of `method` to `path`, with
    // `token` as its "X-Auth-Token" when one is given.
    bool logged(const QString &method, const QString &path, const QString &token = QString()) const;
    QString programLog() const;

    QTemporaryDir sandbox;
    int port = 0;
    QProcessEnvironment environment;
};

void TestRunScript::initTestCase()
{
    QVERIFY(sandbox.isValid());
    port = freePort();
    QVERIFY(port > 0);
    environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PANORELL_SANDBOX", sandbox.path());
    environment.insert("PANORELL_SERVICE_PORT", QString::number(port));
    environment.insert("PANORELL_PROGRAM", PANORELL_PROGRAM);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // The stand-in of this test is on a port of its own; the program finds it through its settings.
    QSettings settings(sandbox.path() + "/config/Panorell/PanorellWallpaperScreensaver.conf", QSettings::IniFormat);
    settings.setValue("kServiceUrlX", QString("http://127.0.0.1:%1").arg(port));
    settings.sync();
    QCOMPARE(settings.status(), QSettings::NoError);
}

QProcess *TestRunScript::startRun()
{
    auto *run = new QProcess(this);
    run->setProcessEnvironment(environment);
    run->start("bash", {QStringLiteral(PANORELL_SOURCE_DIR) + "/scripts/run"});
    return run;
}

bool TestRunScript::logged(const QString &method, const QString &path, const QString &token) const
{
    QFile file(sandbox.path() + "/devservice-requests.log");
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.value("method").toString() == method && entry.value("path").toString() == path
            && (token.isEmpty() || entry.value("headers").toObject().value("x-auth-token").toString() == token))
            return true;
    }
    return false;
}

QString TestRunScript::programLog() const
{
    QFile file(sandbox.path() + "/home/Documents/Panorell/log.txt");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void TestRunScript::secondRunBringsTheWindowBackAndARestartKeepsTheSignIn()
{
    const DevAccount ada = DevService::account(DevService::User);
    QProcess *first = startRun();
    QTRY_VERIFY_WITH_TIMEOUT(logged("GET", "/api/v3/desktop_versions/current"), 20000);

    // Run again while it runs: no second stand-in, no traceback; the running program's window comes back.
    QProcess *second = startRun();
    QVERIFY(second->waitForFinished(20000));
    const QString secondErrors = QString::fromUtf8(second->readAllStandardError());
    QCOMPARE(second->exitCode(), 0);
    QVERIFY2(!secondErrors.contains("Traceback") && !secondErrors.contains("Address already in use"),
        qPrintable(secondErrors));
    QVERIFY(second->readAllStandardOutput().contains("bringing its window back"));
    QCOMPARE(first->state(), QProcess::Running);
    // The running program looks for the second one's request once a second.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(sandbox.path() + "/home/Documents/Panorell/bringtofront.xml"), 5000);

    // A "Remember me" sign-in of the account: the token the service gave, in the keyring, and the record.
    DevService service;
    service.attach(port);
    const QString token = service.issueToken(ada.email);
    QVERIFY(!token.isEmpty());
    first->terminate();
    QVERIFY(first->waitForFinished(20000));
    QVERIFY2(programLog().contains("brought to front"),
        qPrintable("the second run did not reach the running program: " + first->readAllStandardOutput()
            + first->readAllStandardError()));
    QTcpSocket closed;
    closed.connectToHost(QHostAddress::LocalHost, quint16(port));
    QVERIFY2(!closed.waitForConnected(1000), "the stand-in outlived its program");
    {
        QSettings settings(sandbox.path() + "/config/Panorell/PanorellWallpaperScreensaver.conf", QSettings::IniFormat);
        settings.setValue("email", ada.email);
        settings.setValue("uuid", ada.uuid);
        settings.setValue("remember", true);
        settings.sync();
    }
    QVERIFY(CredentialStore::write(BuildConfig::applicationName(), User::kTokenAccount, token));

    // The restart signs the account in with its token: the stand-in of this run still knows it.
    QProcess *third = startRun();
    QTRY_VERIFY_WITH_TIMEOUT(logged("GET", "/api/v3/users/" + ada.uuid, token), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(logged("GET", "/api/v3/albums/favorites", token), 20000);
    third->terminate();
    QVERIFY(third->waitForFinished(20000));
    bool found = false;
    QCOMPARE(CredentialStore::read(BuildConfig::applicationName(), User::kTokenAccount, &found), token);
    QVERIFY(found);
    const QFile::Permissions state = QFile(sandbox.path() + "/devservice-state.json").permissions();
    QVERIFY(state & QFile::ReadOwner);
    QVERIFY(!(state & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)));
}

PANORELL_TEST_MAIN(TestRunScript)
#include "tst_runscript.moc"
