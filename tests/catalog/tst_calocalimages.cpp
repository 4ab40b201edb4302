/*
 * Exercises the worker thread that turns a playlist folder into newFile_Signal announcements, and
 * the singleton facade in front of it. The tests write files below the playlist folder, queue that
 * folder with addFolder and read the category and thumbnail path of the resulting signals through
 * a QSignalSpy. Requests may be queued before or after the worker starts, and both orders are
 * used. After the expected number of signals has arrived, most tests wait a little longer, so that
 * a surplus signal fails the count.
 */
#include "components/catalog/calocalimages.h"
#include "support/hermetichome.h"
#include "support/photofiles.h"
#include "support/waiting.h"

#include "components/catalog/imagerecord.h"
#include "core/filelocations.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <random>

using PhotoFiles::setModified;
using PhotoFiles::writeBytes;
using PhotoFiles::writeJpeg;
using TestSupport::waitForCount;
using TestSupport::waitUntil;

class TestCALocalImages : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CALocalImagesWorkerThread> worker;

    static QString playlist(const QString &name) { return FileLocations::playlistFolder + "/" + name; }

    // Asks ImageRecord for the path, so the expected values follow its naming scheme and nothing
    // about that scheme is written down here.
    static QString thumbnailOf(const QString &photo)
    {
        ImageRecord record;
        record.setInfo(photo);
        return record.getThumbnailFilepath();
    }

    // Argument 1 of the signal is the thumbnail path, or "empty-flag" for a folder with nothing to
    // show; argument 0 is the category.
    static QStringList urls(const QSignalSpy &spy)
    {
        QStringList result;
        for (const QList<QVariant> &args : spy)
            result << args.at(1).toString();
        return result;
    }

