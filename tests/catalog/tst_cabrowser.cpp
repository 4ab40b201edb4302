/*
 * Drives the main window through TestBrowser, with its pages served by a local DevService, and
 * checks what a user sees against what the service received. The service starts once, while init()
 * and cleanup() give each test a window of its own; the User object, the settings and the kept log
 * messages outlive a window, so tests set these themselves where they matter. Clicks that should
 * load a page go through loadWith(), which waits for the load to finish. Pictures on buttons are
 * compared pixel by pixel with the image resources.
 */
#include "support/plaintext.h"
#include "support/programstate.h"
#include "support/testbrowser.h"

#include "core/cookiejar.h"
#include "core/filelocations.h"
#include "core/settings.h"
#include "core/user.h"
#include "support/devservice.h"
#include "support/hermetichome.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

// One of the window's signals without arguments.
using BrowserSignal = void (CABrowser::*)();
// Needed for the signal pointer to be a column type of the toolBar data and to be read back with
// QFETCH.
Q_DECLARE_METATYPE(BrowserSignal)

namespace {

// The picture a button shows, as the image it was made from.
// Both sides in the premultiplied form a pixmap keeps: turning a pixmap back to straight alpha rounds
// its half-transparent pixels differently from one CPU's conversion code to the next.
QImage shownImage(const QAbstractButton *button)
{
    // The pixmap is requested at the button's own icon size, so a picture scaled to a wrong size
    // differs from the file as well.
    return button->icon().pixmap(button->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage fileImage(const QString &path)
{
    return QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A message handler is a plain function without captures, so the lines it collects have to live
// outside the test object.
QStringList messages;
void keepMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    // Nothing is passed on to the previous handler: while this one is installed, log lines are
    // kept here and not printed.
    messages << text;
}

} // namespace

class TestCABrowser : public QObject
{
    Q_OBJECT

private:
    DevService service;
    // Created in init() and destroyed in cleanup(), so no window is alive between two tests.
    std::unique_ptr<TestBrowser> browser;

    // The result is null for an unknown name or a child of another class. toolBar() checks for
    // that; the other tests use names which have a row there.
    QPushButton *button(const QString &name) const { return browser->findChild<QPushButton *>(name); }

    // The page paths the stand-in served, oldest first.
    QStringList pagesServed() const
    {
        QStringList paths;
        for (const DevRequest &request : service.requests()) {
            // Requests other than pages, such as the sign-in call, are left out, so the list can
            // be compared with the clicks alone.
            if (request.path.startsWith("/gallery/") || request.path == "/maps")
                paths << request.path;
        }
        return paths;
    }

    // Which toggle shows its "on" picture: 0 Home, 1 Gallery, 2 Playlist, 3 Maps, -1 none or several.
    int toggleShownOn() const
    {
        // Both lists run in the order of the page numbers, so the index found can be compared with
        // currentPage. The picture of mapsButton has the stem "map", without the "s".
        const QStringList names = {"homeButton", "galleryButton", "playlistButton", "mapsButton"};
        const QStringList stems = {"home", "gallery", "playlist", "map"};
        // Holds -1 until an "on" picture is found, then its index, and -2 from the second one on.
        // With Home and Maps both on it goes 0, then -2, and the caller gets -1. A button that
        // shows neither of its two pictures ends the search with -3, so that case differs from
        // "none or several".
        int on = -1;
        for (int i = 0; i < 4; ++i) {
            const QImage shown = shownImage(button(names[i]));
            if (shown == fileImage(":/images/toggle-" + stems[i] + "-on.png"))
                on = on == -1 ? i : -2;
            else if (shown != fileImage(":/images/toggle-" + stems[i] + "-off.png"))
                return -3;
        }
        return on < 0 ? -1 : on;
    }

    // Panes are switched through their maximum height, 5000 for open and 0 for collapsed. All
    // three widgets must agree: in a half-switched state this and photoPaneShown() are both false.
    bool webViewShown() const
    {
        return browser->webView()->maximumHeight() == 5000
            && browser->part("playListImageListContainer")->maximumHeight() == 0
            && browser->part("playListImageListWidget")->maximumHeight() == 0;
    }
    bool photoPaneShown() const
    {
        return browser->webView()->maximumHeight() == 0
            && browser->part("playListImageListContainer")->maximumHeight() == 5000
            && browser->part("playListImageListWidget")->maximumHeight() == 5000;
    }

    // Creates the account at the service, gets a token for it and hands both to the process-wide
    // User, as a finished login would. A failed QVERIFY in here leaves this helper but not the
    // calling test, which is still reported as failed.
    void signIn(const QString &email, const QString &firstName)
    {
        QVERIFY(service.putAccount({{"email", email}, {"password", "secret-1"}, {"first_name", firstName}}));
        // Filled in by issueToken(); the uuid in it is the one the service knows the account by.
        QJsonObject user;
        const QString token = service.issueToken(email, &user);
        QVERIFY(!token.isEmpty());
        User::getDefault()->postLogin(firstName, email, user.value("uuid").toString(), token, QString());
        User::getDefault()->setLoggedIn(true);
    }

private slots:
    void initTestCase()
    {
        TestSupport::prepareFoldersAndSettings();
        QVERIFY2(service.start(), qPrintable(service.errorString()));
        service.pointSettingsAt();
    }

    void init()
    {
        // The request log has to be empty before the window exists, since pagesServed() and the
        // sign-in check compare it from its beginning.
        service.clearRequests();
        browser = std::make_unique<TestBrowser>();
        browser->initialize();
    }

    // Also runs after a failed test. The destructor of TestBrowser hands the network manager over
    // for deletion, and the cookie jar goes with it.
    void cleanup() { browser.reset(); }

    void toolBar_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("column"); // -1: inside the toggle box, -2: inside the account box
        QTest::addColumn<BrowserSignal>("signal");
        QTest::addColumn<bool>("shownAtStart");

        const QSize toggle(65, 50);
        const QSize icon(30, 30);
        // A default BrowserSignal() is a null pointer and stands for a button that emits none of
        // the five signals.
        QTest::newRow("logo") << "panorellButton"
                              << ""
                              << "panorell_logo" << QSize(170, 35) << 0 << BrowserSignal() << true;
        // Home is the one toggle that starts with its "on" picture, in line with currentPage being
        // 0 at the start.
        QTest::newRow("home") << "homeButton"
                              << "Home"
                              << "toggle-home-on" << toggle << -1 << BrowserSignal() << true;
        QTest::newRow("gallery") << "galleryButton"
                                 << "Gallery"
                                 << "toggle-gallery-off" << toggle << -1 << BrowserSignal() << true;
        QTest::newRow("playlist") << "playlistButton"
                                  << "Playlist"
                                  << "toggle-playlist-off" << toggle << -1 << BrowserSignal() << true;
        QTest::newRow("maps") << "mapsButton"
                              << "Maps"
                              << "toggle-map-off" << toggle << -1 << BrowserSignal() << true;
        QTest::newRow("star") << "loggedInStar"
                              << ""
                              << "btn_star" << icon << -2 << BrowserSignal() << false;
        // Hidden right after initialize(), although nobody is signed in. accountLine() finds it
        // visible once postState_Slot() has run.
        QTest::newRow("login") << "loginButton"
                               << "Login"
                               << "btn_login" << QSize(120, 30) << 5 << BrowserSignal(&CABrowser::login_Signal)
                               << false;
        QTest::newRow("calendar") << "calendarButton"
                                  << "Calendar"
                                  << "ic_calendar" << icon << 6 << BrowserSignal(&CABrowser::calendarClicked_Signal)
                                  << true;
        QTest::newRow("settings") << "advancedButton"
                                  << "Settings"
                                  << "ic_settings" << icon << 7 << BrowserSignal(&CABrowser::settingsClicked_Signal)
                                  << true;
        QTest::newRow("help") << "howToButton"
                              << "Help"
                              << "ic_help" << icon << 8 << BrowserSignal(&CABrowser::howToClicked_Signal) << true;
        QTest::newRow("feedback") << "feedbackButton"
                                  << "Feedback"
                                  << "ic_feedback" << icon << 9 << BrowserSignal(&CABrowser::feedbackClicked_Signal)
                                  << true;
    }

    // Every button is its picture at its fixed size, in its place, and the five of the application
    // object emit their own signal and no other.
    void toolBar()
    {
        QFETCH(QString, name);
        QFETCH(QString, toolTip);
        QFETCH(QString, image);
        QFETCH(QSize, size);
        QFETCH(int, column);
        QFETCH(BrowserSignal, signal);
        QFETCH(bool, shownAtStart);

        QPushButton *target = button(name);
        QVERIFY(target);
        QCOMPARE(target->toolTip(), toolTip);
        QVERIFY(target->text().isEmpty());
        QCOMPARE(target->minimumSize(), size);
        QCOMPARE(target->maximumSize(), size);
        QCOMPARE(shownImage(target), fileImage(":/images/" + image + ".png"));
        // The window is not shown in this test, so isVisible() would be false for all of its
        // buttons. isVisibleTo() tells whether the button would appear if the window did.
        QCOMPARE(target->isVisibleTo(browser.get()), shownAtStart);

        auto *grid = browser->findChild<QGridLayout *>("upperGridLayout");
        QVERIFY(grid);
        // The grid does not know buttons that sit inside a box; for these the box is the grid item
        // and its position is checked.
        QWidget *placed = column < 0 ? target->parentWidget() : target;
        if (column == -2)
            QCOMPARE(placed->size(), QSize(190, 50));
        int row = -1, at = -1, rowSpan = 0, columnSpan = 0;
        const int index = grid->indexOf(placed);
        QVERIFY(index >= 0);
        grid->getItemPosition(index, &row, &at, &rowSpan, &columnSpan);
        QCOMPARE(row, 0);
        // Turns the two markers into real columns: the toggle box is in column 1, the account box
        // in column 4. Home, with -1, is thus expected at column 1 through its parent.
        QCOMPARE(at, column == -1 ? 1 : column == -2 ? 4 : column);

        const QList<BrowserSignal> applicationSignals = {&CABrowser::login_Signal, &CABrowser::calendarClicked_Signal,
            &CABrowser::settingsClicked_Signal, &CABrowser::howToClicked_Signal, &CABrowser::feedbackClicked_Signal};
        // QSignalSpy cannot be copied, which QList requires of its elements, hence the shared
        // pointers.
        QList<std::shared_ptr<QSignalSpy>> spies;
        for (BrowserSignal each : applicationSignals)
            spies << std::make_shared<QSignalSpy>(browser.get(), each);
        // Columns from 5 on hold the five buttons with a signal. The logo and the toggles are not
        // clicked here, as their effect is covered by pageToggles(). click() also works on the
        // hidden login button, because it needs an enabled button and not a visible one.
        if (column >= 5)
            target->click();
        // All five spies are checked, so a button wired to a second signal fails too. A null
        // signal equals none of the five, and zero is expected throughout.
        for (int i = 0; i < applicationSignals.size(); ++i)
            QCOMPARE(spies[i]->count(), applicationSignals[i] == signal ? 1 : 0);
    }

    // The toggles and what each loads: Gallery loads only after another page was loaded, Home and
    // Maps always, Playlist never; a page put away keeps its script state.
    void pageToggles()
    {
        QCOMPARE(browser->currentPage, 0);
        // The flag is set from the start, so the first click on Gallery loads even though no other
        // page was loaded by a click before.
        QVERIFY(browser->reloadGallery);
        QCOMPARE(toggleShownOn(), 0);
        QVERIFY(webViewShown());

        struct Step
        {
            const char *button;
            const char *loads; // nullptr: nothing is loaded
            int page;
        };
        // The second Gallery click loads nothing, and neither does the one after Playlist, because
        // Playlist left the web view's page alone. After Home has replaced that page, Gallery
        // loads again. Maps is clicked twice to show that it loads even when it is already the
        // current page.
        const Step steps[] = {
            {"galleryButton", "/gallery/beaches", 1},
            {"galleryButton", nullptr, 1},
            {"playlistButton", nullptr, 2},
            {"galleryButton", nullptr, 1},
            {"homeButton", "/gallery/home", 0},
            {"playlistButton", nullptr, 2},
            {"homeButton", "/gallery/home", 0},
            {"galleryButton", "/gallery/beaches", 1},
            {"mapsButton", "/maps", 3},
            {"mapsButton", "/maps", 3},
            {"panorellButton", "/gallery/home", 0},
        };
        QStringList expected;
        int stepNumber = 0;
        for (const Step &step : steps) {
            // The number goes up here, before the mark is written: the first step is reported as
            // step 0 but marks its document with 1.
            const QString where = QString("step %1, %2").arg(stepNumber++).arg(step.button);
            if (step.loads) {
                // The click happens inside loadWith(), so its spy is listening before the load can
                // begin.
                QVERIFY2(browser->loadWith([&] { button(step.button)->click(); }), qPrintable(where));
                expected << step.loads;
                QCOMPARE(browser->frame()->url().path(), QString(step.loads));
                // Marks the document, so that a later step can tell whether it was loaded again.
                browser->js("window.stepMark = " + QString::number(stepNumber));
            } else {
                // The mark left by the last step that loaded. Steps 1 to 3 all find the 1 written
                // by step 0; a reloaded document would have no such variable.
                const QVariant mark = browser->js("window.stepMark");
                QSignalSpy started(browser->webView(), &QWebView::loadStarted);
                button(step.button)->click();
                // The spy catches a load that starts during the click, and the mark on the next
                // line a document that was replaced.
                QVERIFY2(started.isEmpty(), qPrintable(where));
                QCOMPARE(browser->js("window.stepMark"), mark);
            }
            QCOMPARE(browser->currentPage, step.page);
            QCOMPARE(toggleShownOn(), step.page);
            // Page 2 is the photo pane and the other three share the web view, so the panes must
            // follow the page even when nothing is loaded.
            QVERIFY2(step.page == 2 ? photoPaneShown() : webViewShown(), qPrintable(where));
        }
        // Seven of the eleven steps load a page. Comparing the full list at the end also catches
        // an extra request that no single step noticed.
        QCOMPARE(pagesServed(), expected);
    }

    // The first row covers characters that must be escaped: the "ë" becomes its two UTF-8 bytes
    // %C3%AB, and "+" becomes %2B, since a form decoder would read a bare plus as a blank. The
    // second covers ".", "_", "~" and "-", which must stay as they are.
    void signInPage_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<int>("firstTimeAt"); // -1: never stored
        QTest::addColumn<QString>("encodedEmail");

        QTest::newRow("first use unset, address beyond ASCII")
            << QString::fromUtf8("zo\xc3\xab+wall@example.test") << -1 << "zo%C3%AB%2Bwall%40example.test";
        QTest::newRow("first use stored") << "tom.b_c~d-e@example.test" << 1700000000 << "tom.b_c~d-e%40example.test";
    }

