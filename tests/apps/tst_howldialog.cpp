#include "support/apptest.h"

#include "apps/desktopclient/howldialog.h"
#include "components/catalog/cabrowser.h"
#include "support/devservice.h"
#include "support/imagebytes.h"
#include "support/ownprocess.h"
#include "support/plaintext.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWebFrame>
#include <QWebView>

// Qt Test runs initTestCase() first and then the slots in the order declared; a function with a
// _data partner runs once per row, and QFETCH picks up the columns by name.
class TestHowlDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void form();
    void placement_data();
    void placement();
    void present_data();
    void present();
    void onlyAWebAddressIsLoaded_data();
    void onlyAWebAddressIsLoaded();
    void clickClosesAndBringsTheMainWindowForward_data();
    void clickClosesAndBringsTheMainWindowForward();
    void declaredHugeThumbnailIsCutOff_data();
    void declaredHugeThumbnailIsCutOff();

private:
    static TestApplication *app() { return TestApplication::instance(); }

    // Shared by all functions, so requests logged by an earlier row would satisfy a later wait
    // unless clearRequests() comes in between.
    DevService dev;
};

void TestHowlDialog::initTestCase()
{
    QVERIFY2(dev.start(), qPrintable(dev.errorString()));
    dev.pointSettingsAt();
    QVERIFY(dev.setCurrentVersion(BuildConfig::kVersion));
    QVERIFY(dev.setNotificationSize(8));
    app()->startup();
    // No sign-in: the only page the main window loads is the one a click on the popup asks for.
    app()->cancel("delayedLogin_Slot");
    app()->cancel("delayedStartup_Slot");
}

void TestHowlDialog::form()
{
    // Never shown or given a photo, so these are the values the constructor leaves.
    HowlDialog popup(nullptr);
    QCOMPARE(popup.objectName(), QString("HowlDialog"));
    QCOMPARE(popup.size(), QSize(256, 64));
    QCOMPARE(popup.windowTitle(), QString("Dialog"));
    QVERIFY(popup.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(popup.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(!popup.autoFillBackground());
    QVERIFY(!popup.isModal());

    auto *view = popup.findChild<QWebView *>("webView");
    QVERIFY(view);
    // The pieces fit the 256 x 64 popup: 5 + 54 + 5 = 64 in height, and the view ends at x = 95,
    // ten pixels before the labels, which end at 246, ten before the right edge.
    QCOMPARE(view->geometry(), QRect(5, 5, 90, 54));
    // Disabled, so a click on the thumbnail reaches the popup.
    QVERIFY(!view->isEnabled());
    QCOMPARE(view->focusPolicy(), Qt::NoFocus);
    // The blank page is also what onlyAWebAddressIsLoaded() expects to find still requested after
    // a declined address.
    QCOMPARE(view->url(), QUrl("about:blank"));

    auto *newPhotos = popup.findChild<QLabel *>("newPhotosLabel");
    auto *title = popup.findChild<QLabel *>("titleLabel");
    QCOMPARE(newPhotos->geometry(), QRect(105, 10, 141, 16));
    QCOMPARE(title->geometry(), QRect(105, 30, 141, 16));
    // QFont::family() gives the family asked for, not the one substituted, so this holds on
    // systems without that font.
    QCOMPARE(newPhotos->font().family(), QString("Lucida Sans Unicode"));
    QCOMPARE(newPhotos->font().pointSize(), 9);
    QVERIFY(newPhotos->font().bold());
    QCOMPARE(title->font().family(), QString("Lucida Sans Unicode"));
    QCOMPARE(title->font().pointSize(), 8);
    QVERIFY(!title->font().bold());
    QVERIFY(newPhotos->text().isEmpty() && title->text().isEmpty());
}

void TestHowlDialog::placement_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<bool>("macOS");
    QTest::addColumn<QPoint>("position");
    // Right-hand gap of 32 beside a popup 256 wide: 1440 - 256 - 32 = 1152. On macOS it hangs 32
    // below the screen's top.
    QTest::newRow("macOS, 1440 wide") << QRect(0, 0, 1440, 900) << true << QPoint(1152, 32);
    // Elsewhere it sits near the bottom: 1920 - 256 - 32 = 1632 across, and 1080 - 64 - 64 = 952
    // down, which leaves 64 pixels beneath it.
    QTest::newRow("elsewhere, 1920 x 1080") << QRect(0, 0, 1920, 1080) << false << QPoint(1632, 952);
    // The offset counts from the screen's own top, not from zero: 25 + 32 = 57.
    QTest::newRow("macOS, screen top lower") << QRect(0, 25, 1280, 800) << true << QPoint(992, 57);
}

void TestHowlDialog::placement()
{
    QFETCH(QRect, screen);
    QFETCH(bool, macOS);
    QFETCH(QPoint, position);
    QCOMPARE(HowlDialog::popupPosition(screen, macOS), position);
}

void TestHowlDialog::present_data()
{
    QTest::addColumn<QString>("photo"); // path on the stand-in
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("titleLine");
    QTest::newRow("thumbnail and title") << "/photos/a1f3c9e0-beach-4d2a-9a51-000000000001-256x144.jpg"
                                         << "Beach at dawn"
                                         << "Beach at dawn ... ";
    QTest::newRow("empty title") << "/photos/a1f3c9e0-beach-4d2a-9a51-000000000001-256x144.jpg"
                                 << ""
                                 << " ... ";
    // A thumbnail that does not load changes neither the texts nor the place.
    QTest::newRow("thumbnail missing") << "/photos/no-such-photo-256x144.jpg"
                                       << "Gone"
                                       << "Gone ... ";
    // The title is the service's text, shown as it stands.
    QTest::newRow("title with markup") << "/photos/a1f3c9e0-beach-4d2a-9a51-000000000001-256x144.jpg"
                                       << TestSupport::markupText() << TestSupport::markupText() + " ... ";
}

void TestHowlDialog::present()
{
#ifndef Q_OS_MACOS
    // The place is checked on a screen of 1920 x 1080, where the popup belongs at (1632, 952): on an X
    // server of that size, since the offscreen platform's screen is always 800 x 600.
    if (!TestSupport::inOwnProcess()) {
        QString output;
        QVERIFY2(TestSupport::runInOwnProcess(
                     &output, {"xvfb-run", "-a", "-s", "-screen 0 1920x1080x24"}, {{"QT_QPA_PLATFORM", "xcb"}}),
            qPrintable(output));
        return;
    }
    QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1920, 1080));