private slots:
    void initTestCase()
    {
        FileLocations locations;
        FileLocations::createStructure();
    }

    // Each test function and each data row gets its own worker, not yet started, so a test can
    // queue requests first. Queued folders cannot carry over into the next test.
    void init() { worker = std::make_unique<CALocalImagesWorkerThread>(); }
    void cleanup() { worker.reset(); }

    void reportsNewestFirstWithThumbnails()
    {
        const QString folder = playlist("Order");
        const QDateTime day(QDate(2024, 5, 1), QTime(10, 0));
        // Listed out of order on purpose. The times run from 09:00 for notes.txt through 10:00,
        // 10:30 for the three equal ones, 11:00 and 12:00 to 12:30 for the hidden file, which
        // would come first if it were reported.
        const QList<QPair<QString, QDateTime>> files = {
            {"ten.jpg", day},
            {"twelve.jpg", day.addSecs(7200)},
            {"eleven.jpg", day.addSecs(3600)},
            // Equal times: by name, case-sensitively, so capitals first.
            {"b.jpg", day.addSecs(1800)},
            {"B.jpg", day.addSecs(1800)},
            {"a.jpg", day.addSecs(1800)},
            {"notes.txt", day.addSecs(-3600)},
            {".hidden.jpg", day.addSecs(9000)},
        };
        for (const auto &file : files) {
            if (file.first.endsWith(".txt"))
                QVERIFY(writeBytes(folder + "/" + file.first, "a text file"));
            else
                QVERIFY(writeJpeg(folder + "/" + file.first));
            // Has to follow the write, because writing a file sets its modification time to the
            // present.
            QVERIFY(setModified(folder + "/" + file.first, file.second));
        }
        QDir().mkpath(folder + "/sub-folder");

        QSignalSpy spy(worker.get(), &CALocalImagesWorkerThread::newFile_Signal);
        worker->start();
        worker->addFolder(folder);
        // Seven of the nine files: the hidden one is left out, and so is the sub-folder made
        // above.
        const QStringList order = {"twelve.jpg", "eleven.jpg", "B.jpg", "a.jpg", "b.jpg", "ten.jpg", "notes.txt"};
        QVERIFY(waitForCount(spy, order.size()));
        // Reaching the count shows that nothing is missing; the pause gives an eighth signal time
        // to arrive before the exact comparison.
        QTest::qWait(50);
        QCOMPARE(spy.count(), order.size());

        QStringList expected;
        for (const QString &name : order)
            expected << thumbnailOf(folder + "/" + name);
        QCOMPARE(urls(spy), expected);
        for (const QList<QVariant> &args : spy)
            QCOMPARE(args.at(0).toString(), QString("Order"));
        // Stops one short of the end, since the last entry is notes.txt, which is checked
        // separately below.
        for (int i = 0; i < order.size() - 1; ++i)
            QVERIFY2(QFileInfo::exists(expected[i]), qPrintable(expected[i]));
        // A text file is reported with the thumbnail it would have, and none is written.
        QVERIFY(!QFileInfo::exists(expected.last()));
    }

    void folderWithoutVisibleFilesGivesOneEmptyFlag_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("only a sub-folder") << "OnlySub";
        QTest::newRow("only a hidden file") << "OnlyHidden";
        QTest::newRow("empty") << "Empty";
        QTest::newRow("missing") << "Missing";
        QTest::newRow("unreadable") << "Unreadable";
    }

    // The row's name serves as both the folder name and the expected category. No branch creates
    // anything for "Missing", so the worker is given a path that does not exist.
    void folderWithoutVisibleFilesGivesOneEmptyFlag()
    {
        QFETCH(QString, name);
        const QString folder = playlist(name);
        if (name == "OnlySub")
            QDir().mkpath(folder + "/inner");
        if (name == "OnlyHidden")
            QVERIFY(writeBytes(folder + "/.DS_Store", "x"));
        if (name == "Empty")
            QDir().mkpath(folder);
        if (name == "Unreadable") {
            QDir().mkpath(folder);
            QFile::setPermissions(folder, QFileDevice::Permissions());
            // Clearing the permission bits does not keep a privileged user from reading the
            // folder. In that case a hidden file goes in, so the row still tests a folder with no
            // visible files.
            if (QDir(folder).isReadable())
                QVERIFY(writeBytes(folder + "/.hidden"));
        }

        QSignalSpy spy(worker.get(), &CALocalImagesWorkerThread::newFile_Signal);
        worker->start();
        worker->addFolder(folder);
        QVERIFY(waitForCount(spy, 1));
        QTest::qWait(50);
        // Comes before the comparisons because a failing QCOMPARE returns at once and would leave
        // a folder that later cleanup cannot enter. For the missing folder the call merely fails,
        // and its result is ignored.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), name);
        QCOMPARE(spy.at(0).at(1).toString(), QString("empty-flag"));
    }

    void sameFolderTwiceIsScannedTwice()
    {
        const QString folder = playlist("Twice");
        QVERIFY(writeJpeg(folder + "/one.jpg"));
        QVERIFY(writeJpeg(folder + "/two.jpg"));
        QSignalSpy spy(worker.get(), &CALocalImagesWorkerThread::newFile_Signal);
        // Both requests are queued before the thread starts, so the second is certain to find the
        // first still waiting. Two photos scanned twice make four signals; dropping the repeated
        // path would give two.
        worker->addFolder(folder);
        worker->addFolder(folder);
        worker->start();
        QVERIFY(waitForCount(spy, 4));
        QTest::qWait(50);
        QCOMPARE(spy.count(), 4);
    }

    // Each round asks for a busy folder and then, at a random moment (during its scan, as it ends, or
    // while the worker sleeps), for an empty one. A wake-up lost between the worker's test for work
    // and its sleep would leave the round's second request unanswered.
    void noRequestIsLostUnderLoad()
    {
        QVERIFY(writeJpeg(playlist("load-busy") + "/photo.jpg"));
        QSignalSpy spy(worker.get(), &CALocalImagesWorkerThread::newFile_Signal);
        worker->start();
        // A fixed seed repeats the same series of delays on each run, although thread scheduling
        // still varies.
        std::mt19937 random(11);
        for (int round = 0; round < 150; ++round) {
            const QString name = QString("load-%1").arg(round);
            QDir().mkpath(playlist(name));
            worker->addFolder(playlist("load-busy"));
            // Between 0 and 13999 microseconds, so that the second request lands at different
            // points of the busy folder's scan.
            QThread::usleep(random() % 14000);
            worker->addFolder(playlist(name));
            // The empty folder was asked for last, so its signal must be the latest one. Waiting
            // for it here also means the next round begins with this round's requests answered.
            QVERIFY2(waitUntil([&] { return !spy.isEmpty() && spy.last().at(0).toString() == name; }, 5000),
                qPrintable(name));
        }
        // Each round yields one signal for the single busy photo and one empty flag: 150 rounds
        // times 2 is 300.
        QCOMPARE(spy.count(), 300);
    }

    // The facade: nothing before start, one worker however often start is called, and every
    // result delivered on the GUI thread.
    void facadeRelaysOnTheGuiThread()
    {
        // This test goes through the shared instance and its own worker; the one made by init() is
        // never started here.
        CALocalImages *images = CALocalImages::getInstance();
        QCOMPARE(CALocalImages::getInstance(), images);
        QVERIFY(writeJpeg(playlist("Early") + "/early.jpg"));
        QVERIFY(writeJpeg(playlist("Late") + "/late.jpg"));

        QList<QThread *> threads;
        QStringList categories;
        connect(images, &CALocalImages::newFile_Signal, this, [&](QString category, QString) {
            threads << QThread::currentThread();
            categories << category;
        });
        // Asked for before start, so it must be dropped rather than kept for later. Had it been
        // queued, "Early" would appear ahead of "Late" in the list compared below.
        images->fetchImages(playlist("Early"));
        images->start();
        images->start();
        images->fetchImages(playlist("Late"));
        QVERIFY(waitUntil([&] { return !categories.isEmpty(); }, 5000));
        QTest::qWait(100);
        QCOMPARE(categories, QStringList {"Late"});
        // Exactly one entry is expected, so this also fails if the second start had led to a
        // second delivery.
        QCOMPARE(threads, QList<QThread *> {qApp->thread()});
    }
};

PANORELL_TEST_MAIN(TestCALocalImages)
#include "tst_calocalimages.moc"
