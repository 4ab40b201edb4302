/*
 * Checks how the program registers itself to start at login: how its path becomes an Exec value,
 * when a desktop entry is written and when a present one is left alone. XdgAutostart::execValue
 * turns the path into the quoted value, ensureEntry decides between writing and keeping, and
 * LoginItemX::init is judged by the entry it leaves for the running program. Only the init test
 * uses the shared hermetic home. The other tests that touch the disk work in temporary folders, so
 * they cannot disturb its check that no entry exists yet.
 */
#include "core/loginitem.h"
#include "core/xdgautostart.h"
#include "support/hermetichome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Gives empty bytes when the file cannot be opened, so a missing file fails the comparison with
// the expected content.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestLoginItem : public QObject
{
    Q_OBJECT
private slots:
    void execQuoting_data();
    void execQuoting();
    void initRegistersThisProgramOnce();
    void presentEntryFollowsTheProgram_data();
    void presentEntryFollowsTheProgram();
    void unwritableFolder();
};

void TestLoginItem::execQuoting_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");

    // As the lines stand in the file: quoted, then escaped as a string value.
    QTest::newRow("plain") << "/usr/bin/panorell"
                           << R"("/usr/bin/panorell")";
    QTest::newRow("blanks") << "/opt/My Apps/panorell"
                            << R"("/opt/My Apps/panorell")";
    QTest::newRow("double quote") << R"(/opt/a"b/panorell)"
                                  << R"("/opt/a\\"b/panorell")";
    QTest::newRow("backslash") << R"(/opt/a\b/panorell)"
                               << R"("/opt/a\\\\b/panorell")";
    QTest::newRow("dollar and backtick") << "/opt/$HOME`id`/p"
                                         << R"("/opt/\\$HOME\\`id\\`/p")";
    // A lone % would begin a field code in an Exec line, so %f has to come out as %%f to stay part
    // of the path.
    QTest::newRow("percent") << "/opt/100%/p %f"
                             << R"("/opt/100%%/p %%f")";
    QTest::newRow("single quote and shell") << "/opt/it's;a|b&c>d/p"
                                            << R"("/opt/it's;a|b&c>d/p")";
    // The input holds a real line break, while the raw string expects the two characters \n; a
    // real break would end the Exec line.
    QTest::newRow("newline") << "/opt/a\nb/p"
                             << R"("/opt/a\nb/p")";
}

void TestLoginItem::execQuoting()
{
    QFETCH(QString, program);
    QFETCH(QString, exec);
    QCOMPARE(XdgAutostart::execValue(program), exec);
}

void TestLoginItem::initRegistersThisProgramOnce()
{
    const QString entryPath
        = HermeticHome::instance()->configPath() + "/autostart/PanorellWallpaperScreensaver.desktop";
    // The home must start without an entry, or the checks below could read one that init() did not
    // write.
    QVERIFY(!QFile::exists(entryPath));

    LoginItemX::init();
    const QByteArray written = readAll(entryPath);
    const QList<QByteArray> lines = written.split('\n');
    QCOMPARE(lines.first(), QByteArray("[Desktop Entry]"));
    QVERIFY(lines.contains("Type=Application"));
    QVERIFY(lines.contains("Name=Panorell Wallpaper & Screensaver"));
    // Plain quotes are enough here only while the test program's own path has no character that
    // execValue escapes.
    QVERIFY(lines.contains("Exec=\"" + QFile::encodeName(QCoreApplication::applicationFilePath()) + "\""));

    // A second start changes nothing.
    const QDateTime modified = QFileInfo(entryPath).lastModified();
    LoginItemX::init();
    QCOMPARE(readAll(entryPath), written);
    // Equal bytes could also come from a rewrite, so the time of the last change is compared as
    // well.
    QCOMPARE(QFileInfo(entryPath).lastModified(), modified);
    QCOMPARE(QDir(QFileInfo(entryPath).absolutePath()).entryList(QDir::Files | QDir::Hidden),
        QStringList {"PanorellWallpaperScreensaver.desktop"});
}

