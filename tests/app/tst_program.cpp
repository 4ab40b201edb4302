#include "support/hermetichome.h"
#include "support/sandboxprogram.h"

#include <QApplication>
#include <QDir>
#include <QFile>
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
};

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

void TestProgram::startsDespiteBrokenFiles()
{
    QFETCH(QString, broken);
    SandboxProgram program;
    if (broken == "settings") {
        QDir().mkpath(QFileInfo(program.settingsPath()).absolutePath());
        QFile file(program.settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General\n\x01\x02 = = =\nkCrashed=\"unterminated\n[[[");
    } else if (broken == "datafile") {
        QFile file(program.dataFolder());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a folder");
    } else {
        QVERIFY(QDir().mkpath(program.logPath()));
    }
    QVERIFY(program.start());
    QVERIFY(program.waitUntilRunning());
    QVERIFY(program.quit());
    QCOMPARE(program.setting("kCrashed").toString(), QString("false"));
    QVERIFY(QFileInfo(program.playlistFolder() + "/Favorites").isDir());
}

void TestProgram::killedRunIsMarkedAndClearedAtNextStart()
{
    SandboxProgram program;
    QVERIFY(program.start());
    QVERIFY(program.waitUntilRunning());
    ::kill(static_cast<pid_t>(program.process().processId()), SIGKILL);
    QVERIFY(program.process().waitForFinished(5000));
    QCOMPARE(program.setting("kCrashed").toString(), QString("true"));

    const QString reported = "Startup, the previous run ended without quitting: reported";
    QVERIFY(!program.log().contains(reported));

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
    QVERIFY2(!third.log().contains(reported), qPrintable(third.log()));
}

void TestProgram::socketsAreNotInheritedByCommands()
{
    SandboxProgram program;
    QVERIFY(program.start());
    QVERIFY(program.waitUntilRunning());
    const QString proc = QString("/proc/%1").arg(program.process().processId());
    QStringList inherited;
    for (const QFileInfo &fd : QDir(proc + "/fd").entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        if (!fd.symLinkTarget().contains("socket:"))
            continue;
        QFile info(proc + "/fdinfo/" + fd.fileName());
        QVERIFY(info.open(QIODevice::ReadOnly));
        // "flags:" is octal; 02000000 is O_CLOEXEC.
        const QByteArray text = info.readAll();
        const int at = text.indexOf("flags:");
        QVERIFY(at >= 0);
        const qulonglong flags = text.mid(at + 6, text.indexOf('\n', at) - at - 6).trimmed().toULongLong(nullptr, 8);
        if (!(flags & 02000000))
            inherited << fd.fileName();
    }
    QVERIFY(program.quit());
    QVERIFY2(inherited.isEmpty(), qPrintable("sockets that every command would inherit: " + inherited.join(' ')));
}

PANORELL_TEST_MAIN(TestProgram)
#include "tst_program.moc"
