/*
 * Checks the log against its file on disk: how lines are written, when the file is emptied, and
 * what survives a failed open or a full disk. Messages pass through outputMessage() into the one
 * Logger of the process and may stay in memory until update() or getText() flushes them, so tests
 * call update() before they read the file. A test that needs an empty file calls open(), and those
 * that swap the folder or the message handler put it back.
 */
#include "app/logger.h"
#include "app/startup.h"
#include "core/filelocations.h"
#include "support/hermetichome.h"
#include "support/ownprocess.h"
#include "support/smalldisk.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

namespace {

QByteArray logBytes()
{
    QFile file(FileLocations::panorellFolder + "/log.txt");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The log is emptied once it has grown past this many bytes.
constexpr qint64 kLogLimit = 2097152;

void padLogTo(qint64 size)
{
    // ReadWrite keeps the content, so resize() alone decides the length. The logger's own handle
    // and write position stay as they were.
    QFile file(FileLocations::panorellFolder + "/log.txt");
    QVERIFY(file.open(QIODevice::ReadWrite));
    file.resize(size);
}

// Runs `work` on a thread of its own and tells whether it ended in time, so a deadlock fails the test
// instead of hanging it.
bool finishesInTime(const std::function<void()> &work, int timeoutMs = 10000)
{
    QThread *thread = QThread::create(work);
    thread->start();
    const bool finished = thread->wait(timeoutMs);
    // A thread still running must not be deleted, as QThread aborts the program then; after a
    // timeout the object is left alone.
    if (finished)
        delete thread;
    return finished;
}

} // namespace

class TestLogger : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void messagesBeforeOpenAreDropped();
    void heldMessagesLeadTheFile();
    void lineFormats_data();
    void lineFormats();
    void sizeLimit();
    void tail_data();
    void tail();
    void failedReopenLosesMessagesAndRecovers();
    void threadsNeverTearOrLoseLines();
    void writesAgainOnceTheDiskHasRoom_data();
    void writesAgainOnceTheDiskHasRoom();
};

void TestLogger::initTestCase()
{
    FileLocations locations;
    FileLocations::createStructure();
}

void TestLogger::messagesBeforeOpenAreDropped()
{
    // The log drops messages only until its first open in the process.
    PANORELL_RUN_IN_OWN_PROCESS();
    Logger::getInstance()->outputMessage(QtWarningMsg, QMessageLogContext(), "too early");
    QVERIFY(!QFile::exists(FileLocations::panorellFolder + "/log.txt"));
    QCOMPARE(Logger::getInstance()->getText(100), QString());
}

void TestLogger::heldMessagesLeadTheFile()
{
    // Stands for the log of an earlier run: hold() must leave it alone, and open() then replaces
    // it, with the held lines first.
    QFile old(FileLocations::panorellFolder + "/log.txt");
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("previous run\n");
    old.close();

    Logger *logger = Logger::getInstance();
    logger->hold();
    logger->outputMessage(QtDebugMsg, QMessageLogContext(), "held line");
    QCOMPARE(logBytes(), QByteArray("previous run\n"));
    logger->open();
    logger->outputMessage(QtDebugMsg, QMessageLogContext(), "after open");
    logger->update();
    QCOMPARE(logBytes(), QByteArray("held line\nafter open\n"));
}

void TestLogger::lineFormats_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("debug") << int(QtDebugMsg) << "CABrowser::photoClicked_Slot(), uuid: \"x\""
                           << QByteArray("CABrowser::photoClicked_Slot(), uuid: \"x\"\n");
    QTest::newRow("warning") << int(QtWarningMsg) << "disk full" << QByteArray("-- WARNING: disk full\n");
    QTest::newRow("empty warning") << int(QtWarningMsg) << "" << QByteArray("-- WARNING: \n");
    QTest::newRow("critical") << int(QtCriticalMsg) << "c" << QByteArray("-- CRITICAL: c\n");
    // Given straight to outputMessage(), which is why the test goes on: it is Qt's own logging
    // that aborts after a fatal message.
    QTest::newRow("fatal") << int(QtFatalMsg) << "f" << QByteArray("-- FATAL: f\n");
    QTest::newRow("info writes nothing") << int(QtInfoMsg) << "i" << QByteArray();
    QTest::newRow("line breaks kept") << int(QtDebugMsg) << "a\nb" << QByteArray("a\nb\n");
}

void TestLogger::lineFormats()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(QByteArray, line);

    Logger *logger = Logger::getInstance();
    logger->open();
    logger->outputMessage(QtMsgType(type), QMessageLogContext(), text);
    logger->update();
    QCOMPARE(logBytes(), line);
}

void TestLogger::sizeLimit()
{
    Logger *logger = Logger::getInstance();
    logger->open();
    // The file is emptied only when longer than the limit. At exactly 2097152 bytes the 13 bytes
    // of the message and its line break overwrite the start, where the logger's position still is
    // after open(), and the size does not change.
    padLogTo(kLogLimit);
    logger->outputMessage(QtDebugMsg, QMessageLogContext(), "at the limit");
    logger->update();
    QCOMPARE(QFileInfo(FileLocations::panorellFolder + "/log.txt").size(), kLogLimit);
    QVERIFY(logBytes().startsWith("at the limit\n"));

    // At 2097153 bytes the file is emptied first, and the message that set it off is kept as its
    // only line.
    padLogTo(kLogLimit + 1);
    logger->outputMessage(QtWarningMsg, QMessageLogContext(), "past the limit");
    logger->update();
    QCOMPARE(logBytes(), QByteArray("-- WARNING: past the limit\n"));
}