#endif
    QFETCH(QString, photo);
    QFETCH(QString, title);
    QFETCH(QString, titleLine);
    dev.clearRequests();
    HowlDialog popup(nullptr);

    popup.present(dev.urlString() + photo, title);

    QVERIFY(popup.isVisible());
    QCOMPARE(popup.findChild<QLabel *>("titleLabel")->text(), titleLine);
    QVERIFY(TestSupport::showsPlainText(popup.findChild<QLabel *>("titleLabel")));
    QCOMPARE(popup.findChild<QLabel *>("newPhotosLabel")->text(), QString("Today's New Photos!"));
    // The heading, and a title of the length the daily check passes, have the room their text needs in
    // the font that is really used (the form's is missing here), inside the popup, the title below.
    for (const char *name : {"newPhotosLabel", "titleLabel"}) {
        auto *label = popup.findChild<QLabel *>(name);
        if (label->text().size() > 40)
            continue;
        QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text())
                && label->height() >= label->fontMetrics().height(),
            name);
        QVERIFY2(popup.rect().contains(label->geometry()), name);
    }
    QVERIFY(popup.findChild<QLabel *>("titleLabel")->y()
        > popup.findChild<QLabel *>("newPhotosLabel")->geometry().bottom());
    QVERIFY(popup.width() >= 256 && popup.width() <= 520 && popup.height() >= 64);
#ifndef Q_OS_MACOS
    // Its right edge 32 pixels in from the screen's, as the form's would be at (1632, 952).
    QCOMPARE(popup.pos(), QPoint(1888 - popup.width(), 952));
#else
    // A screen 1440 wide with its top at 0 puts it at (1152, 32).
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    if (screen.width() == 1440 && screen.top() == 0)
        QCOMPARE(popup.pos(), QPoint(1152, 32));
#endif
    QVERIFY(dev.waitForRequests(photo));
    QCOMPARE(
        popup.findChild<QWebView *>("webView")->page()->mainFrame()->requestedUrl(), QUrl(dev.urlString() + photo));
}

void TestHowlDialog::onlyAWebAddressIsLoaded_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("local file") << "file:///etc/hostname";
    QTest::newRow("a scheme of its own") << "panorell-run://open/photo.jpg";
}

// The daily photo's address is the service's: the popup shows no local file and follows no other scheme.
void TestHowlDialog::onlyAWebAddressIsLoaded()
{
    QFETCH(QString, address);
    HowlDialog popup(nullptr);
    popup.present(address, "Beach");
    QVERIFY(popup.isVisible());
    QCOMPARE(popup.findChild<QLabel *>("titleLabel")->text(), QString("Beach ... "));
    QWebFrame *frame = popup.findChild<QWebView *>("webView")->page()->mainFrame();
    // A load that must not happen gives no signal to wait for, so one wrongly started gets 200 ms
    // to show itself.
    QTest::qWait(200);
    QCOMPARE(frame->requestedUrl(), QUrl("about:blank"));
    QCOMPARE(frame->toPlainText(), QString());
}