void TestLoginItem::presentEntryFollowsTheProgram_data()
{
    QTest::addColumn<QByteArray>("present"); // PROGRAM stands for the program's Exec value
    QTest::addColumn<bool>("asLink");
    QTest::addColumn<bool>("rewritten");
    const QByteArray head = "[Desktop Entry]\nType=Application\n";
    // The user turned the entry off; the program must not turn it back on, wherever it lives now.
    QTest::newRow("disabled, program gone") << head + "Exec=/old/place/panorell\nHidden=true\n" << false << false;
    QTest::newRow("disabled through GNOME's switch, program gone")
        << head + "Exec=/old/place/panorell\nX-GNOME-Autostart-enabled=false\n"
        << false << false;
    // A rewrite would lose the Comment line, so this row shows that a working entry keeps the
    // user's own edits.
    QTest::newRow("this program") << head + "Exec=PROGRAM\nComment=mine\n" << false << false;
    // The entry starts something that exists, so it is kept although it does not start this
    // program.
    QTest::newRow("another program that exists") << head + "Exec=\"/bin/sh\" -c true\n" << false << false;
    // The program moved (a reinstall, a new build folder): the entry would start nothing, for good.
    QTest::newRow("enabled, program gone") << head + "Exec=\"/old/place/panorell\"\n" << false << true;
    // Without quotes the program ends at the first blank; --flag must not be taken as part of the
    // path.
    QTest::newRow("enabled, unquoted program gone") << head + "Exec=/old/place/panorell --flag\n" << false << true;
    // Hidden counts only in the [Desktop Entry] group, so this entry is still enabled and is
    // rewritten.
    QTest::newRow("hidden only in another group")
        << head + "Exec=/old/place/panorell\n[Desktop Action x]\nHidden=true\n"
        << false << true;
    QTest::newRow("a link to an entry, program gone") << head + "Exec=/old/place/panorell\n" << true << true;
}

void TestLoginItem::presentEntryFollowsTheProgram()
{
    QFETCH(QByteArray, present);
    QFETCH(bool, asLink);
    QFETCH(bool, rewritten);
    QTemporaryDir config;
    const QString folder = config.filePath("autostart");
    QVERIFY(QDir().mkpath(folder));
    // The blank in the folder name makes the Exec value depend on its quotes.
    const QString program = config.filePath("new place/panorell");
    QVERIFY(QDir().mkpath(QFileInfo(program).absolutePath()));
    QFile binary(program);
    QVERIFY(binary.open(QIODevice::WriteOnly) && binary.write("#!/bin/sh\n") > 0);
    binary.close();
    QVERIFY(binary.setPermissions(binary.permissions() | QFile::ExeOwner));
    // The path is known only now, and the comparisons below use the bytes with it filled in.
    present.replace("PROGRAM", XdgAutostart::execValue(program).toUtf8());
    const QString entryPath = folder + "/" + XdgAutostart::entryFileName();
    const QString written = asLink ? config.filePath("elsewhere.desktop") : entryPath;
    QFile file(written);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(present) == present.size());
    file.close();
    if (asLink)
        QVERIFY(QFile::link(written, entryPath));

    QCOMPARE(
        XdgAutostart::ensureEntry(folder, program), rewritten ? XdgAutostart::Written : XdgAutostart::AlreadyPresent);

    QCOMPARE(readAll(entryPath), rewritten ? XdgAutostart::entry(program) : present);
    // A round trip: the text after Exec= up to the end of its line, read by execProgram, must give
    // back the path that entry() was given.
    QCOMPARE(XdgAutostart::execProgram(
                 QString::fromUtf8(XdgAutostart::entry(program)).section("Exec=", 1).section('\n', 0, 0)),
        program);
    // A link is replaced as a link, and what it pointed at is untouched.
    QCOMPARE(QFileInfo(entryPath).isSymLink(), asLink && !rewritten);
    // For a rewritten link this is still the old content, since only the link at entryPath gave
    // way to a new file.
    QCOMPARE(readAll(written), asLink || !rewritten ? present : XdgAutostart::entry(program));
    // A second start changes nothing more.
    QCOMPARE(XdgAutostart::ensureEntry(folder, program), XdgAutostart::AlreadyPresent);
}

void TestLoginItem::unwritableFolder()
{
    // A file where the folder should be: no folder can be made there, not even by root.
    QTemporaryDir config;
    const QString folder = config.filePath("autostart");
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // This has to stand before the call, and the test also fails if the warning never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^LoginItemX: cannot create the autostart folder"));
    QCOMPARE(XdgAutostart::ensureEntry(folder, "/usr/bin/panorell"), XdgAutostart::Failed);
    // The blocking file is still there and nothing was left beside it.
    QCOMPARE(QDir(config.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList {"autostart"});
}

PANORELL_TEST_MAIN(TestLoginItem)
#include "tst_loginitem.moc"
