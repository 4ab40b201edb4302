#include "support/hermetichome.h"
#include "support/sandboxprogram.h"
#include "support/waiting.h"

#include <QFile>
#include <QtTest>

#include <signal.h>

class TestHandover : public QObject
{
    Q_OBJECT
private slots:
    void secondStartHandsOverToTheRunningInstance();
};

void TestHandover::secondStartHandsOverToTheRunningInstance()
{
    SandboxProgram first;
    QVERIFY(first.start());
    QVERIFY(first.waitUntilRunning());
    // The running instance keeps its lines in memory for a while; text put at the end of its file shows
    // whether the second start empties it.
    const QByteArray marker = "-- text the second start must leave alone --\n";
    {
        QFile log(first.logPath());
        QVERIFY(log.open(QIODevice::Append));
        QCOMPARE(log.write(marker), qint64(marker.size()));
    }
    const QString firstLog = first.log();
    const QString bringToFront = first.dataFolder() + "/bringtofront.xml";
    QVERIFY(!QFile::exists(bringToFront));

    // Held still, the running instance cannot take the file away before it is read; its socket still
    // accepts the second start's connection.
    const auto firstPid = static_cast<pid_t>(first.process().processId());
    QCOMPARE(::kill(firstPid, SIGSTOP), 0);
    SandboxProgram second(first);
    const int secondExit = second.runToEnd({}, 5000);
    QCOMPARE(::kill(firstPid, SIGCONT), 0);
    QCOMPARE(secondExit, 0);

    QFile file(bringToFront);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("pull to front\n"));
    file.close();

    // The running instance's log and run marker are its own still.
    QCOMPARE(first.log(), firstLog);
    QCOMPARE(first.setting("kCrashed").toString(), QString("true"));
    QCOMPARE(first.process().state(), QProcess::Running);

    const bool removed
        = TestSupport::waitUntil([&] { return !QFile::exists(bringToFront); }, 2500 * TestSupport::kSlowBuildFactor);
    QVERIFY(removed);

    // A clean quit still ends the single-instance server thread and clears the marker; nothing of the
    // second start reached the log.
    QVERIFY(first.quit());
    QCOMPARE(first.setting("kCrashed").toString(), QString("false"));
    const QString log = first.log();
    QVERIFY2(log.contains("working dir:"), qPrintable(log));
    QVERIFY2(!log.contains("found another version of me"), qPrintable(log));
}

PANORELL_TEST_MAIN(TestHandover)
#include "tst_handover.moc"
