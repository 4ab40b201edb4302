/*
 * Checks the window that LiveWallpaperFrame sets up in its constructor, and which events its
 * filter holds back. The frame is never shown: the first test reads its flags, geometry and child
 * widgets, and the second calls eventFilter() directly with one made-up event per data row.
 */
#include "app/livewallpaperframe.h"
#include "support/hermetichome.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QtTest>

#include <memory>

class TestLiveWallpaperFrame : public QObject
{
    Q_OBJECT

private slots:
    // A frameless window below all others over the free desktop area, with the form's one label.
    void windowAndForm()
    {
        // The label is expected to be empty further down, which holds only on a machine without
        // this file, so the test stops here with a clear message otherwise.
        QVERIFY2(!QFile::exists(LiveWallpaperFrame::kPicturePath), "the machine has the frame's picture");
        LiveWallpaperFrame frame(nullptr);

        QCOMPARE(frame.objectName(), QString("LiveWallpaperFrame"));
        QCOMPARE(frame.windowTitle(), QString("Live Wallpaper"));
        QVERIFY(!frame.isVisible());
        QVERIFY(frame.isWindow());
        // The window type bits are masked out, so only the hints are compared.
        QCOMPARE(frame.windowFlags() & ~Qt::WindowType_Mask,
            Qt::WindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint));
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // The frame reaches from the screen's origin to the last free pixel, not just over the
        // free area. With a 30 pixel panel on top of a 1920 x 1080 screen, bottomRight() is (1919,
        // 1079), so the frame is 1920 x 1080 and also lies under the panel.
        QCOMPARE(frame.geometry(), QRect(QPoint(0, 0), available.bottomRight()));

        QCOMPARE(frame.styleSheet(), QString("background:transparent;"));
        QVERIFY(frame.testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(frame.testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(frame.testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(frame.focusPolicy(), Qt::NoFocus);

        auto *grid = frame.findChild<QGridLayout *>("gridLayout");
        QVERIFY(grid);
        QCOMPARE(frame.layout(), grid);
        QCOMPARE(grid->spacing(), 0);
        QCOMPARE(grid->contentsMargins(), QMargins(0, 0, 0, 0));
        auto *label = frame.findChild<QLabel *>("label");
        QVERIFY(label);
        QCOMPARE(grid->itemAtPosition(0, 0)->widget(), label);
        QVERIFY(label->text().isEmpty());
        // The picture's file is missing here, so the label holds an empty picture.
        QVERIFY(label->pixmap(Qt::ReturnByValue).isNull());
    }

    void eventFilter_data()
    {
        QTest::addColumn<int>("type");
        // The value the filter returns: true stops the event, false lets it go on to the watched
        // object.
        QTest::addColumn<bool>("swallowed");
        QTest::newRow("press") << int(QEvent::MouseButtonPress) << true;
        QTest::newRow("release") << int(QEvent::MouseButtonRelease) << true;
        QTest::newRow("activate") << int(QEvent::WindowActivate) << true;
        QTest::newRow("double click") << int(QEvent::MouseButtonDblClick) << false;
        QTest::newRow("move") << int(QEvent::MouseMove) << false;
        QTest::newRow("deactivate") << int(QEvent::WindowDeactivate) << false;
        QTest::newRow("key") << int(QEvent::KeyPress) << false;
        QTest::newRow("paint") << int(QEvent::Paint) << false;
    }

    void eventFilter()
    {
        QFETCH(int, type);
        QFETCH(bool, swallowed);
        LiveWallpaperFrame frame(nullptr);
        QWidget watched;
        std::unique_ptr<QEvent> event;
        const auto eventType = QEvent::Type(type);
        // Mouse types get a real QMouseEvent, since a filter may cast by type. The key and paint
        // rows pass a bare QEvent, which works only while the filter reads nothing but the type
        // from them.
        if (eventType == QEvent::MouseButtonPress || eventType == QEvent::MouseButtonRelease
            || eventType == QEvent::MouseButtonDblClick || eventType == QEvent::MouseMove)
            event = std::make_unique<QMouseEvent>(
                eventType, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        else
            event = std::make_unique<QEvent>(eventType);
        QCOMPARE(frame.eventFilter(&watched, event.get()), swallowed);
    }
};

PANORELL_TEST_MAIN(TestLiveWallpaperFrame)
#include "tst_livewallpaperframe.moc"
