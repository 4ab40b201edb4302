/*
 * Opens the help, information and feedback dialogs on pages from a local DevService and checks
 * what they request, where a clicked link goes and how they close when a page fails to load. A
 * row's `kind` goes through open(), which builds that dialog, starts its load and shows it; the
 * test then watches the web view with a signal spy and asks the service what it received. The
 * service is started once and shared, so the exact request counts depend on init() resetting it
 * before each row. A UrlCatcher collects the links handed outside and has to exist before one is
 * activated.
 */
#include "support/apptest.h"

#include "apps/desktopclient/feedbackdialog.h"
#include "apps/desktopclient/helpdialog.h"
#include "apps/desktopclient/webdialog.h"
#include "support/devservice.h"
#include "support/urlcatcher.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QWebElement>
#include <QWebFrame>
#include <QWebView>

#include <memory>

namespace {

QWebView *viewOf(QDialog *dialog)
{
    // The search goes by object name through all descendants and gives null when nothing matches,
    // so the view in each dialog has to keep this name.
    return dialog->findChild<QWebView *>("webView");
}

// The information row looks up both ids. The link names no host, so it resolves against the
// address the page came from, which is why the test expects dev.url("/howto/screensaver").
const char kNotificationPage[] = "<!DOCTYPE html><html><body><h1 id=\"news\">New this week</h1>"
                                 "<p><a id=\"more\" href=\"/howto/screensaver\">Read more</a></p></body></html>";

} // namespace

class TestWebDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void helpStartsOnTheSiteHowTo();
    void pageFromTheStandIn_data();
    void pageFromTheStandIn();
    void onlyWebAndMailLinksReachTheOpener_data();
    void onlyWebAndMailLinksReachTheOpener();
    void pageThatCannotLoad_data();
    void pageThatCannotLoad();

private:
    // The dialog of `kind` showing `path` of the stand-in, loaded as its caller loads it.
    std::unique_ptr<QDialog> open(const QString &kind, const QString &path);

    DevService dev;
};

void TestWebDialogs::initTestCase()
{
    AppTest::prepareProgramState();
    QVERIFY2(dev.start(), qPrintable(dev.errorString()));
}

// Qt Test calls this before every data row, not once per function, and skips the row when a check
// in here fails.
void TestWebDialogs::init()
{
    QVERIFY(dev.reset());
    QVERIFY(dev.setNotification(kNotificationPage));
}

// `path` starts with a slash and may carry a query, since it is appended to the service's address
// as it stands. A kind other than "help" and "information" gives a feedback dialog. On return the
// load has only been started; its result comes through the event loop, so a spy attached right
// after the call still sees loadFinished.
std::unique_ptr<QDialog> TestWebDialogs::open(const QString &kind, const QString &path)
{
    const QString url = dev.urlString() + path;
    std::unique_ptr<QDialog> dialog;
    if (kind == "help") {
        dialog = std::make_unique<HelpDialog>(nullptr);
        // Its own page is on the build's site, which no test can serve; the same view is given the
        // stand-in's copy of the page.
        viewOf(dialog.get())->load(QUrl(url));
    } else if (kind == "information") {
        // The typed pointer is kept because setUrl() cannot be reached through QDialog; ownership
        // passes to `dialog` at once.
        auto *web = new WebDialog(nullptr);
        dialog.reset(web);
        web->setUrl(url);
    } else {
        auto *feedback = new FeedbackDialog(nullptr);
        dialog.reset(feedback);
        // pageFromTheStandIn() compares the dialog's "label" with this same text, so the two
        // strings have to change together.
        feedback->setTitle("Send us your feedback!");
        feedback->setUrl(url);
    }
    dialog->show();
    return dialog;
}

void TestWebDialogs::helpStartsOnTheSiteHowTo()
{
    HelpDialog dialog(nullptr);
    // This is the address asked for, not one that has arrived, so the check needs no answer from
    // the site and no running event loop.
    QCOMPARE(viewOf(&dialog)->page()->mainFrame()->requestedUrl(),
        QUrl(QString::fromUtf8(BuildConfig::kSiteUrl) + "/howto"));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
}

