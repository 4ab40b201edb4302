/*
 * Steps through the four-page welcome tour over HTTP and HTTPS and checks its pictures, its
 * buttons, the "Show at startup" box and its behaviour when a picture cannot be fetched. Each test
 * puts its settings in place before it builds an Onboarding, then calls initialize() and show(),
 * clicks real buttons and reads the outcome from the web view, the settings file and the service's
 * request counts. The two services run for the whole test program, and init() resets them and the
 * settings before each row.
 */
#include "support/apptest.h"

#include "apps/desktopclient/onboarding.h"
#include "support/devservice.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QWebFrame>
#include <QWebView>

namespace {

QWebView *viewOf(QWidget *tour)
{
    return tour->findChild<QWebView *>("webView");
}

QPushButton *button(QWidget *tour, const char *name)
{
    return tour->findChild<QPushButton *>(name);
}

// The width of the picture the view shows, as the engine decoded it; 0 when it shows none.
int shownPictureWidth(QWidget *tour)
{
    // The natural width is the picture's own, whatever size it is drawn at, so an 800 pixel
    // picture reports 800 even in the 640 pixel wide tour.
    return viewOf(tour)
        ->page()
        ->mainFrame()
        ->evaluateJavaScript("document.images.length ? document.images[0].naturalWidth : 0")
        .toInt();
}

// "kShowWelcomeScreen" as the settings file holds it, read past the process's own store.
QVariant storedShowSetting()
{
    return QSettings(Settings::settings->fileName(), Settings::settings->format()).value("kShowWelcomeScreen");
}

} // namespace

class TestWelcomeTour : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void walkThroughThePages_data();
    void walkThroughThePages();
    void showAtStartupBox_data();
    void showAtStartupBox();
    void pictureThatFailsLeavesTheViewEmpty();

private:
    DevService dev;
    // Only the "https" row of walkThroughThePages() shows pages from this one; the other tests
    // stay on `dev`.
    DevService secureDev;
};

void TestWelcomeTour::initTestCase()
{
    AppTest::prepareProgramState();
    QVERIFY2(dev.start(), qPrintable(dev.errorString()));
    QVERIFY2(secureDev.start(DevService::Https), qPrintable(secureDev.errorString()));
    // The web view trusts the HTTPS stand-in's own CA, as it would a real service's certificate.
    QSslConfiguration::setDefaultConfiguration(secureDev.trustingSslConfiguration());
}

void TestWelcomeTour::init()
{
    QVERIFY(dev.reset());
    QVERIFY(secureDev.reset());
    // Plain HTTP is the starting point for every test; walkThroughThePages() then sets
    // kServiceUrlX itself for its row.
    dev.pointSettingsAt();
    // showAtStartupBox() leaves this setting false in some rows, so it is put back each time.
    Settings::set("kShowWelcomeScreen", true);
}

void TestWelcomeTour::walkThroughThePages_data()
{
    QTest::addColumn<bool>("secure");
    QTest::newRow("http") << false;
    QTest::newRow("https") << true;
}

void TestWelcomeTour::walkThroughThePages()
{
    QFETCH(bool, secure);
    DevService &service = secure ? secureDev : dev;
    // This has to come before the tour is built and initialized, so that its first page is already
    // asked of the chosen service.
    Settings::set("kServiceUrlX", service.urlString());

    Onboarding tour(nullptr);
    tour.initialize();
    tour.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tour));
    QCOMPARE(tour.windowTitle(), QString("Welcome Tour"));
    QCOMPARE(tour.size(), QSize(640, 540));
    QVERIFY(tour.isModal());
    QPushButton *next = button(&tour, "nextPushButton");
    QPushButton *previous = button(&tour, "previousPushButton");
    QVERIFY(next && previous);
    QSignalSpy loaded(viewOf(&tour), &QWebView::loadFinished);

    // Page `page` (1 to 4) is the one on show: its picture came from the service and the buttons fit it.
    auto expectPage = [&](int page) {
        const QString path = QString("/onboarding/onboarding-%1.png").arg(page);
        QVERIFY(TestSupport::waitForCount(loaded, 1, 10000));
        // Taking the signal out empties the spy, so the wait for one load in the next call stands
        // for the next page and not for this one.
        QCOMPARE(loaded.takeFirst().first().toBool(), true);
        QCOMPARE(viewOf(&tour)->url().toString(), service.urlString() + path);
        QVERIFY(viewOf(&tour)->url().toString().startsWith(secure ? "https://" : "http://"));
        // At least one and not exactly one, because the walk comes back to every page.
        QVERIFY(service.requestCount(path) >= 1);
        QCOMPARE(shownPictureWidth(&tour), 800);
        QCOMPARE(previous->isVisible(), page > 1);
        QCOMPARE(next->text(), page == 4 ? QString("Close") : QString("Next"));
    };

    // The pages shown are 1, 2, 3, 4, then 3, 2, 1, then 2, 3, 4 again, so both directions and a
    // second pass are covered before the tour is closed.
    expectPage(1);
    for (int page = 2; page <= 4; ++page) {
        QTest::mouseClick(next, Qt::LeftButton);
        expectPage(page);
    }
    QTest::mouseClick(previous, Qt::LeftButton);
    expectPage(3);
    QTest::mouseClick(previous, Qt::LeftButton);
    expectPage(2);
    QTest::mouseClick(previous, Qt::LeftButton);
    expectPage(1);
    for (int page = 2; page <= 4; ++page) {
        QTest::mouseClick(next, Qt::LeftButton);
        expectPage(page);
    }
    // On page 4 this button reads "Close", so the click ends the tour; the request count below
    // makes sure it did not also ask for a fifth page.
    QTest::mouseClick(next, Qt::LeftButton);
    QVERIFY(!tour.isVisible());
    QCOMPARE(service.requestCount("/onboarding/onboarding-5.png"), 0);
}

