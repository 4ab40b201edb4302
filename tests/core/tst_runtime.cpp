/*
 * Checks the lookups of the user name, the developer machine marker and the system version. The
 * user name tests first pass environment lists in, row by row, then change the real environment of
 * the process for the calls without an argument. The marker test moves the working directory,
 * because isDevMachine() looks for main.o relative to it. The system test takes its expected
 * version from the release file.
 */
#include "core/runtime.h"
#include "support/hermetichome.h"

#include "buildconfig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestRuntime : public QObject
{
    Q_OBJECT
private slots:
    void userName_data();
    void userName();
    void photoSourceName_data();
    void photoSourceName();
    void userNameOfThisProcess();
    void devMachine_data();
    void devMachine();
    void systemInformation();
};

void TestRuntime::userName_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("expected");

    // The list is walked in order and the first USERNAME or USER wins, so this row gives jdoe and
    // the next, with the two swapped, gives jdoe2.
    QTest::newRow("USERNAME first") << QStringList {"HOME=/home/x", "USERNAME=jdoe", "USER=jdoe2"} << "jdoe";
    QTest::newRow("USER first") << QStringList {"USER=jdoe2", "USERNAME=jdoe"} << "jdoe2";
    QTest::newRow("SUDO_USER is not USER") << QStringList {"SUDO_USER=root", "USER=jdoe"} << "jdoe";
    QTest::newRow("neither") << QStringList {"HOME=/home/x", "LOGNAME=jdoe"} << "";
    QTest::newRow("empty environment") << QStringList() << "";
    QTest::newRow("empty USER ends the walk") << QStringList {"USER=", "USERNAME=jdoe"} << "";
    // Only the first = parts the name from the value; the one inside the value stays, as do the
    // quotes.
    QTest::newRow("value kept whole") << QStringList {"USER=John O'Neil=\"x\""} << "John O'Neil=\"x\"";
    QTest::newRow("name is case-sensitive") << QStringList {"user=lower", "USER=upper"} << "upper";
}

void TestRuntime::userName()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, expected);
    QCOMPARE(UserInformation::getUserName(environment), expected);
}

void TestRuntime::photoSourceName_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("expected");

    QTest::newRow("USER") << QStringList {"HOME=/home/jdoe", "USER=jdoe"} << "jdoe's Mac";
    QTest::newRow("USERNAME first") << QStringList {"USERNAME=ada", "USER=jdoe"} << "ada's Mac";
    // LOGNAME is not consulted, so the fixed name takes the place of the user's.
    QTest::newRow("no user name") << QStringList {"LOGNAME=jdoe"} << "Korva Desktop's Mac";
    QTest::newRow("empty user name") << QStringList {"USER="} << "Korva Desktop's Mac";
}

void TestRuntime::photoSourceName()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, expected);
    QCOMPARE(UserInformation::photoSourceName(environment), expected);
}

void TestRuntime::userNameOfThisProcess()
{
    // USERNAME is removed first, as it could stand before USER in the environment and win. Both
    // variables stay unset for the slots that follow.
    qunsetenv("USERNAME");
    qputenv("USER", "panorell tester");
    QCOMPARE(UserInformation::getUserName(), QString("panorell tester"));
    QCOMPARE(UserInformation::photoSourceName(), QString("panorell tester's Mac"));
    qunsetenv("USER");
    QCOMPARE(UserInformation::getUserName(), QString());
    QCOMPARE(UserInformation::photoSourceName(), QString("Korva Desktop's Mac"));
}

void TestRuntime::devMachine_data()
{
    QTest::addColumn<QString>("markerFolder");
    QTest::addColumn<bool>("expected");

    // Seen from tree/a/b/c, three levels up is tree itself. The other rows put main.o in tree/a,
    // in the folder above tree and in the working directory, where it must not count.
    QTest::newRow("three levels up") << "" << true;
    QTest::newRow("two levels up") << "a" << false;
    QTest::newRow("four levels up") << ".." << false;
    QTest::newRow("in the working directory") << "a/b/c" << false;
}

void TestRuntime::devMachine()
{
    QFETCH(QString, markerFolder);
    QFETCH(bool, expected);

    QTemporaryDir root;
    QDir(root.path()).mkpath("tree/a/b/c");
    const QString tree = root.filePath("tree");
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(tree + "/a/b/c"));

    QVERIFY(!Runtime::isDevMachine());
    // The row's folder is resolved here, so for ".." the path tree/../main.o becomes main.o beside
    // tree.
    QFile marker(QDir::cleanPath(tree + "/" + markerFolder + "/main.o"));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    // Asked again, not remembered from the first call.
    const bool found = Runtime::isDevMachine();
    marker.remove();
    const bool afterRemoval = Runtime::isDevMachine();
    // The working directory is put back before the two results are compared, since a failing
    // QCOMPARE returns at once.
    QDir::setCurrent(previous);

    QCOMPARE(found, expected);
    QVERIFY(!afterRemoval);
}

void TestRuntime::systemInformation()
{
    QCOMPARE(Runtime::getOS(), QString("Linux"));
    QVERIFY(!Runtime::isMacOS());
    QVERIFY(!Runtime::isWindowsOS());

    // The version the release file names, read here independently of Qt.
    QString releaseVersion;
    // The second path is read only when the first cannot be opened; the break keeps the two from
    // being mixed.
    for (const char *path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile release(path);
        if (!release.open(QIODevice::ReadOnly))
            continue;
        // VERSION_ID= has 11 characters, so mid(11) leaves the value: VERSION_ID="22.04" gives
        // 22.04 once the quotes are removed.
        for (const QByteArray &line : release.readAll().split('\n')) {
            if (line.startsWith("VERSION_ID="))
                releaseVersion = QString::fromUtf8(line.mid(11)).remove('"').remove('\'');
        }
        break;
    }
    // A release file may leave VERSION_ID out, as rolling distributions do. The checks above have
    // already run by then.
    if (releaseVersion.isEmpty())
        QSKIP("this system's release file names no version");
    QCOMPARE(Runtime::getOSVersion(), releaseVersion);
    // Each of the three parts ends in a line break, the last one too.
    QCOMPARE(Runtime::getSystemInformation(), QString(BuildConfig::kVersion) + "\nLinux\n" + releaseVersion + "\n");
}

PANORELL_TEST_MAIN(TestRuntime)
#include "tst_runtime.moc"
