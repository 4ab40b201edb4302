#include "support/panefixture.h"

#include "components/catalog/cacompositewidget.h"
#include "components/catalog/cafilegetter.h"
#include "components/catalog/cuclickablelabel.h"
#include "support/devservice.h"
#include "support/loglines.h"

#include <QRegularExpression>
#include <QtTest>

#include <sys/resource.h>

using namespace Pane;
using TestSupport::waitUntil;

namespace {

qint64 peakResidentMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) / 1024;
}

} // namespace

// A service that sends a photo of a few kilobytes whose header claims 65500 x 65500 pixels: decoded as
// it claims, it would take 16 GB. Brought by the download queue and shown in the grid, it is refused
// before a pixel is decoded.
class TestHugePhoto : public QObject
{
    Q_OBJECT

private:
    DevService service;
    std::unique_ptr<LogLines> log;
    std::unique_ptr<TestBrowser> browser;

private slots:
    void initTestCase()
    {
        prepareLibrary();
        QVERIFY2(service.start(), qPrintable(service.errorString()));
        service.pointSettingsAt();
        CAFileGetter::getInstance()->start();
        // After QTest has put its own handler in place, which this one passes messages on to.
        log = std::make_unique<LogLines>();
    }

    void cleanupTestCase() { log.reset(); }

    void cleanup()
    {
        CoreState::mainWindow = nullptr;
        browser.reset();
    }

    void downloadedAndShownItIsRefusedWithinBoundedMemory()
    {
        emptyLibrary();
        browser = std::make_unique<TestBrowser>();
        browser->initialize();
        CoreState::mainWindow = browser.get();
        QVERIFY(QDir().mkpath(playlist("Hostile")));
        Settings::set("kSelectedPlaylist", "Hostile");
        QVERIFY(listPlaylists(*browser, {"Hostile"}));
        QVERIFY(waitUntil([&] { return browser->gridInfos() == QStringList {"empty-flag"}; }));

        QVERIFY(service.hugeImage("/photos/huge.jpg"));
        const QString target = photo("Hostile", "huge.jpg");
        CAFileGetter::getInstance()->fetchFile("notused", service.urlString() + "/photos/huge.jpg", target, false);
        QVERIFY(waitUntil([&] { return browser->gridInfos() == QStringList {target}; }, 10000));
        QVERIFY(QFileInfo(target).size() < 8192);

        CACompositeWidget *tile = browser->photoTile(browser->grid()->item(0));
        QVERIFY(tile);
        TestSupport::waitForImages();
        const QPixmap *shown = tile->findChild<CUClickableLabel *>()->pixmap();
        QVERIFY2(!shown || shown->isNull(), "the tile shows a picture of the photo");
        QVERIFY(browser->tile(0)->hasImage);
        QVERIFY(!QFileInfo::exists(thumbnailOf(target)));
        const QRegularExpression refused("^BoundedImageReader, refused: .*huge\\.jpg.*65500");
        QVERIFY2(!LogLines::matching(refused).isEmpty(), "no refusal in the log");
        const qint64 peak = peakResidentMegabytes();
        qInfo("peak resident memory %lld MB", peak);
        QVERIFY2(peak < 400, qPrintable(QString("peak resident memory %1 MB").arg(peak)));
    }
};

PANORELL_TEST_MAIN(TestHugePhoto)
#include "tst_hugephoto.moc"
