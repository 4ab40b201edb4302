// The off-screen calendar: its form, the frame size and page address for each option, the delayed
// load, when it reports a finished load, and what it draws, against the stand-in service.

#include "app/calendarwidget.h"

#include "buildconfig.h"
#include "core/settings.h"
#include "support/devservice.h"
#include "support/hermetichome.h"
#include "support/waiting.h"

#include <QApplication>
#include <QGridLayout>
#include <QImage>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QWebView>

namespace {

// A page whose whole drawing is one known colour, so the rendering can be checked pixel by pixel.
const QByteArray kSolidPage = "<html><body style='margin:0;overflow:hidden;background:#1e90ff'></body></html>";

} // namespace

// Checks CalendarWidget against a local service. initTestCase() starts the service once, init()
// clears its rules, its recorded requests and five settings, and the tests then set options, call
// updatePixmap() and watch the web view for the page that follows. Each test builds its own
// widget.
class TestCalendarWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void form();
    void reloadSizeAndAddress_data();
    void reloadSizeAndAddress();
    void lastOfQuickReloadsWins();
    void finishedLoadSignal_data();
    void finishedLoadSignal();
    void grabbedPixmapHoldsThePage();
    void grabsTheServiceCalendar();

private:
    QWebView *webView(CalendarWidget &widget) { return widget.findChild<QWebView *>("webView"); }
    QImage renderedCalendar();

    DevService service;
};

void TestCalendarWidget::initTestCase()
{
    // The service has to be running before the settings can be pointed at it.
    QVERIFY2(service.start(), qPrintable(service.errorString()));
    service.pointSettingsAt();
}

void TestCalendarWidget::init()
{
    QVERIFY(service.clearRules());
    service.clearRequests();
    // Removed rather than set, so a test that leaves a key alone runs on the default. Qt Test
    // calls init() before each data row too, so one row's options do not reach the next.
    for (const char *key : {"kFontSize", "kPastMonths", "kFutureMonths", "kStartWeekOn", "kEnable"})
        Settings::settings->remove(key);
}

