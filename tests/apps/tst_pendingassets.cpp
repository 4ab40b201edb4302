#include "support/hermetichome.h"
#include "support/photofiles.h"
#include "support/programstate.h"

#include "apps/desktopclient/pendingassets.h"
#include "components/catalog/cacompositewidget.h"
#include "components/catalog/cuclickablelabel.h"
#include "core/filelocations.h"

#include <QLabel>
#include <QtTest>

class TestPendingAssets : public QObject
{
    Q_OBJECT

private:
    QWidget mainWindow;

    static QString photo(const QString &name) { return FileLocations::playlistFolder + "/Newest/" + name; }

    // The tiles inside the holder `name`.
    static QList<CACompositeWidget *> tiles(const PendingAssets &popup, const char *name)
    {
        return popup.findChild<QWidget *>(QLatin1String(name))
            ->findChildren<CACompositeWidget *>(QString(), Qt::FindDirectChildrenOnly);
    }

    // What the tile reports for a click on its picture: the photo it was made with.
    static QString clickedPhoto(CACompositeWidget *tile)
    {
        QSignalSpy clicked(tile, &CACompositeWidget::photoClicked_Signal);
        QTest::mouseClick(tile->findChild<CUClickableLabel *>(), Qt::LeftButton);
        return clicked.count() == 1 ? clicked.first().at(2).toString() : QString();
    }

private slots:
    void initTestCase()
    {
        TestSupport::prepareFoldersAndSettings();
        for (const char *name : {"n1.jpg", "n2.jpg", "n3.jpg"})
            QVERIFY(PhotoFiles::writeJpeg(photo(name)));
    }

    // Slot 2 fills the second holder, any other the first; a later photo takes the place of the one
    // shown before, as the new-photos timer brings each new pair into the same popup.
    void addPhoto()
    {
        PendingAssets popup(&mainWindow);
        popup.addPhoto(photo("n1.jpg"), QString(), 1);
        popup.addPhoto(photo("n2.jpg"), QString(), 2);
        popup.showAssets(2);
        QVERIFY(QTest::qWaitForWindowExposed(&popup));

        const QList<QPair<const char *, QString>> holders {
            {"holder1Widget", photo("n1.jpg")}, {"holder2Widget", photo("n2.jpg")}};
        for (const auto &holder : holders) {
            const QList<CACompositeWidget *> shown = tiles(popup, holder.first);
            QCOMPARE(shown.size(), 1);
            CACompositeWidget *tile = shown.first();
            QVERIFY(tile->isVisible());
            QVERIFY(tile->width() >= 256 && tile->height() >= 164);
            QTRY_VERIFY(tile->findChild<CUClickableLabel *>()->pixmap()
                && !tile->findChild<CUClickableLabel *>()->pixmap()->isNull());
            QCOMPARE(clickedPhoto(tile), holder.second);
        }

        popup.addPhoto(photo("n3.jpg"), QString(), 0);
        QCOMPARE(tiles(popup, "holder1Widget").size(), 1);
        QCOMPARE(clickedPhoto(tiles(popup, "holder1Widget").first()), photo("n3.jpg"));
        QVERIFY(tiles(popup, "holder1Widget").first()->isVisible());
        QCOMPARE(clickedPhoto(tiles(popup, "holder2Widget").first()), photo("n2.jpg"));
    }

    // The status line counts the photos from three on; the popup comes up in its normal state,
    // active and not modal, also after the user minimised it.
    void showAssets_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("status");
        QTest::newRow("2") << 2 << "Enjoy!";
        QTest::newRow("3") << 3 << "And 3 photos from your last login. Enjoy!";
        QTest::newRow("12") << 12 << "And 12 photos from your last login. Enjoy!";
    }

    void showAssets()
    {
        QFETCH(int, count);
        QFETCH(QString, status);
        PendingAssets popup(&mainWindow);
        popup.setWindowState(Qt::WindowMinimized);

        popup.showAssets(count);
        QCOMPARE(popup.findChild<QLabel *>("statusLabel")->text(), status);
        QVERIFY(popup.isVisible());
        QVERIFY(!popup.isModal());
        QVERIFY(!(popup.windowState() & Qt::WindowMinimized));
        QVERIFY(popup.windowState() & Qt::WindowActive);
        QVERIFY(QTest::qWaitForWindowActive(&popup));
    }
};

PANORELL_TEST_MAIN(TestPendingAssets)
#include "tst_pendingassets.moc"