// The box has three states, and a click moves it from unchecked to partly checked to checked and
// round again. From checked, two clicks therefore end at partly checked and three at checked. Only
// fully checked is stored as true; partly checked counts as false.
void TestWelcomeTour::showAtStartupBox_data()
{
    QTest::addColumn<bool>("before");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<Qt::CheckState>("state");
    QTest::addColumn<bool>("stored");
    QTest::newRow("checked, unchecked") << true << 1 << Qt::Unchecked << false;
    QTest::newRow("checked, partly checked") << true << 2 << Qt::PartiallyChecked << false;
    QTest::newRow("checked, round to checked") << true << 3 << Qt::Checked << true;
    QTest::newRow("unchecked, partly checked") << false << 1 << Qt::PartiallyChecked << false;
    QTest::newRow("unchecked, checked") << false << 2 << Qt::Checked << true;
}

void TestWelcomeTour::showAtStartupBox()
{
    QFETCH(bool, before);
    QFETCH(int, clicks);
    QFETCH(Qt::CheckState, state);
    QFETCH(bool, stored);
    Settings::set("kShowWelcomeScreen", before);

    Onboarding tour(nullptr);
    tour.initialize();
    tour.show();
    auto *box = tour.findChild<QCheckBox *>("showCheckBox");
    QVERIFY(box);
    QCOMPARE(box->text(), QString("Show at startup"));
    QCOMPARE(box->checkState(), before ? Qt::Checked : Qt::Unchecked);

    for (int i = 0; i < clicks; ++i)
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    QCOMPARE(box->checkState(), state);
    // The tour is still open here, so the choice has to be stored by the click and not when the
    // tour closes.
    QCOMPARE(storedShowSetting(), QVariant(stored));

    // The tour goes on to its end after the change.
    QTest::mouseClick(button(&tour, "nextPushButton"), Qt::LeftButton);
    QTRY_COMPARE(viewOf(&tour)->url().path(), QString("/onboarding/onboarding-2.png"));
}

void TestWelcomeTour::pictureThatFailsLeavesTheViewEmpty()
{
    // Only page 2 is made to fail; pages 1 and 3 load normally and serve as the comparison on
    // either side of it.
    QVERIFY(dev.dropConnection("/onboarding/onboarding-2.png"));
    Onboarding tour(nullptr);
    tour.initialize();
    tour.show();
    QWebView *view = viewOf(&tour);
    QSignalSpy loaded(view, &QWebView::loadFinished);
    // Page 1's picture has to be on show first, or the width of 0 expected later would not prove
    // that it was removed.
    QTRY_COMPARE_WITH_TIMEOUT(shownPictureWidth(&tour), 800, 10000);

    QPushButton *next = button(&tour, "nextPushButton");
    QTest::mouseClick(next, Qt::LeftButton);
    // The spy holds one argument list per signal, so this looks for a load that ended with false;
    // the successful load of page 1 does not satisfy it.
    QVERIFY(TestSupport::waitUntil([&] { return loaded.contains({false}); }, 10000));
    // Page 1's picture does not stay on show under page 2.
    QTRY_COMPARE(shownPictureWidth(&tour), 0);
    QCOMPARE(view->page()->mainFrame()->toPlainText(), QString());

    // The buttons keep working past the broken page.
    QCOMPARE(next->text(), QString("Next"));
    QVERIFY(button(&tour, "previousPushButton")->isVisible());
    QTest::mouseClick(next, Qt::LeftButton);
    // Going from page 2 to page 3 shows that the tour advances by its own page number and does not
    // depend on the failed load.
    QTRY_COMPARE_WITH_TIMEOUT(view->url().path(), QString("/onboarding/onboarding-3.png"), 10000);
    QTRY_COMPARE(shownPictureWidth(&tour), 800);

    // Back on the page that failed, once the service answers again, it is asked for again and shown.
    QVERIFY(dev.clearRules());
    QTest::mouseClick(button(&tour, "previousPushButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(view->url().path(), QString("/onboarding/onboarding-2.png"), 10000);
    // A width of 800 means the picture was really decoded this time; the address alone would not
    // tell a shown page from a failed one.
    QTRY_COMPARE(shownPictureWidth(&tour), 800);
}

PANORELL_TEST_MAIN(TestWelcomeTour)
#include "tst_welcometour.moc"
