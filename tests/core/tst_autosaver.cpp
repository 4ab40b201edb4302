/*
 * Checks when an AutoSaver calls the save slot of its parent: after a quiet interval, at once when
 * changes have gone on too long, or on request. Each test gives a new saver its own owner, reports
 * changes through changeOccurred() and reads the owner's count of saves. The burst test waits in
 * real time, while the longest-wait test moves a test clock by hand and never enters the event
 * loop.
 */
#include "core/autosaver.h"
#include "support/hermetichome.h"
#include "support/testclock.h"

#include <QApplication>
#include <QTest>

// Stands in for the jar: the saver finds its slot "save" by name.
class SaveCounter : public QObject
{
    Q_OBJECT

public:
    int saves = 0;

private slots:
    void save() { ++saves; }
};

class TestAutoSaver : public QObject
{
    Q_OBJECT

private slots:
    void burstIsSavedOnceAfterTheQuietInterval();
    void longestWait_data();
    void longestWait();
    void saveIfNeccessaryOnlySavesWhatIsPending();
    void parentWithoutSaveSlotIsReported();
    void destroyedWhilePendingIsReported();
};

void TestAutoSaver::burstIsSavedOnceAfterTheQuietInterval()
{
    SaveCounter owner;
    auto *saver = new AutoSaver(&owner);

    saver->changeOccurred();
    QTest::qWait(1000);
    saver->changeOccurred();
    saver->changeOccurred();
    // The quiet interval runs from the last change, so 2000 ms after it nothing is written yet.
    QTest::qWait(2000);
    QCOMPARE(owner.saves, 0);
    QTRY_COMPARE_WITH_TIMEOUT(owner.saves, 1, 3000);
    // Goes on running the event loop for a moment, so that a second save from the same burst would
    // show up in the count.
    QTest::qWait(100);
    QCOMPARE(owner.saves, 1);
}

void TestAutoSaver::longestWait_data()
{
    QTest::addColumn<qint64>("secondChangeAt");
    QTest::addColumn<bool>("savedAtOnce");

    QTest::newRow("within the quiet interval") << qint64(2999) << false;
    // The limit itself still counts as waiting: 15000 ms after the first change restarts the wait,
    // 15001 ms saves.
    QTest::newRow("exactly the longest wait") << qint64(15000) << false;
    QTest::newRow("one millisecond beyond") << qint64(15001) << true;
    QTest::newRow("long beyond") << qint64(60000) << true;
}

void TestAutoSaver::longestWait()
{
    QFETCH(qint64, secondChangeAt);
    QFETCH(bool, savedAtOnce);

    SaveCounter owner;
    auto *saver = new AutoSaver(&owner);
    TestClock clock;
    clock.steady = 100000;

    saver->changeOccurred();
    clock.steady += secondChangeAt;
    saver->changeOccurred();
    // No events are processed between the two calls, so a save counted here was made inside
    // changeOccurred() itself.
    QCOMPARE(owner.saves, savedAtOnce ? 1 : 0);

    // A restarted wait is still pending; a save at once leaves nothing behind.
    saver->saveIfNeccessary();
    QCOMPARE(owner.saves, 1);

    // After a save the next change opens a new window instead of saving at once.
    clock.steady += 15001;
    saver->changeOccurred();
    QCOMPARE(owner.saves, 1);
    clock.steady += 15000;
    saver->changeOccurred();
    QCOMPARE(owner.saves, 1);
    // Now 15001 ms after the change that opened this window, so the next change saves at once and
    // the count reaches 2.
    clock.steady += 1;
    saver->changeOccurred();
    QCOMPARE(owner.saves, 2);
}

void TestAutoSaver::saveIfNeccessaryOnlySavesWhatIsPending()
{
    SaveCounter owner;
    auto *saver = new AutoSaver(&owner);

    saver->saveIfNeccessary();
    QCOMPARE(owner.saves, 0);

    saver->changeOccurred();
    saver->saveIfNeccessary();
    saver->saveIfNeccessary();
    QCOMPARE(owner.saves, 1);
}

void TestAutoSaver::parentWithoutSaveSlotIsReported()
{
    QObject owner;
    auto *saver = new AutoSaver(&owner);

    saver->changeOccurred();
    // Has to be set before the call that warns; the test also fails if the message never comes.
    QTest::ignoreMessage(QtWarningMsg, "AutoSaver: error invoking slot save() on parent");
    saver->saveIfNeccessary();
}

void TestAutoSaver::destroyedWhilePendingIsReported()
{
    SaveCounter owner;
    auto *saver = new AutoSaver(&owner);
    saver->changeOccurred();

    QTest::ignoreMessage(QtWarningMsg, "AutoSaver: still active when destroyed, changes not saved.");
    // Deleted while the owner is still alive, so its count can be read afterwards.
    delete saver;
    QCOMPARE(owner.saves, 0);
}

PANORELL_TEST_MAIN(TestAutoSaver)
#include "tst_autosaver.moc"
