/*
 * Checks the photo tile from outside: which picture it shows, when its hover bar appears and what
 * each click reports through photoClicked_Signal. A test writes a file to disk, builds a tile on
 * its path, finds the tile's child widgets by type and position, and compares what they show or
 * send. Pictures arrive in the background, so pixmaps are checked after waitForImages(), except
 * where the placeholder itself is expected. Tests that hover or click need the tile in an exposed
 * window; the others use a tile without a parent. The folders are made once for the whole run, so
 * each test function uses photo names of its own.
 */
#include "components/catalog/cacompositewidget.h"
#include "support/hermetichome.h"
#include "support/photofiles.h"
#include "support/waiting.h"

#include "components/catalog/cuclickablelabel.h"
#include "core/filelocations.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <memory>

class TestPhotoThumbnail : public QObject
{
    Q_OBJECT

private:
    // A tile shown in a window of its own with room around it, so the pointer can leave it.
    struct Shown
    {
        // Owns the tile as well: the tile is its child and is deleted with it, so `tile` is valid
        // only as long as this pointer is.
        std::unique_ptr<QWidget> window;
        CACompositeWidget *tile;
    };

    static Shown show(const QString &info)
    {
        Shown shown;
        shown.window = std::make_unique<QWidget>();
        shown.window->resize(400, 300);
        shown.tile = new CACompositeWidget(shown.window.get(), info, false, false);
        // The tile spans x 20 to 275 and y 20 to 163 of the 400x300 window, which leaves the point
        // (300, 250) used by the hover tests outside it.
        shown.tile->setGeometry(20, 20, 256, 144);
        shown.window->show();
        if (!QTest::qWaitForWindowExposed(shown.window.get()))
            qWarning("window not exposed");
        return shown;
    }

    // Brings the pointer onto the tile from outside it.
    static void enterTile(const Shown &shown)
    {
        // The first move makes sure the pointer starts outside, so that the second one crosses the
        // tile's edge even if an earlier test left the pointer there.
        QTest::mouseMove(shown.window.get(), QPoint(300, 250));
        QTest::mouseMove(shown.tile, QPoint(128, 40));
    }

    // Tells the bar from the thumbnail by type, as both are labels directly under the tile. It is
    // found while hidden too, since findChildren() ignores visibility.
    static QLabel *hoverBar(CACompositeWidget *tile)
    {
        for (QLabel *label : tile->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!qobject_cast<CUClickableLabel *>(label))
                return label;
        }
        return nullptr;
    }

    static CUClickableLabel *thumbnail(CACompositeWidget *tile)
    {
        return tile->findChild<CUClickableLabel *>(QString(), Qt::FindDirectChildrenOnly);
    }

    // The bar's button whose left edge is at `x`.
    static QToolButton *buttonAt(CACompositeWidget *tile, int x)
    {
        // x() is relative to the button's parent, so the positions are those inside the bar, not
        // inside the tile. The tile must have a bar, as the result of hoverBar() is used
        // unchecked.
        for (QToolButton *button : hoverBar(tile)->findChildren<QToolButton *>()) {
            if (button->x() == x)
                return button;
        }
        return nullptr;
    }

    // `photo` is the bare name without extension: "Travel" and "beach" give
    // ".../PlaylistCache/Travel/beach-256x144.jpg".
    static QString thumbnailPath(const QString &playlist, const QString &photo)
    {
        return FileLocations::panorellFolder + "/PlaylistCache/" + playlist + "/" + photo + "-256x144.jpg";
    }

