/*
 * Drives an ImageWindow through its buttons, the Escape key and close events, and reads the result
 * off its child widgets, found by object name. Three one-colour photos are written once and shared
 * by the tests, while the main window and the ImageWindow in it are made anew for each test. The
 * colour in the middle of the label's pixmap tells which photo is shown. Slideshow steps are made
 * by firing the timer's signal by hand, so no test has to sit out the interval.
 */
#include "components/catalog/imagewindow.h"
#include "support/exifphotos.h"
#include "support/hermetichome.h"
#include "support/photofiles.h"
#include "support/waiting.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

class TestImageWindow : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir photos;
    QStringList red_green_blue;
    std::unique_ptr<QWidget> mainWindow;
    // Made with mainWindow as its parent and never deleted here, so it goes when cleanup resets
    // mainWindow; use it only between init and cleanup.
    ImageWindow *window = nullptr;

    QPushButton *button(const char *name) const { return window->findChild<QPushButton *>(name); }

    // The colour in the middle of the photo shown; invalid when none is shown.
    QColor shownColor() const
    {
        // Photos are read in the background; without this wait the label could still hold the
        // previous picture or none.
        TestSupport::waitForImages();
        const QPixmap *pixmap = window->findChild<QLabel *>("imageContainer")->pixmap();
        if (!pixmap || pixmap->isNull())
            return QColor();
        const QImage image = pixmap->toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

    // JPEG shifts colours slightly, so the strongest channel names the photo.
    QString shown() const
    {
        const QColor color = shownColor();
        if (!color.isValid())
            return QStringLiteral("none");
        if (color.red() > 200 && color.green() < 60)
            return QStringLiteral("red");
        if (color.green() > 200 && color.red() < 60)
            return QStringLiteral("green");
        if (color.blue() > 200 && color.red() < 60)
            return QStringLiteral("blue");
        // A colour that fits none of the three is given by its name, such as #808080, so a failed
        // comparison shows what was there.
        return color.name();
    }

    // Fires the timer's signal by name, as timeout cannot be emitted from outside QTimer. The
    // connected slots run before this returns, and without a timer the call fails the check.
    void tick() { QVERIFY(QMetaObject::invokeMethod(const_cast<QTimer *>(window->slideshowTimer()), "timeout")); }

private slots:
    void initTestCase()
    {
        for (const auto &photo : {qMakePair(QString("red"), QColor(Qt::red)),
                 qMakePair(QString("green"), QColor(Qt::green)), qMakePair(QString("blue"), QColor(Qt::blue))}) {
            const QString path = photos.filePath(photo.first + ".jpg");
            // 16:9 like the window, which sizeFollowsTheMainWindow relies on; the list order red,
            // green, blue gives the indexes 0, 1 and 2 that the tests start from.
            QVERIFY(PhotoFiles::writeJpeg(path, QSize(320, 180), photo.second));
            red_green_blue << path;
        }
    }

    void init()
    {
        mainWindow = std::make_unique<QWidget>();
        mainWindow->resize(1200, 800);
        window = new ImageWindow(mainWindow.get());
    }

    void cleanup() { mainWindow.reset(); }

    void sizeFollowsTheMainWindow_data()
    {
        QTest::addColumn<int>("mainWidth");
        QTest::addColumn<QSize>("size");
        // In the rows below 1024 the window takes nine tenths of the main window's width and 9/16
        // of that as height: 1000 gives 900, and 506.25 becomes 506. From 1024 on it is 1024 x
        // 576; nine tenths of 1024 would be only 921.
        QTest::newRow("1000") << 1000 << QSize(900, 506);
        QTest::newRow("800") << 800 << QSize(720, 405);
        QTest::newRow("1024") << 1024 << QSize(1024, 576);
        QTest::newRow("1600") << 1600 << QSize(1024, 576);
    }

    void sizeFollowsTheMainWindow()
    {
        QFETCH(int, mainWidth);
        QFETCH(QSize, size);
        mainWindow->resize(mainWidth, 700);
        window->setUrls(red_green_blue, 0);
        QCOMPARE(window->size(), size);
        QCOMPARE(window->minimumSize(), size);
        QCOMPARE(window->maximumSize(), size);
        // A 16:9 photo fills the 16:9 window, up to the rounding of its height.
        TestSupport::waitForImages();
        const QSize photo = window->findChild<QLabel *>("imageContainer")->pixmap()->size();
        // At 900 x 506 a 16:9 picture of full height is 899.6 wide, so one pixel of width may be
        // missing; the picture may never be larger than the window.
        QVERIFY2(size.boundedTo(photo) == photo && size.width() - photo.width() <= 1,
            qPrintable(QString::number(photo.width())));
    }

    void photoIsShownTheRightWayUp_data()
    {
        QTest::addColumn<int>("orientation");
        for (int orientation = 1; orientation <= 8; ++orientation)
            QTest::addRow("Exif orientation %d", orientation) << orientation;
    }

    void photoIsShownTheRightWayUp()
    {
        QFETCH(int, orientation);
        // The picture is not square, so the orientations that turn it by a quarter also swap its
        // sides; the expected picture is made from the same bytes.
        const QByteArray bytes = ExifPhotos::withOrientation(
            ExifPhotos::jpegOf(ExifPhotos::fourColours(QSize(1600, 1000)), false), orientation);
        const QString path = photos.filePath(QString("turned-%1.jpg").arg(orientation));
        QVERIFY(PhotoFiles::writeBytes(path, bytes));
        window->setUrls({path}, 0);
        TestSupport::waitForImages();
        const QPixmap *pixmap = window->findChild<QLabel *>("imageContainer")->pixmap();
        QVERIFY(pixmap && !pixmap->isNull());
        QString why;
        QVERIFY2(ExifPhotos::sameQuadrants(pixmap->toImage(), ExifPhotos::shownByQt(bytes), &why), qPrintable(why));
    }

    void buttonsOnlyForSeveralPhotos_data()
    {
        QTest::addColumn<int>("photoCount");
        QTest::addColumn<bool>("buttons");
        QTest::newRow("none") << 0 << false;
        QTest::newRow("one") << 1 << false;
        QTest::newRow("two") << 2 << true;
    }

    void buttonsOnlyForSeveralPhotos()
    {
        QFETCH(int, photoCount);
        QFETCH(bool, buttons);
        window->setUrls(red_green_blue.mid(0, photoCount), 0);
        // isVisible() is false for a button in a hidden window, so the window has to be shown
        // first.
        window->show();
        for (const char *name : {"previousButton", "nextButton", "stopStartButton"})
            QVERIFY2(button(name)->isVisible() == buttons, name);
        QVERIFY(button("closeButton")->isVisible());
        QCOMPARE(shown(), photoCount ? QString("red") : QString("none"));
    }

    void arrowsWrapAround()
    {
        window->setUrls(red_green_blue, 2);
        window->show();
        QCOMPARE(shown(), QString("blue"));
        QTest::mouseClick(button("nextButton"), Qt::LeftButton);
        QCOMPARE(shown(), QString("red"));
        QTest::mouseClick(button("previousButton"), Qt::LeftButton);
        QCOMPARE(shown(), QString("blue"));
        QTest::mouseClick(button("previousButton"), Qt::LeftButton);
        QCOMPARE(shown(), QString("green"));
        // Photos are read in the background: of two quick steps only the second photo is shown.
        QTest::mouseClick(button("nextButton"), Qt::LeftButton);
        // From green two steps pass blue and wrap to red; a late blue must not replace it.
        QTest::mouseClick(button("nextButton"), Qt::LeftButton);
        QCOMPARE(shown(), QString("red"));
    }

    void slideshowAdvancesUntilStopped()
    {
        window->setUrls(red_green_blue, 1);
        window->show();
        // A null timer is how the window says that no slideshow runs; the same button starts and
        // stops it, and its picture changes along.
        QVERIFY(!window->slideshowTimer());
        QVERIFY(button("stopStartButton")->styleSheet().contains("btn_playlist_start_slideshow.png"));

        QTest::mouseClick(button("stopStartButton"), Qt::LeftButton);
        QVERIFY(window->slideshowTimer());
        QVERIFY(window->slideshowTimer()->isActive());
        QVERIFY(!window->slideshowTimer()->isSingleShot());
        QCOMPARE(window->slideshowTimer()->interval(), 3000);
        QVERIFY(button("stopStartButton")->styleSheet().contains("btn_playlist_stop_slideshow.png"));

        QStringList seen;
        // The start click itself moves nothing: from index 1 the three ticks go to 2, 0 and 1.
        for (int i = 0; i < 3; ++i) {
            tick();
            seen << shown();
        }
        QCOMPARE(seen, (QStringList {"blue", "red", "green"}));

        QTest::mouseClick(button("stopStartButton"), Qt::LeftButton);
        QVERIFY(!window->slideshowTimer());
        QVERIFY(button("stopStartButton")->styleSheet().contains("btn_playlist_start_slideshow.png"));
        QCOMPARE(shown(), QString("green"));
    }

    // A photo gone from disk leaves the picture empty for its turn; the next one shows again.
    void unreadablePhotoIsSkippedAtTheNextTick()
    {
        window->setUrls({red_green_blue.at(0), photos.filePath("missing.jpg"), red_green_blue.at(2)}, 0);
        window->show();
        window->startSlideShow_Slot();
        tick();
        QCOMPARE(shown(), QString("none"));
        tick();
        QCOMPARE(shown(), QString("blue"));
    }

    void everyWayOfClosingStopsTheSlideshow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("escape") << "escape";
        QTest::newRow("close box") << "close box";
        QTest::newRow("close button") << "close button";
    }

    void everyWayOfClosingStopsTheSlideshow()
    {
        QFETCH(QString, how);
        window->setUrls(red_green_blue, 0);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTest::mouseClick(button("stopStartButton"), Qt::LeftButton);
        QVERIFY(window->slideshowTimer());

        if (how == "escape") {
            QTest::keyClick(window, Qt::Key_Escape);
        } else if (how == "close box") {
            QCloseEvent event;
            // Sending the event only runs its handler; the hiding that QWidget::close() does is
            // not part of it, so the handler has to hide the window itself.
            QApplication::sendEvent(window, &event);
        } else {
            QTest::mouseClick(button("closeButton"), Qt::LeftButton);
        }
        QVERIFY(!window->isVisible());
        QVERIFY(!window->slideshowTimer());

        // Shown again, it offers to start, and keeps its photos until the next list.
        window->show();
        QVERIFY(button("stopStartButton")->styleSheet().contains("btn_playlist_start_slideshow.png"));
        // No tick has been fired in this test, so the position is still 0 and one step leads to
        // green.
        QTest::mouseClick(button("nextButton"), Qt::LeftButton);
        QCOMPARE(shown(), QString("green"));
    }
};

PANORELL_TEST_MAIN(TestImageWindow)
#include "tst_imagewindow.moc"