    // The query exactly as the service receives it, the redirect into the account's pages with its
    // cookies kept, the playlist view left as it was, and the token in no log line.
    void signInPage()
    {
        QFETCH(QString, email);
        QFETCH(int, firstTimeAt);
        QFETCH(QString, encodedEmail);

        signIn(email, "Zoe");
        const QString token = User::getDefault()->getAuthenticationToken();
        // Removing the setting is different from storing -1: the test shows that a missing value
        // is sent as first_time_at=-1.
        if (firstTimeAt < 0)
            Settings::settings->remove("kFirstTimeAt");
        else
            Settings::set("kFirstTimeAt", firstTimeAt);
        // Switched before the sign-in, so that the checks at the end can tell whether loading the
        // account page pulled the view back to the web pane.
        button("playlistButton")->click();

        // Lines kept during the previous row would still be here and would be searched for this
        // row's token.
        messages.clear();
        QtMessageHandler previous = qInstallMessageHandler(keepMessage);
        // The result is kept and checked two lines further down. A QVERIFY at this point could
        // return before the old handler is back, and later output would then be swallowed.
        const bool loaded = browser->loadWith([&] { browser->start(); });
        qInstallMessageHandler(previous);
        QVERIFY(loaded);

        const QList<DevRequest> signIns = service.requests("/api/v3/tokens");
        QCOMPARE(signIns.size(), 1);
        QCOMPARE(signIns.first().method, QString("GET"));
        // The raw text is compared, not decoded items, so both the escaping and the order of the
        // four parameters are fixed by this check.
        QCOMPARE(signIns.first().query,
            "email=" + encodedEmail + "&auth_token=" + token
                + "&redirect_with_mapv2=true&first_time_at=" + QString::number(firstTimeAt));
        // The path after the redirect. The name on the page shows that the cookies set on the way
        // were sent along with the second request.
        QCOMPARE(browser->frame()->url().path(), QString("/gallery/home"));
        QCOMPARE(browser->js("document.getElementById('account').textContent").toString(), QString("Signed in as Zoe"));
        QVERIFY(browser->hasBridge());

        // The account page was loaded into the collapsed web view, and neither the page number nor
        // the toggles moved.
        QCOMPARE(browser->currentPage, 2);
        QCOMPARE(toggleShownOn(), 2);
        QVERIFY(photoPaneShown());

        for (const QString &line : qAsConst(messages))
            QVERIFY2(!line.contains(token), qPrintable(line));
    }