private slots:
    void initTestCase()
    {
        FileLocations locations;
        FileLocations::createStructure();
    }

    void thumbnailKeepsAspectWithinTheTile_data()
    {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<QSize>("shown");
        // The side that hits the tile first sets the scale: 144/320 = 0.45 gives 81x144 here, and
        // 256/1024 = 0.25 gives 256x64 for the panorama. The last row shows that small photos are
        // enlarged, by 2.
        QTest::newRow("portrait") << QSize(180, 320) << QSize(81, 144);
        QTest::newRow("panorama") << QSize(1024, 256) << QSize(256, 64);
        QTest::newRow("small 16:9") << QSize(128, 72) << QSize(256, 144);
    }

    void thumbnailKeepsAspectWithinTheTile()
    {
        QFETCH(QSize, photo);
        QFETCH(QSize, shown);
        const QString path = thumbnailPath("Aspect", QTest::currentDataTag());
        QVERIFY(PhotoFiles::writeJpeg(path, photo));

        CACompositeWidget tile(nullptr, path, false, false);
        CUClickableLabel *label = thumbnail(&tile);
        QVERIFY(label);
        // The label fills the whole tile whatever the photo's shape; the centred alignment places
        // a narrower or lower pixmap inside it.
        QCOMPARE(label->geometry(), QRect(0, 0, 256, 144));
        QCOMPARE(label->alignment(), Qt::AlignCenter);
        TestSupport::waitForImages();
        QVERIFY(label->pixmap());
        QCOMPARE(label->pixmap()->size(), shown);
    }

    // The download queue announces the photo itself: the tile shows the placeholder at once and the
    // photo's thumbnail, made in the background and kept, once it comes; the photo is never decoded
    // while the tile is made.
    void photoShowsItsThumbnailMadeInTheBackground()
    {
        const QString photo = FileLocations::playlistFolder + "/Downloaded/arrival.jpg";
        QVERIFY(PhotoFiles::writeJpeg(photo, QSize(1920, 1080), Qt::red));
        const QString made = thumbnailPath("Downloaded", "arrival");
        // Without this check a thumbnail left from before would satisfy the last line of the test.
        QVERIFY(!QFileInfo::exists(made));

        CACompositeWidget tile(nullptr, photo, false, false);
        CUClickableLabel *label = thumbnail(&tile);
        // Must come before any waiting: once events are processed the finished thumbnail may have
        // replaced the placeholder.
        QCOMPARE(label->pixmap()->toImage(), CACompositeWidget::placeholder().toImage());

        TestSupport::waitForImages();
        QCOMPARE(label->pixmap()->size(), QSize(256, 144));
        // The centre pixel shows that the photo's own content arrived. JPEG is lossy, so red is
        // tested against a threshold rather than for exactly 255.
        QVERIFY(QColor(label->pixmap()->toImage().pixel(128, 72)).red() > 200);
        QVERIFY(QFileInfo::exists(made));
    }

    void unreadableThumbnailStillReportsClicks()
    {
        const QString path = thumbnailPath("Broken", "torn");
        QVERIFY(PhotoFiles::writeBytes(path, "not a picture"));
        Shown shown = show(path);
        QLabel *label = thumbnail(shown.tile);
        TestSupport::waitForImages();
        // Both forms of "no picture" are accepted: no pixmap set at all, or a null one.
        QVERIFY(!label->pixmap() || label->pixmap()->isNull());

        QSignalSpy clicks(shown.tile, &CACompositeWidget::photoClicked_Signal);
        QTest::mouseClick(label, Qt::LeftButton);
        QCOMPARE(clicks.count(), 1);
    }

    void everyClickReportsItsAction_data()
    {
        QTest::addColumn<int>("buttonX"); // -1: the thumbnail itself
        QTest::addColumn<QString>("action");
        QTest::newRow("thumbnail") << -1 << "show";
        QTest::newRow("make wallpaper") << 0 << "wallpaper";
        QTest::newRow("add to playlist") << 32 << "addplaylist";
        QTest::newRow("delete") << 224 << "delete";
    }

    void everyClickReportsItsAction()
    {
        QFETCH(int, buttonX);
        QFETCH(QString, action);
        const QString path = thumbnailPath("Travel", "beach");
        QVERIFY(PhotoFiles::writeJpeg(path, QSize(256, 144)));
        Shown shown = show(path);
        enterTile(shown);
        // The bar starts hidden, so the buttons can be clicked like a user would only after the
        // hover has brought it up.
        QTRY_VERIFY(hoverBar(shown.tile)->isVisible());

        // The cast gives both branches a common type, which a label pointer and a button pointer
        // do not have by themselves.
        QWidget *target = buttonX < 0 ? static_cast<QWidget *>(thumbnail(shown.tile)) : buttonAt(shown.tile, buttonX);
        QVERIFY(target);
        QSignalSpy clicks(shown.tile, &CACompositeWidget::photoClicked_Signal);
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QCOMPARE(clicks.count(), 1);
        // Playlist and photo name come out of the path: the folder "Travel" and the file name
        // without "-256x144.jpg". The extra parentheses keep the macro from splitting the list at
        // its commas.
        QCOMPARE(clicks.first(), (QVariantList {"Travel", "beach", path, action}));
    }

    // A photo that is not a jpg has no photo file the actions could work on.
    void notAJpgReportsNothing()
    {
        const QString path = FileLocations::playlistFolder + "/Travel/drawing.png";
        QVERIFY(PhotoFiles::writeBytes(path, "png"));
        Shown shown = show(path);
        enterTile(shown);
        QTRY_VERIFY(hoverBar(shown.tile)->isVisible());

        QSignalSpy clicks(shown.tile, &CACompositeWidget::photoClicked_Signal);
        QTest::mouseClick(thumbnail(shown.tile), Qt::LeftButton);
        // The thumbnail and all three buttons are clicked under one spy, so a single signal from
        // any of them fails the test.
        for (int x : {0, 32, 224})
            QTest::mouseClick(buttonAt(shown.tile, x), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QCOMPARE(clicks.count(), 0);
    }

    void barFollowsThePointer()
    {
        const QString path = thumbnailPath("Travel", "hill");
        QVERIFY(PhotoFiles::writeJpeg(path));
        Shown shown = show(path);
        QLabel *bar = hoverBar(shown.tile);
        QVERIFY(bar);
        // The bar lies along the tile's bottom edge: 110 + 34 = 144.
        QCOMPARE(bar->geometry(), QRect(0, 110, 256, 34));
        QVERIFY(!bar->isVisible());

        enterTile(shown);
        QTRY_VERIFY(bar->isVisible());
        // Over the bar's buttons the pointer is still over the tile.
        QTest::mouseMove(buttonAt(shown.tile, 224), QPoint(15, 15));
        // Gives a wrong hide time to happen. QTRY_VERIFY would not do here, as it succeeds at once
        // while the bar is still visible.
        QTest::qWait(20);
        QVERIFY(bar->isVisible());
        QTest::mouseMove(shown.window.get(), QPoint(300, 250));
        QTRY_VERIFY(!bar->isVisible());
    }
};

PANORELL_TEST_MAIN(TestPhotoThumbnail)
#include "tst_photothumbnail.moc"
