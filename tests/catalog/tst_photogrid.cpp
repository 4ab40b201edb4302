#include "components/catalog/cuclickablelabel.h"
#include "support/panefixture.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QtTest>

using namespace Pane;
using TestSupport::waitUntil;

// A playlist of thousands of photos in the grid: the window keeps answering while it fills, and only
// the photos in view have a tile.
class TestPhotoGrid : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestBrowser> browser;
    std::unique_ptr<CommandRecorder> commands;

    static QStringList photoNames(const QString &playlist, int count)
    {
        QStringList infos;
        for (int i = 0; i < count; ++i)
            infos << photo(playlist, QString("photo-%1.jpg").arg(i, 4, 10, QChar('0')));
        return infos;
    }

    int tilesMade() const { return browser->grid()->viewport()->findChildren<CACompositeWidget *>().size(); }

private slots:
    void initTestCase()
    {
        prepareLibrary();
        commands = std::make_unique<CommandRecorder>();
    }

    void init()
    {
        emptyLibrary();
        browser = std::make_unique<TestBrowser>();
        browser->initialize();
        CoreState::mainWindow = browser.get();
        browser->resize(1366, 768);
        browser->show();
        QVERIFY(QTest::qWaitForWindowExposed(browser.get()));
        browser->showWebView(false);
        QVERIFY(waitUntil([&] { return browser->grid()->viewport()->height() > 300; }));
        Settings::set("kSelectedPlaylist", "Many");
    }

    void cleanup()
    {
        CoreState::mainWindow = nullptr;
        browser.reset();
    }

    // Reports that queue up while the window is busy are all delivered in one turn of the event loop,
    // as the scanner's are after a long selection; the window still answers within a second.
    void fillingTwoThousandPhotosKeepsTheWindowAnswering()
    {
        const QStringList infos = photoNames("Many", 2000);
        for (const QString &info : infos) {
            QMetaObject::invokeMethod(
                browser.get(), [this, info] { browser->newFile_Slot("Many", info); }, Qt::QueuedConnection);
        }
        // The scanner's marker after the photos is ignored, also while photos wait for the grid.
        QMetaObject::invokeMethod(
            browser.get(), [this] { browser->newFile_Slot("Many", "empty-flag"); }, Qt::QueuedConnection);

        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longest = 0;
        QTimer beat;
        beat.setInterval(1);
        connect(&beat, &QTimer::timeout, this, [&] {
            longest = qMax(longest, clock.elapsed() - last);
            last = clock.elapsed();
        });
        clock.start();
        beat.start();
        QVERIFY(waitUntil([&] { return browser->grid()->count() == infos.size(); }, 30000));
        QTest::qWait(100);
        beat.stop();
        QVERIFY2(longest < 1000, qPrintable(QString("the window stalled for %1 ms").arg(longest)));
        QCOMPARE(browser->gridInfos(), infos);

        // Only the photos in view have a tile; the last one gets its own once scrolled to.
        QVERIFY(waitUntil([&] { return browser->grid()->itemWidget(browser->grid()->item(0)); }));
        QVERIFY2(tilesMade() < 100, qPrintable(QString("%1 tiles made").arg(tilesMade())));
        QListWidgetItem *lastItem = browser->grid()->item(infos.size() - 1);
        QVERIFY(!browser->grid()->itemWidget(lastItem));
        CACompositeWidget *tile = browser->photoTile(lastItem);
        QVERIFY(tile);
        QSignalSpy clicks(tile, &CACompositeWidget::photoClicked_Signal);
        QTest::mouseClick(tile->findChild<CUClickableLabel *>(), Qt::LeftButton);
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(clicks.first().value(2).toString(), infos.last());
        // The tiles a screen away are dropped.
        QVERIFY(waitUntil([&] { return !browser->grid()->itemWidget(browser->grid()->item(0)); }));
        QVERIFY2(tilesMade() < 100, qPrintable(QString("%1 tiles made").arg(tilesMade())));
    }

    // Photos still waiting for the grid when another playlist is selected never reach its grid.
    void selectingAnotherPlaylistDropsTheWaitingPhotos()
    {
        const QStringList many = photoNames("Many", 300);
        for (const QString &info : many)
            browser->newFile_Slot("Many", info);
        QVERIFY(browser->grid()->count() < many.size());
        browser->selectPlaylist_Slot("Other");
        const QString other = photo("Other", "only.jpg");
        browser->newFile_Slot("Other", other);
        QTest::qWait(1500);
        QCOMPARE(browser->gridInfos(), QStringList {other});
    }
};

PANORELL_TEST_MAIN(TestPhotoGrid)
#include "tst_photogrid.moc"