    // A name of up to twelve characters is shown whole. "Maximilianusz" has thirteen and is cut to
    // its first nine plus three dots, which makes twelve again. The signed-out row has a name set
    // and still expects the box to be hidden.
    void accountLine_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<bool>("guest");
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("shownName"); // a null text: the box is hidden
        QTest::addColumn<QString>("loginImage");

        QTest::newRow("signed out") << false << false << "Ada" << QString() << "btn_login";
        QTest::newRow("guest") << true << true << "Guest" << QString() << "btn_login";
        QTest::newRow("twelve characters whole") << true << false << "Maximilianus"
                                                 << "Maximilianus"
                                                 << "btn_logout";
        QTest::newRow("thirteen cut to twelve") << true << false << "Maximilianusz"
                                                << "Maximilia..."
                                                << "btn_logout";
        // Empty but not null: the box is shown with no text in it, unlike in the signed-out and
        // guest rows.
        QTest::newRow("empty name") << true << false << ""
                                    << ""
                                    << "btn_logout";
        // The service's text, shown as it stands.
        QTest::newRow("markup") << true << false << "<b>Ada</b>"
                                << "<b>Ada</b>"
                                << "btn_logout";
    }

    void accountLine()
    {
        QFETCH(bool, loggedIn);
        QFETCH(bool, guest);
        QFETCH(QString, firstName);
        QFETCH(QString, shownName);
        QFETCH(QString, loginImage);

        User *user = User::getDefault();
        // The empty address is what makes the user a guest. The login is posted in the signed-out
        // row as well, so the name is present there and just the flag differs.
        user->postLogin(firstName, guest ? QString() : QString("ada@example.test"), "u-1", "t-1", QString());
        user->setLoggedIn(loggedIn);
        QCOMPARE(user->isGuest(), guest);
        browser->postState_Slot();

        auto *box = browser->findChild<QWidget *>("loggedInBox");
        auto *name = browser->findChild<QLabel *>("userNameLabel");
        // isNull() and not isEmpty(), because an empty name still expects a visible box.
        QCOMPARE(box->isVisibleTo(browser.get()), !shownName.isNull());
        QCOMPARE(name->text(), shownName.isNull() ? QString() : shownName);
        // Guards the markup row: a label that detects rich text would show a bold "Ada" while
        // text() still returned the tags.
        QVERIFY(TestSupport::showsPlainText(name));
        // The same button serves for login and logout. It stays visible in all rows and changes
        // its picture.
        QVERIFY(button("loginButton")->isVisibleTo(browser.get()));
        QCOMPARE(shownImage(button("loginButton")), fileImage(":/images/" + loginImage + ".png"));
    }

    // A message shows until the first page sets up its script context, and is not seen after it.
    void loadingLine()
    {
        // Found by name in the new window, before any page has been loaded.
        auto *label = browser->part<QLabel>("loadingLabel");
        QCOMPARE(label->text(), QString("Loading..."));
        QVERIFY(label->isVisibleTo(browser.get()));
        browser->postMessage("The service did not answer.");
        QCOMPARE(label->text(), QString("The service did not answer."));
        QVERIFY(label->isVisibleTo(browser.get()));

        // A page without scripts sets up no script context; the photo pages do.
        QVERIFY(browser->load(service.url("/gallery/home")));
        QVERIFY(!label->isVisibleTo(browser.get()));
        // The text is still taken over, but a message must not bring the label back over a page
        // that is already in use.
        browser->postMessage("Later");
        QCOMPARE(label->text(), QString("Later"));
        QVERIFY(!label->isVisibleTo(browser.get()));
    }

    // Quitting writes the kept cookies; the page may still load afterwards without touching the
    // jar that is gone.
    void quitWritesCookies()
    {
        signIn(DevService::account(DevService::User).email, "Ada");
        // A cookie file from an earlier run would let the check below pass without anything being
        // written.
        QFile::remove(CookieJar::cookieFile());
        QVERIFY(browser->loadWith([&] { browser->start(); }));
        // Makes sure there is a jar to lose; otherwise the check after aboutToQuit() would prove
        // nothing.
        QVERIFY(browser->cookieJar);

        // Writes the cookies and lets go of the jar. The order matters to anyone changing it:
        // after this call there is nothing left to write from.
        browser->aboutToQuit();
        QVERIFY(!browser->cookieJar);
        QFile file(CookieJar::cookieFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("panorell_account"));

        QVERIFY(browser->load(service.url("/gallery/home")));
        // The same page greeted the signed-in user by name in signInPage(). Without the jar no
        // account cookie is sent, so the page loads but knows nobody.
        QCOMPARE(browser->js("document.getElementById('account').textContent").toString(), QString("Not signed in"));
    }
};

PANORELL_TEST_MAIN(TestCABrowser)
#include "tst_cabrowser.moc"
