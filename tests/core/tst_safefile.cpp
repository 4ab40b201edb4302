#include "core/safefile.h"
#include "support/hermetichome.h"
#include "support/smalldisk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void plant(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

mode_t modeOf(const QString &path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Only the files a reader would see: no hidden file of a write is left behind.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

constexpr uid_t kNobody = 65534;

} // namespace

class TestSafeFile : public QObject
{
    Q_OBJECT

private slots:
    // What is written is what is there, with the mode asked for whatever the umask, and a link at the
    // name is replaced as a link: its target keeps its bytes.
    void writesWholeAndNeverThroughALink_data()
    {
        QTest::addColumn<QString>("planted"); // what stands at the name before the write
        QTest::addColumn<int>("mode");
        QTest::newRow("nothing, private") << "" << 0600;
        QTest::newRow("nothing, shared") << "" << 0644;
        QTest::newRow("an older file") << "file" << 0600;
        QTest::newRow("a link to a file of the user's") << "link" << 0600;
        QTest::newRow("a dangling link") << "dangling" << 0600;
        QTest::newRow("a file of another account") << "foreign" << 0600;
    }
    void writesWholeAndNeverThroughALink()
    {
        QFETCH(QString, planted);
        QFETCH(int, mode);
        if (planted == "foreign" && ::geteuid() != 0)
            QSKIP("only root can make a file another account owns");
        QTemporaryDir dir;
        const QString path = dir.filePath("picture.jpg");
        const QString precious = dir.filePath("precious.txt");
        plant(precious, "precious user data");
        if (planted == "file" || planted == "foreign")
            plant(path, "old content");
        if (planted == "foreign")
            QCOMPARE(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
        if (planted == "link")
            QVERIFY(QFile::link(precious, path));
        if (planted == "dangling")
            QVERIFY(QFile::link(dir.filePath("gone"), path));

        const mode_t oldMask = ::umask(077);
        const QByteArray bytes(100000, 'p');
        const SafeFile::Outcome outcome = SafeFile::write(path, bytes, mode_t(mode));
        ::umask(oldMask);

        QVERIFY2(outcome.ok, qPrintable(outcome.error));
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(contentOf(path), bytes);
        QCOMPARE(int(modeOf(path)), mode);
        struct stat info
        {
        };
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(info.st_uid, ::geteuid());
        QCOMPARE(contentOf(precious), QByteArray("precious user data"));
        QCOMPARE(namesIn(dir.path()), QStringList({"picture.jpg", "precious.txt"}));
    }

    // On a disk with no room for the new content the old content stays whole, no hidden file is left,
    // and the full disk is reported once in the run however often it happens.
    void fullDiskKeepsTheOldContent_data()
    {
        QTest::addColumn<int>("freePages");
        QTest::newRow("no page free") << 0;
        QTest::newRow("one page free") << 1;
        QTest::newRow("two pages free") << 2;
    }
    void fullDiskKeepsTheOldContent()
    {
        QFETCH(int, freePages);
        SMALL_DISK_OR_SKIP(disk);
        const QString path = disk.filePath("settings.conf");
        const QByteArray old(5000, 'o');
        QVERIFY(SafeFile::write(path, old));
        QVERIFY(disk.leaveFree(freePages));
        QSignalSpy full(DiskSpace::instance(), &DiskSpace::diskFull_Signal);
        const bool toldBefore = DiskSpace::wasFull();

        const SafeFile::Outcome outcome = SafeFile::write(path, QByteArray(3 * 4096 + 1, 'n'));

        QVERIFY(!outcome.ok);
        QVERIFY(outcome.diskFull);
        QCOMPARE(contentOf(path), old);
        QCOMPARE(namesIn(disk.path()), QStringList({".filler", "settings.conf"}));
        QVERIFY(DiskSpace::wasFull());
        QVERIFY(!SafeFile::write(path, QByteArray(3 * 4096 + 1, 'n')).ok);
        QCoreApplication::processEvents();
        // Told once per run: the first row of the table hears it, the later ones no more.
        QCOMPARE(full.count(), toldBefore ? 0 : 1);

        disk.makeRoom();
        QVERIFY(SafeFile::write(path, QByteArray(3 * 4096 + 1, 'n')).ok);
        QCOMPARE(contentOf(path), QByteArray(3 * 4096 + 1, 'n'));
    }

    // A private folder is this user's real folder at 0700: made so when missing, set so when wider,
    // refused when it is a link or another account's.
    void privateFolder_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<bool>("taken");
        QTest::newRow("missing, with its parents") << "" << true;
        QTest::newRow("a folder open to all") << "wide" << true;
        QTest::newRow("a link to a folder") << "link" << false;
        QTest::newRow("a file") << "file" << false;
        QTest::newRow("another account's folder") << "foreign" << false;
    }
    void privateFolder()
    {
        QFETCH(QString, planted);
        QFETCH(bool, taken);
        if (planted == "foreign" && ::geteuid() != 0)
            QSKIP("only root can make a folder another account owns");
        QTemporaryDir dir;
        const QString path = dir.filePath(planted.isEmpty() ? "a/b/wallpapers" : "wallpapers");
        const QString elsewhere = dir.filePath("elsewhere");
        QVERIFY(QDir().mkdir(elsewhere));
        const mode_t elsewhereMode = modeOf(elsewhere);
        if (planted == "wide" || planted == "foreign") {
            QVERIFY(QDir().mkdir(path));
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0777) == 0);
        }
        if (planted == "foreign")
            QCOMPARE(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
        if (planted == "link")
            QVERIFY(QFile::link(elsewhere, path));
        if (planted == "file")
            plant(path, "x");

        QCOMPARE(SafeFile::ensurePrivateFolder(path), taken);
        if (taken)
            QCOMPARE(int(modeOf(path)), 0700);
        QCOMPARE(modeOf(elsewhere), elsewhereMode);
        if (planted == "foreign")
            QCOMPARE(int(modeOf(path)), 0777);
    }
};

PANORELL_TEST_MAIN_WITH(QCoreApplication, TestSafeFile, [](QCoreApplication &) { return true; })

#include "tst_safefile.moc"