void TestCalendarWidget::form()
{
    CalendarWidget widget;
    QCOMPARE(widget.objectName(), QString("CalendarWidget"));
    QCOMPARE(widget.size(), QSize(580, 544));
    QCOMPARE(widget.windowTitle(), QString("Form"));
    QCOMPARE(widget.styleSheet(), QString("background:transparent;"));
    QVERIFY(widget.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(!widget.autoFillBackground());
    // The low bits of the flags hold the window type. Masking them off leaves the hints alone, so
    // the comparison does not depend on which type the widget was given.
    const Qt::WindowFlags hints = widget.windowFlags() & Qt::WindowFlags(~Qt::WindowType_Mask);
    QCOMPARE(hints, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);

    auto *layout = widget.findChild<QGridLayout *>("gridLayout");
    QVERIFY(layout);
    QCOMPARE(layout->contentsMargins(), QMargins(0, 32, 0, 0));
    QWebView *view = webView(widget);
    QVERIFY(view);
    QCOMPARE(layout->itemAtPosition(0, 0)->widget(), view);
    // Until updatePixmap() the view's address has no query. The load tests use that to tell the
    // service's page from this first one.
    QCOMPARE(view->url(), QUrl(QString(BuildConfig::kSiteUrl) + "/calendar"));
}

void TestCalendarWidget::reloadSizeAndAddress_data()
{
    // A QVariant rather than an int, so that an invalid value can mean that the key is not set at
    // all.
    QTest::addColumn<QVariant>("fontSize");
    QTest::addColumn<int>("past");
    QTest::addColumn<int>("future");
    QTest::addColumn<int>("firstDay");
    QTest::addColumn<QSize>("calendar"); // what the web view shows: months x the month's height
    QTest::addColumn<QString>("query");

    // The height is one month's height times past + 1 + future. With no font size stored the query
    // carries size=1, and one month measures 379 x 381.
    QTest::newRow("defaults") << QVariant() << 0 << 0 << 0 << QSize(379, 381)
                              << "size=1&past_months=0&future_months=0&first_day=0";
    QTest::newRow("medium, one before and after")
        << QVariant(1) << 1 << 1 << 0 << QSize(379, 1143) << "size=1&past_months=1&future_months=1&first_day=0";
    // 2 months before, the current one and 2 after, at 609 pixels each, make 3045.
    QTest::newRow("large, two before and after, Monday")
        << QVariant(2) << 2 << 2 << 1 << QSize(608, 3045) << "size=2&past_months=2&future_months=2&first_day=1";
    QTest::newRow("small") << QVariant(0) << 0 << 3 << 0 << QSize(264, 1040)
                           << "size=0&past_months=0&future_months=3&first_day=0";
    // The drawing falls back to the 264 x 260 of size 0, while the query still carries the 5.
    QTest::newRow("unknown size is drawn small, sent as it is")
        << QVariant(5) << 0 << 0 << 0 << QSize(264, 260) << "size=5&past_months=0&future_months=0&first_day=0";
}

void TestCalendarWidget::reloadSizeAndAddress()
{
    QFETCH(QVariant, fontSize);
    QFETCH(int, past);
    QFETCH(int, future);
    QFETCH(int, firstDay);
    QFETCH(QSize, calendar);
    QFETCH(QString, query);

    if (fontSize.isValid())
        Settings::set("kFontSize", fontSize);
    Settings::set("kPastMonths", past);
    Settings::set("kFutureMonths", future);
    Settings::set("kStartWeekOn", firstDay);

    CalendarWidget widget;
    QWebView *view = webView(widget);
    // No event loop runs between this call and the size checks, so updatePixmap() has to resize
    // the view and the frame before it returns.
    widget.updatePixmap();
    // The whole calendar, below the frame's 32 pixel top margin.
    QCOMPARE(view->size(), calendar);
    QCOMPARE(widget.size(), calendar + QSize(0, 32));
    // The page is asked for only after the delay.
    QVERIFY(view->url().path() != "/calendar" || view->url().query().isEmpty());
    const QUrl expected = service.url("/calendar?" + query);
    QTRY_COMPARE_WITH_TIMEOUT(view->url(), expected, 2000);
    QVERIFY(service.waitForRequests("/calendar"));
    // The view's address does not show what was sent; the service's record does. init() emptied
    // that record, so the last entry comes from this row.
    QCOMPARE(service.requests("/calendar").constLast().query, query);
}

void TestCalendarWidget::lastOfQuickReloadsWins()
{
    CalendarWidget widget;
    QWebView *view = webView(widget);

    Settings::set("kPastMonths", 1);
    widget.updatePixmap();
    Settings::set("kPastMonths", 2);
    // Called again before the event loop has run, so the first call's delayed load is still
    // pending and must be replaced, not followed by a second one.
    widget.updatePixmap();

    const QString second = "size=1&past_months=2&future_months=0&first_day=0";
    QTRY_COMPARE_WITH_TIMEOUT(view->url(), service.url("/calendar?" + second), 2000);
    QVERIFY(service.waitForRequests("/calendar"));
    // Leaves time for a superseded load to arrive late, so that the loop below would see it.
    QTest::qWait(300);
    for (const DevRequest &request : service.requests("/calendar"))
        QCOMPARE(request.query, second);
    QCOMPARE(view->size(), QSize(379, 3 * 381));
}

void TestCalendarWidget::finishedLoadSignal_data()
{
    QTest::addColumn<bool>("enable");
    QTest::addColumn<bool>("pageFails");
    QTest::addColumn<bool>("emitted");

    QTest::newRow("loaded, calendar on") << true << false << true;
    QTest::newRow("loaded, calendar off") << false << false << false;
    QTest::newRow("failed, calendar on") << true << true << false;
}

void TestCalendarWidget::finishedLoadSignal()
{
    QFETCH(bool, enable);
    QFETCH(bool, pageFails);
    QFETCH(bool, emitted);

    Settings::set("kEnable", enable);
    QVERIFY(service.setRawAnswer("/calendar", 200, kSolidPage, "text/html"));
    if (pageFails)
        QVERIFY(service.dropConnection("/calendar"));

    CalendarWidget widget;
    QWebView *view = webView(widget);
    // The first page (the site's own calendar address) is not the stand-in's; let it end first.
    QSignalSpy finished(view, &QWebView::loadFinished);
    QSignalSpy reported(&widget, &CalendarWidget::loadFinished_Signal);
    widget.updatePixmap();
    QVERIFY(service.waitForRequests("/calendar"));
    // The latest result must be the one this row expects, on an address with a query. Only the
    // last entry is read, since the end of the first page's load can land in the same spy.
    QTRY_VERIFY_WITH_TIMEOUT(
        !finished.isEmpty() && view->url().hasQuery() && finished.constLast().constFirst().toBool() == !pageFails,
        5000);
    // For the two rows that expect no report, an empty spy means something only after the widget
    // has had time to react.
    QTest::qWait(50);
    QCOMPARE(!reported.isEmpty(), emitted);
}

// A new calendar's rendering once the page for the current options has loaded; null if it never did.
QImage TestCalendarWidget::renderedCalendar()
{
    CalendarWidget widget;
    QWebView *view = webView(widget);
    QSignalSpy finished(view, &QWebView::loadFinished);
    widget.updatePixmap();
    const bool loaded = TestSupport::waitUntil(
        [&] { return view->url().hasQuery() && !finished.isEmpty() && finished.constLast().constFirst().toBool(); });
    // A null image has the size 0 x 0, so the caller's size check fails when the page did not
    // load.
    return loaded ? widget.grabPixmap().toImage() : QImage();
}

void TestCalendarWidget::grabbedPixmapHoldsThePage()
{
    Settings::set("kFontSize", 0);
    Settings::set("kFutureMonths", 1);
    QVERIFY(service.setRawAnswer("/calendar", 200, kSolidPage, "text/html"));

    const QImage image = renderedCalendar();
    // Both months whole: the frame's 32 pixel top margin takes nothing of the page.
    QCOMPARE(image.size(), QSize(264, 2 * 260));
    const QColor page(0x1e, 0x90, 0xff);
    // The image is 264 x 520, so its last pixel is (263, 519), and (132, 260) lies in the second
    // month's first row. rgb() leaves alpha out of the comparison.
    for (const QPoint &at : {QPoint(0, 0), QPoint(263, 0), QPoint(132, 260), QPoint(0, 519), QPoint(263, 519)})
        QCOMPARE(image.pixelColor(at).rgb(), page.rgb());
}

void TestCalendarWidget::grabsTheServiceCalendar()
{
    Settings::set("kFutureMonths", 1);
    QVERIFY(service.setToday(QDate(2026, 3, 18)));
    const QImage image = renderedCalendar();
    // Two months of the medium size, whole.
    QCOMPARE(image.size(), QSize(379, 2 * 381));

    // Around the month panels the page is transparent, so only the calendar lands on the photo.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(378, 380)), 0);
    int panel = 0, text = 0, today = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // fromRgba() keeps the alpha, which QColor's plain QRgb constructor would drop. The
            // classes below rest on it: panel pixels are dark and partly transparent, text and
            // today's mark are opaque.
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            if (c.alpha() > 150 && c.alpha() < 220 && c.red() < 60 && c.blue() < 80)
                ++panel;
            else if (c.alpha() == 255 && c.red() > 240 && c.green() > 240 && c.blue() > 240)
                ++text;
            else if (c.alpha() == 255 && qAbs(c.red() - 0xe7) < 8 && qAbs(c.green() - 0x6f) < 8
                && qAbs(c.blue() - 0x51) < 8)
                ++today;
        }
    }
    // More than half of the 379 x 762 pixels, that is over 144399, must be panel. The counts are
    // minimums, and a failure prints the one it found.
    QVERIFY2(panel > image.width() * image.height() / 2, qPrintable(QString::number(panel)));
    QVERIFY2(text > 1000, qPrintable(QString::number(text)));
    QVERIFY2(today > 300, qPrintable(QString::number(today)));
}

PANORELL_TEST_MAIN(TestCalendarWidget)
#include "tst_calendarwidget.moc"