// `check` and `link` are selectors into the loaded page and `target` is the path the link leads
// to. `inBrowser` picks the outcome: true expects the link at the opener with the page unchanged,
// false expects the dialog's own view to follow it.
void TestWebDialogs::pageFromTheStandIn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("check"); // an element of the loaded page
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("inBrowser");
    QTest::newRow("help") << "help"
                          << "/howto"
                          << "#more"
                          << "#more"
                          << "/howto/screensaver" << true;
    QTest::newRow("information") << "information"
                                 << "/notifications?desktop_version=1.7.0.101&first_time_at=1700000000"
                                 << "#news"
                                 << "#more"
                                 << "/howto/screensaver" << true;
    QTest::newRow("feedback") << "feedback"
                              << "/feedback?email=ada@example.com"
                              << "#email"
                              << "#next"
                              << "/feedback/thanks" << false;
    QTest::newRow("survey") << "feedback"
                            << "/surveys?plan=desktop&email=ada@example.com"
                            << "#email"
                            << "#next"
                            << "/surveys/thanks" << false;
}

void TestWebDialogs::pageFromTheStandIn()
{
    QFETCH(QString, kind);
    QFETCH(QString, path);
    QFETCH(QString, check);
    QFETCH(QString, link);
    QFETCH(QString, target);
    QFETCH(bool, inBrowser);
    UrlCatcher browser;
    std::unique_ptr<QDialog> dialog = open(kind, path);
    QWebView *view = viewOf(dialog.get());
    QSignalSpy loaded(view, &QWebView::loadFinished);
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QVERIFY(TestSupport::waitForCount(loaded, 1, 10000));
    QCOMPARE(loaded.first().first().toBool(), true);

    // The request the stand-in received is the page the caller named.
    const QUrl asked(dev.urlString() + path);
    // Requests are looked up by path alone, so the query is compared separately. The information
    // row splits into "/notifications" and the part starting with "desktop_version=". Exactly one
    // request is allowed, so loading the page twice fails too.
    const QList<DevRequest> requests = dev.requests(asked.path());
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().query, asked.query());
    QWebFrame *frame = view->page()->mainFrame();
    QVERIFY(!frame->findFirstElement(check).isNull());
    if (kind == "feedback")
        QCOMPARE(dialog->findChild<QLabel *>("label")->text(), QString("Send us your feedback!"));

    // A real click on the link.
    const QWebElement anchor = frame->findFirstElement(link);
    QVERIFY(!anchor.isNull());
    // The element's geometry is relative to the frame's content; it serves as a position in the
    // view because the page has not been scrolled.
    QTest::mouseClick(view, Qt::LeftButton, {}, anchor.geometry().center());

    if (inBrowser) {
        // The whole list is compared, so a link handed over twice fails as well as one not handed
        // over.
        QTRY_COMPARE(browser.urls, QList<QUrl> {dev.url(target)});
        // The dialog keeps its page and fetches nothing of the link.
        QTest::qWait(200);
        // That nothing happens cannot be waited for, so the pause above gives a stray navigation
        // time to show up in the address or the request count.
        QCOMPARE(frame->url(), asked);
        QCOMPARE(dev.requestCount(target), 0);
    } else {
        QVERIFY(dev.waitForRequests(target, 1, 5000));
        QTRY_COMPARE(frame->url().path(), target);
        // The first page's signal is still in the spy, so the followed link brings the count to 2.
        // Only then is the new document searched for its element.
        QVERIFY(TestSupport::waitForCount(loaded, 2, 5000));
        QVERIFY(!frame->findFirstElement("#thanks").isNull());
        QVERIFY(browser.urls.isEmpty());
    }
}