void TestLogger::tail_data()
{
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing") << 0 << "";
    // The file holds 4 + 4 + 6 = 14 bytes, and the last 4 of them are the end of "three" with its
    // line break: the tail is cut by bytes, not at line starts.
    QTest::newRow("last bytes") << 4 << "ree\n";
    QTest::newRow("more than the file") << 1000 << "one\ntwo\nthree\n";
}

void TestLogger::tail()
{
    QFETCH(int, max);
    QFETCH(QString, expected);
    Logger *logger = Logger::getInstance();
    logger->open();
    for (const char *line : {"one", "two", "three"})
        logger->outputMessage(QtDebugMsg, QMessageLogContext(), line);
    // No update(): getText flushes first, so the lines just written are included.
    QCOMPARE(logger->getText(max), expected);
}

void TestLogger::failedReopenLosesMessagesAndRecovers()
{
    Logger *logger = Logger::getInstance();
    logger->open();
    // Routes qWarning() and qDebug() into the log, along with messages Qt itself may raise while
    // the logger is opening its file, which would come back into the logger on the same thread.
    const QtMessageHandler previous = qInstallMessageHandler(messageHandler);
    const QString path = FileLocations::panorellFolder + "/log.txt";
    padLogTo(kLogLimit + 1);
    // On Unix the logger's open handle follows the renamed file, still over the limit, and a
    // folder now takes the log's name, so the re-open cannot succeed.
    QVERIFY(QFile::rename(path, path + ".moved"));
    QVERIFY(QDir().mkpath(path)); // the re-open at the limit now fails
    // Captured by value, since after a timeout the thread can outlive this function.
    const bool finished = finishesInTime([logger, path] {
        qWarning() << "lost while the log cannot be opened";
        logger->update();
        QDir().rmdir(path);
        qDebug() << "recovered";
        logger->update();
    });
    qInstallMessageHandler(previous);
    QVERIFY2(finished, "the log deadlocked while its file could not be re-opened");
    QCOMPARE(logBytes(), QByteArray("recovered\n"));
    QFile::remove(path + ".moved");
}

void TestLogger::threadsNeverTearOrLoseLines()
{
    Logger *logger = Logger::getInstance();
    logger->open();
    // 8 x 2000 lines of at most 60 bytes come to under 960000 bytes, below the limit, so the file
    // is not emptied midway and the lines can be counted.
    constexpr int kThreads = 8;
    constexpr int kLines = 2000;
    QList<QThread *> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads << QThread::create([t, logger] {
            for (int i = 0; i < kLines; ++i)
                logger->outputMessage(QtDebugMsg, QMessageLogContext(),
                    QStringLiteral("thread %1 line %2 ").arg(t).arg(i) + QString(40, 'x'));
        });
    }
    // Starting and joining both happen inside the timed thread, so one deadlocked writer is enough
    // to make it time out.
    const bool finished = finishesInTime([&threads] {
        for (QThread *thread : threads)
            thread->start();
        for (QThread *thread : threads)
            thread->wait();
    });
    QVERIFY2(finished, "logging from several threads deadlocked");
    qDeleteAll(threads);
    logger->update();

    const QList<QByteArray> lines = logBytes().split('\n');
    // The file ends in a line break, so the split gives one empty element more: 16001 in all. The
    // order of the lines is left open; their number and shape are checked.
    QCOMPARE(lines.size(), kThreads * kLines + 1);
    const QRegularExpression shape("^thread \\d line \\d+ x{40}$");
    for (const QByteArray &line : lines.mid(0, lines.size() - 1))
        QVERIFY2(shape.match(QString::fromLatin1(line)).hasMatch(), line.constData());
}

void TestLogger::writesAgainOnceTheDiskHasRoom_data()
{
    addFreePageRows(1);
}

// A full disk costs the lines written while it is full, not the rest of the run: once there is room
// the log goes on, after a note of the loss, on a line of its own.
void TestLogger::writesAgainOnceTheDiskHasRoom()
{
    QFETCH(int, freePages);
    SMALL_DISK_OR_SKIP(disk);
    Logger *logger = Logger::getInstance();
    // Back on the home folder however the function ends: the small disk goes with it.
    const auto restore = qScopeGuard([logger, home = FileLocations::panorellFolder] {
        FileLocations::panorellFolder = home;
        logger->open();
    });
    FileLocations::panorellFolder = disk.path();
    logger->open();
    logger->outputMessage(QtDebugMsg, QMessageLogContext(), "before the disk was full");
    logger->update();
    QVERIFY(disk.leaveFree(freePages));
    for (int i = 0; i < 2000; ++i)
        logger->outputMessage(QtDebugMsg, QMessageLogContext(), QStringLiteral("while full %1").arg(i));
    logger->update();
    logger->outputMessage(QtDebugMsg, QMessageLogContext(), "still full");

    disk.makeRoom();
    logger->outputMessage(QtWarningMsg, QMessageLogContext(), "room again");
    logger->outputMessage(QtDebugMsg, QMessageLogContext(), "and on");
    logger->update();
    const QByteArray text = logBytes();

    QVERIFY2(text.startsWith("before the disk was full\n"), text.left(100).constData());
    // The note must start on a new line even if the disk filled in the middle of one. The check
    // for empty lines below shows that no second break is added.
    QVERIFY2(text.endsWith("\n-- WARNING: Logger, lines were lost: the log could not be written\n"
                           "-- WARNING: room again\nand on\n"),
        text.right(300).constData());
    QVERIFY(!text.contains("\n\n"));
}

PANORELL_TEST_MAIN(TestLogger)
#include "tst_logger.moc"
