/*
 * Checks how the program registers itself to start at login through a desktop entry in the
 * autostart folder. The quoting of the Exec value is tested alone, then LoginItemX::init() is run
 * against the config folder of HermeticHome. The remaining tests pass XdgAutostart::ensureEntry()
 * a temporary folder, where an entry is already present or the folder cannot be made.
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
// An unreadable file gives an empty array, so a missing entry shows up as a failed comparison.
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
    void presentEntryIsLeftAlone();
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
    // Quoting turns the inner quote into \" and the string escape then doubles that backslash,
    // which gives \\" in the file.
    QTest::newRow("double quote") << R"(/opt/a"b/panorell)"
                                  << R"("/opt/a\\"b/panorell")";
    // One backslash becomes two by quoting and four by the string escape.
    QTest::newRow("backslash") << R"(/opt/a\b/panorell)"
                               << R"("/opt/a\\\\b/panorell")";
    QTest::newRow("dollar and backtick") << "/opt/$HOME`id`/p"
                                         << R"("/opt/\\$HOME\\`id\\`/p")";
    // A single % would begin a field code in an Exec line, so it is doubled.
    QTest::newRow("percent") << "/opt/100%/p %f"
                             << R"("/opt/100%%/p %%f")";
    QTest::newRow("single quote and shell") << "/opt/it's;a|b&c>d/p"
                                            << R"("/opt/it's;a|b&c>d/p")";
    // The expected text is a raw string: a backslash and the letter n, not a line break, which
    // would end the Exec line early.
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
    // The checks below mean something only if no earlier slot has written the entry.
    QVERIFY(!QFile::exists(entryPath));

    LoginItemX::init();
    const QByteArray written = readAll(entryPath);
    const QList<QByteArray> lines = written.split('\n');
    QCOMPARE(lines.first(), QByteArray("[Desktop Entry]"));
    QVERIFY(lines.contains("Type=Application"));
    QVERIFY(lines.contains("Name=Panorell Wallpaper & Screensaver"));
    QVERIFY(lines.contains("Exec=\"" + QFile::encodeName(QCoreApplication::applicationFilePath()) + "\""));

    // A second start changes nothing.
    const QDateTime modified = QFileInfo(entryPath).lastModified();
    // Writing the same bytes again would pass the comparison of contents, so the modification time
    // is compared as well.
    LoginItemX::init();
    QCOMPARE(readAll(entryPath), written);
    QCOMPARE(QFileInfo(entryPath).lastModified(), modified);
    // Hidden files are listed too, so a temporary file left beside the entry would be noticed.
    QCOMPARE(QDir(QFileInfo(entryPath).absolutePath()).entryList(QDir::Files | QDir::Hidden),
        QStringList {"PanorellWallpaperScreensaver.desktop"});
}

void TestLoginItem::presentEntryIsLeftAlone()
{
    // The user turned the entry off; the program must not turn it back on.
    QTemporaryDir config;
    const QString folder = config.filePath("autostart");
    QVERIFY(QDir().mkpath(folder));
    // Both the old path and Hidden=true differ from what a fresh entry would hold, so a rewrite
    // could not go unnoticed.
    const QByteArray edited = "[Desktop Entry]\nType=Application\nExec=/old/place/panorell\nHidden=true\n";
    QFile file(folder + "/" + XdgAutostart::entryFileName());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(edited);
    // Closing flushes the buffer; before that the entry could still look empty to ensureEntry().
    file.close();

    QCOMPARE(XdgAutostart::ensureEntry(folder, "/new/place/panorell"), XdgAutostart::AlreadyPresent);
    QCOMPARE(readAll(file.fileName()), edited);
}

void TestLoginItem::unwritableFolder()
{
    // A file where the folder should be: no folder can be made there, not even by root.
    QTemporaryDir config;
    const QString folder = config.filePath("autostart");
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // This has to come before the call. It also makes the test fail if the warning is not printed.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^LoginItemX: cannot create the autostart folder"));
    QCOMPARE(XdgAutostart::ensureEntry(folder, "/usr/bin/panorell"), XdgAutostart::Failed);
    QCOMPARE(QDir(config.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList {"autostart"});
}

PANORELL_TEST_MAIN(TestLoginItem)
#include "tst_loginitem.moc"