void TestWebDialogs::onlyWebAndMailLinksReachTheOpener_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opened");
    // Feedback has no rows here because its link is followed inside the view, as
    // pageFromTheStandIn() checks.
    for (const QString kind : {"help", "information"}) {
        QTest::newRow(qPrintable(kind + ", web")) << kind << "https://example.com/howto" << true;
        QTest::newRow(qPrintable(kind + ", mail")) << kind << "mailto:support@example.com" << true;
        // On a Mac the opener starts the application a file or a custom scheme names.
        QTest::newRow(qPrintable(kind + ", local file")) << kind << "file:///Applications/Calculator.app" << false;
        QTest::newRow(qPrintable(kind + ", a scheme of its own")) << kind << "panorell-run://open" << false;
    }
}

// What the dialogs do with a link their page hands over (the web engine refuses some clicks itself, a
// link to a local file on a remote page among them; the dialog must not rely on that).
void TestWebDialogs::onlyWebAndMailLinksReachTheOpener()
{
    QFETCH(QString, kind);
    QFETCH(QString, link);
    QFETCH(bool, opened);
    // Every scheme of the rows is caught, so that nothing reaches a real opener.
    UrlCatcher opener;
    // The web row's https is not listed, although its link is expected in `opener.urls` too: the
    // catcher has to take that scheme by itself.
    const QStringList others {"mailto", "file", "panorell-run"};
    for (const QString &scheme : others)
        QDesktopServices::setUrlHandler(scheme, &opener, "open");
    // A failed check returns from the function early, and the guard still unregisters the schemes
    // then. Being declared after `opener`, it runs before the catcher is destroyed, so no handler
    // is left pointing at a dead object.
    const auto release = qScopeGuard([&] {
        for (const QString &scheme : others)
            QDesktopServices::unsetUrlHandler(scheme);
    });
    std::unique_ptr<QDialog> dialog = open(kind, "/notifications?desktop_version=1.7.0.101&first_time_at=1");
    // Raising the signal by hand skips the engine's own filtering. The next line compares without
    // waiting, so the dialog has to deal with the link inside this call.
    emit viewOf(dialog.get())->linkClicked(QUrl(link));
    QCOMPARE(opener.urls, opened ? QList<QUrl> {QUrl(link)} : QList<QUrl>());
}

void TestWebDialogs::pageThatCannotLoad_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("result");
    // `result` is what exec() returns once the dialog's button is clicked, and it differs by
    // dialog: the information dialog accepts, the feedback dialog rejects.
    QTest::newRow("information") << "information" << int(QDialog::Accepted);
    QTest::newRow("feedback") << "feedback" << int(QDialog::Rejected);
}

void TestWebDialogs::pageThatCannotLoad()
{
    QFETCH(QString, kind);
    QFETCH(int, result);
    // Both rules have to be set before open() starts the request. Each row uses just one of them.
    QVERIFY(dev.dropConnection("/feedback"));
    QVERIFY(dev.dropConnection("/notifications"));
    const QString path = kind == "feedback" ? "/feedback?email=x@example.com"
                                            : "/notifications?desktop_version=1.7.0.101&first_time_at=1";
    std::unique_ptr<QDialog> dialog = open(kind, path);
    QSignalSpy loaded(viewOf(dialog.get()), &QWebView::loadFinished);
    QVERIFY(TestSupport::waitForCount(loaded, 1, 10000));
    QCOMPARE(loaded.first().first().toBool(), false);
    // The view has to stay blank after the failure, with no error text in place of the page.
    QCOMPARE(viewOf(dialog.get())->page()->mainFrame()->toPlainText(), QString());

    // Its one button still ends it, the way its caller runs it.
    dialog->hide();
    // exec() blocks until the dialog closes, so whatever clicks the button has to be set up
    // beforehand.
    AppTest::ModalAnswerer answerer([](QWidget *window) {
        auto *buttons = window->findChild<QDialogButtonBox *>("buttonBox");
        buttons->buttons().constFirst()->click();
    });
    QCOMPARE(dialog->exec(), result);
    // One answered window means that the failed load brought up no further modal window, such as a
    // message box.
    QCOMPARE(answerer.windows().size(), 1);
    QVERIFY(!dialog->isVisible());
}

PANORELL_TEST_MAIN(TestWebDialogs)
#include "tst_webdialogs.moc"