void TestHowlDialog::clickClosesAndBringsTheMainWindowForward_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("on the thumbnail") << "webView";
    QTest::newRow("on the title") << "titleLabel";
    // An empty name stands for the popup itself.
    QTest::newRow("on the frame") << "";
}

void TestHowlDialog::clickClosesAndBringsTheMainWindowForward()
{
    QFETCH(QString, target);
    // Hidden first, so that finding it visible afterwards can be put down to the click.
    app()->browser->hide();
    HowlDialog popup(nullptr);
    popup.present(dev.urlString() + "/photos/a1f3c9e0-beach-4d2a-9a51-000000000001-256x144.jpg", "Beach");
    QVERIFY(QTest::qWaitForWindowExposed(&popup));
    dev.clearRequests();

    QWidget *widget = target.isEmpty() ? static_cast<QWidget *>(&popup) : popup.findChild<QWidget *>(target);
    QVERIFY(widget);
    // (250, 60) lies inside the popup but right of the labels, which end at x = 246, and below the
    // thumbnail, which ends at y = 59, so no child takes the click.
    QTest::mouseClick(widget, Qt::LeftButton, {}, target.isEmpty() ? QPoint(250, 60) : widget->rect().center());

    // Closing and showing happen within the click and are checked at once; the page request
    // travels through the event loop and needs a wait.
    QVERIFY(!popup.isVisible());
    QVERIFY(app()->browser->isVisible());
    QVERIFY(dev.waitForRequests("/gallery/home"));
}

void TestHowlDialog::declaredHugeThumbnailIsCutOff_data()
{
    QTest::addColumn<QString>("fault"); // what the stand-in sends instead of the thumbnail
    QTest::addColumn<QSize>("claimed");
    QTest::addColumn<qint64>("size"); // unpacked or sent
    QTest::addColumn<QString>("refusal"); // the log line of the cut; empty when the picture is shown
    QTest::newRow("20000 x 20000, 1.6 GB decoded") << "huge_image" << QSize(20000, 20000) << qint64(0)
                                                   << "^BoundedImageAccess, refused: .*huge.* QSize\\(20000, 20000\\)";
    QTest::newRow("the service's 256 x 144") << "huge_image" << QSize(256, 144) << qint64(0) << "";
    // A picture of 256 x 144 followed by zeros: about 1 MB on the wire, 1 GiB unpacked.
    QTest::newRow("1 GiB of gzip") << "gzip_bomb" << QSize() << (qint64(1) << 30)
                                   << "^BoundedImageAccess, refused: .*huge.* encoded as \"gzip\"";
    QTest::newRow("48 MiB plain") << "oversized" << QSize() << qint64(48 << 20)
                                  << "^BoundedImageAccess, cut off: .*huge.* larger than 33554432 bytes";
}

// A thumbnail of a few kilobytes whose header claims 20000 x 20000 pixels: the web engine would decode
// all of them (3 GB measured); its reply is cut off and the popup stays small. So is a reply that
// unpacks or runs to far more than any picture, whatever its header claims.
void TestHowlDialog::declaredHugeThumbnailIsCutOff()
{
    QFETCH(QString, fault);
    QFETCH(QSize, claimed);
    QFETCH(qint64, size);
    QFETCH(QString, refusal);
    const QString photo = "/photos/a1f3c9e0-huge-4d2a-9a51-000000000002-256x144.jpg";
    if (fault == "huge_image")
        QVERIFY(dev.hugeImage(photo, claimed));
    else if (fault == "gzip_bomb")
        QVERIFY(dev.gzipBomb(photo, size));
    else
        QVERIFY(dev.oversizedBody(photo, size, 0, "image/jpeg")); // as the picture's address would answer
    if (!refusal.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(refusal));
    HowlDialog popup(nullptr);
    auto *view = popup.findChild<QWebView *>("webView");
    QSignalSpy finished(view, &QWebView::loadFinished);
    popup.present(dev.urlString() + photo, "Huge");
    QVERIFY(finished.wait(20000));
    // A picture cut off after 32 MiB may have been shown in part: the engine may count its load as
    // finished or not. The cut itself is the log line above.
    if (fault != "oversized")
        QCOMPARE(finished.first().first().toBool(), refusal.isEmpty());
    // The engine decodes when it paints.
    QVERIFY(QTest::qWaitForWindowExposed(&popup));
    view->grab();
    QVERIFY2(TestSupport::peakMemoryMiB() < 400, qPrintable(QString("peak %1 MiB").arg(TestSupport::peakMemoryMiB())));
    QVERIFY(dev.clearRules());
}

PANORELL_APP_TEST_MAIN(TestHowlDialog)

#include "tst_howldialog.moc"
