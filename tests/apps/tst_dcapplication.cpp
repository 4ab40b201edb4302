#include "support/apptest.h"

#include "app/autoupdate.h"
#include "app/livewallpaperframe.h"
#include "app/logger.h"
#include "apps/desktopclient/adownloadupdatedialog.h"
#include "apps/desktopclient/alogin.h"
#include "apps/desktopclient/dailyswebdialog.h"
#include "apps/desktopclient/firsttimesetup.h"
#include "apps/desktopclient/howldialog.h"
#include "apps/desktopclient/onboarding.h"
#include "apps/desktopclient/settingsdialog.h"
#include "apps/desktopclient/webdialog.h"
#include "components/catalog/cabrowser.h"
#include "components/loggerreportdialog.h"
#include "core/corestate.h"
#include "core/progressdialog.h"
#include "core/runtime.h"
#include "core/safefile.h"
#include "core/user.h"
#include "io/networkmanager.h"
#include "io/simplenotifications.h"
#include "support/commandrecorder.h"
#include "support/devservice.h"
#include "support/plaintext.h"
#include "support/testclock.h"

#include <QAction>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QWebFrame>
#include <QWebView>

#include <algorithm>

namespace {

// The time the program sees during start-up. The expected first-use time is derived from it, so
// the check does not depend on the real date.
const QString kStartedAt = "2026-03-02 12:00:00";

// Text that does not fit the pattern gives an invalid date instead of an error, so each field
// needs its full number of digits and a 24-hour clock, as in "2026-03-03 06:59:59".
QDateTime at(const QString &text)
{
    return QDateTime::fromString(text, "yyyy-MM-dd hh:mm:ss");
}

// Takes the URLs the program hands to the system browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices finds this by the name "open" given in initTestCase, so it has to stay a
    // slot with that name and a single QUrl parameter.
    void open(const QUrl &url) { urls << url; }
};

// Gives the address the page was asked to load, whether or not the load succeeds. The result is
// empty both when the dialog has no "webView" child and when nothing has been requested yet, which
// is why callers wait until it is filled.
QString requestedUrl(QWidget *dialog)
{
    auto *view = dialog->findChild<QWebView *>("webView");
    return view ? view->page()->mainFrame()->requestedUrl().toString() : QString();
}

} // namespace

class TestDCApplication : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startupBuildsWindowTrayAndTimers();
    void trayIconAndMenu();
    void trayEntries();
    void delayedStartupArmsDailyCheckAndLogFlush();
    void bringToFrontFileIsPolled();
    void surveyOfferedOnceAfterEightDays_data();
    void surveyOfferedOnceAfterEightDays();
    void surveyAndFeedbackPages_data();
    void surveyAndFeedbackPages();
    void dialogSlotsRunModally();
    void supportReportComposesLogTail();
    void dailyPhoto();
    void dailyPhotoNeedsAnswerAndSetting_data();
    void dailyPhotoNeedsAnswerAndSetting();
    void dailyPopupTakesTitleAndThumbnail();
    void popUpsTakeTurns();
    void notificationPageOpensInTheInformationWindow();
    void fullDiskIsToldOnce();
    // Last but one: an applied update quits the event loop, which ends every modal run after it until
    // the next exec of the application (the last test's).
    void checkNowAnswers_data();
    void checkNowAnswers();
    void failedInstallIsToldOnceAtStart();
    void closingTheWindowWithoutATrayQuits();
    void updateRouting_data();
    void updateRouting();
    void quitWritesWindowGroupUnlessReset_data();
    void quitWritesWindowGroupUnlessReset();

private:
    TestApplication *app() { return TestApplication::instance(); }
    int requests(const QString &path) { return dev.requestCount(path); }

    DevService dev;
    UrlCatcher catcher;
    TestClock clock;

    // What startup() left, taken at once in initTestCase: the functions after it change some of it,
    // and the sign-in and the delayed start it arms are stopped there, to be tested on their own.
    struct StartupState
    {
        // The start values are the opposite of what the checks expect, or impossible: false for a
        // window that should be visible, -1 for three login tries, true for a survey that should
        // not be pending. If the recording were skipped, the start-up test would fail instead of
        // passing by chance.
        bool windowVisible = false;
        int loginTriesLeft = -1;
        QString email;
        qint64 firstTimeAt = -1;
        QMap<QString, QList<QPair<int, bool>>> shots; // interval and single shot of each pending timer
        bool surveyPending = true;
        bool askedSurvey = true;
    };
    StartupState startup;
};

void TestDCApplication::initTestCase()
{
    // The order matters here: the service, the settings that point to it, the clock and the link
    // handlers all have to be in place before startup(), which already reads the time and arms
    // timers.
    QVERIFY2(dev.start(), qPrintable(dev.errorString()));
    dev.pointSettingsAt();
    clock.time = at(kStartedAt);
    // A notification page this short is never shown, so a poll that comes due during a slow run opens
    // no modal information dialog in the middle of a test.
    QVERIFY(dev.setNotificationSize(8));
    QDesktopServices::setUrlHandler("http", &catcher, "open");
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    app()->startup();

    startup.windowVisible = app()->browser->isVisible();
    startup.loginTriesLeft = app()->loginTriesLeft;
    startup.email = User::getDefault()->getEmail();
    startup.firstTimeAt = Settings::getQ64("kFirstTimeAt", "-1");
    for (const QString &slot :
        {"delayedLogin_Slot", "checkBringToFront_Slot", "delayedStartup_Slot", "showInstallNote_Slot"}) {
        // Interval and kind are copied out because a single-shot timer is no longer pending once
        // it has fired, and the start-up test runs later. A slot with no timer gets no entry in
        // the map.
        for (QTimer *timer : app()->pending(slot))
            startup.shots[slot] << qMakePair(timer->interval(), timer->isSingleShot());
    }
    startup.surveyPending = !app()->pending("showSurveyDialog").isEmpty();
    startup.askedSurvey = Settings::getBoolean("kAskedSurvey", false);
    // These would otherwise come due one and five seconds after start-up, in the middle of
    // whichever test is running then. They are cancelled only after their intervals have been
    // recorded above.
    app()->cancel("delayedLogin_Slot");
    app()->cancel("delayedStartup_Slot");
}

void TestDCApplication::startupBuildsWindowTrayAndTimers()
{
    QVERIFY(app()->browser);
    QCOMPARE(CoreState::mainWindow, static_cast<QWidget *>(app()->browser));
    QVERIFY(startup.windowVisible); // "kShowAtStartup" defaults to true
    QVERIFY(!app()->quitOnLastWindowClosed());
    // Checked on its own first, because overrideCursor() returns null when no cursor is set and
    // the next line uses the pointer.
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    // The busy dialog exists from start-up on, over the main window.
    QCOMPARE(app()->browser->findChildren<ProgressDialog *>().size(), 1);
    QCOMPARE(app()->loginDialog->parentWidget(), static_cast<QWidget *>(app()->browser));
    QCOMPARE(app()->settingsDialog->parentWidget(), static_cast<QWidget *>(app()->browser));
    QCOMPARE(app()->dailysDialog->parentWidget(), static_cast<QWidget *>(app()->browser));
    QCOMPARE(startup.loginTriesLeft, 3);
    QCOMPARE(startup.email, User::guestEmail());
    // The first-use time is stored as whole seconds since the epoch, taken from the program's
    // clock and not the system's.
    QCOMPARE(startup.firstTimeAt, at(kStartedAt).toSecsSinceEpoch());

    // Comparing whole lists also checks the number of timers: a slot armed twice would give two
    // pairs and fail.
    const QList<QPair<int, bool>> once {{1000, true}};
    QCOMPARE(startup.shots.value("delayedLogin_Slot"), once);
    QCOMPARE(startup.shots.value("checkBringToFront_Slot"), once);
    QCOMPARE(startup.shots.value("delayedStartup_Slot"), (QList<QPair<int, bool>> {{5000, true}}));
    // A first use just now is no reason to ask for a survey.
    QVERIFY(!startup.surveyPending);
    QVERIFY(!startup.askedSurvey);
}

void TestDCApplication::trayIconAndMenu()
{
    QVERIFY(app()->trayIcon->isVisible());
    QCOMPARE(app()->trayIcon->toolTip(), QString("Panorell Wallpaper & Screensaver"));
    QVERIFY(!app()->trayIcon->icon().isNull());
    QVERIFY(!app()->browser->windowIcon().isNull());
    QCOMPARE(app()->trayIcon->contextMenu(), app()->trayMenu);
    QCOMPARE(app()->trayMenu->parentWidget(), static_cast<QWidget *>(app()->browser));

    // Turns the menu into plain text with "-" for a separator, so a single comparison covers the
    // wording, the order and the grouping of the entries.
    QStringList entries;
    for (QAction *action : app()->trayMenu->actions())
        entries << (action->isSeparator() ? QString("-") : action->text());
    QCOMPARE(entries, QStringList({"Show Panorell", "Go to " + QString(BuildConfig::kServiceDomain), "-", "Quit"}));
}

void TestDCApplication::trayEntries()
{
    CABrowser *window = app()->browser;

    window->hide();
    // The signals are emitted directly, since the test cannot rely on a real tray to click. A
    // context or middle click must leave the hidden window hidden.
    emit app()->trayIcon->activated(QSystemTrayIcon::Context);
    emit app()->trayIcon->activated(QSystemTrayIcon::MiddleClick);
    QVERIFY(!window->isVisible());
    emit app()->trayIcon->activated(QSystemTrayIcon::DoubleClick);
    QVERIFY(window->isVisible());
    // A tray that reports a double-click as two single clicks shows the window at the first.
    window->hide();
    emit app()->trayIcon->activated(QSystemTrayIcon::Trigger);
    QVERIFY(window->isVisible());

    // A minimized window still counts as visible, so the state after the menu entry is checked for
    // both visibility and not being minimized.
    window->showMinimized();
    app()->showAction->trigger();
    QVERIFY(window->isVisible());
    QVERIFY(!window->isMinimized());

    // The build's own address, whatever server the settings name.
    catcher.urls.clear();
    app()->websiteAction->trigger();
    QCOMPARE(catcher.urls, QList<QUrl>({QUrl(NetworkManager::kDefaultServiceUrl)}));
    QVERIFY(NetworkManager::kDefaultServiceUrl != dev.urlString());
}

// Calls the slot directly in place of the timer cancelled in initTestCase. It must leave a first
// check of the day's photos after 3 seconds, a repeating timer of 3600000 ms (one hour) for later
// checks, and a live wallpaper frame that exists but stays hidden.
void TestDCApplication::delayedStartupArmsDailyCheckAndLogFlush()
{
    app()->delayedStartup_Slot();

    const QList<QTimer *> first = app()->pending("checkDailys_Slot");
    QCOMPARE(first.size(), 1);
    QCOMPARE(first.first()->interval(), 3000);
    QVERIFY(first.first()->isSingleShot());
    auto *daily = app()->findChild<QTimer *>("dailyTimer");
    QVERIFY(daily);
    QVERIFY(daily->isActive());
    QVERIFY(!daily->isSingleShot());
    QCOMPARE(daily->interval(), 3600000);
    QVERIFY(app()->liveWallpaperFrame);
    QVERIFY(!app()->liveWallpaperFrame->isVisible());

    // The log flush: a ten-second timer of the log's own.
    QTimer *flush = nullptr;
    // The timer is recognised by its interval and by running, since no object name is used to find
    // it. Changing the flush interval means changing the number here.
    for (QTimer *timer : Logger::getInstance()->findChildren<QTimer *>()) {
        if (timer->interval() == 10000 && timer->isActive())
            flush = timer;
    }
    QVERIFY(flush);

    // The daily check is driven by hand below.
    app()->cancel("checkDailys_Slot");
    // Together with the cancel above this keeps checkDailys_Slot from running by itself, which
    // would disturb the exact request counts of the daily photo tests.
    daily->stop();
}

void TestDCApplication::bringToFrontFileIsPolled()
{
    const QString path = FileLocations::bringToFront();
    app()->browser->hide();
    dev.clearRequests();
    {
        // The inner block closes the file before the poll can find it, so its content is complete
        // on disk by then.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("pull to front\n");
    }
    // The poll re-arms itself every second; one pass finds the file.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(path), 3000);
    QVERIFY(app()->browser->isVisible());
    QVERIFY(dev.waitForRequests("/gallery/home", 1, 5000));
    // One pass must arm exactly one successor. With two, each pass would double the polling; with
    // none, it would stop after the first file.
    QCOMPARE(app()->pending("checkBringToFront_Slot").size(), 1);

    // Without the file the poll only goes on.
    dev.clearRequests();
    // Longer than the one-second interval, so at least one pass runs without the file before the
    // absence of requests is checked.
    QTest::qWait(1300);
    QCOMPARE(requests("/gallery/home"), 0);
    QCOMPARE(app()->pending("checkBringToFront_Slot").size(), 1);
}

void TestDCApplication::surveyOfferedOnceAfterEightDays_data()
{
    QTest::addColumn<qint64>("firstUseAgo");
    QTest::addColumn<bool>("askedBefore");
    QTest::addColumn<bool>("offered");
    // Eight days are 8 x 86400 = 691200 seconds. This row and the next sit on either side of the
    // limit: 691199 offers nothing, 691200 does.
    QTest::newRow("one second short of eight days") << qint64(691199) << false << false;
    QTest::newRow("eight days") << qint64(691200) << false << true;
    QTest::newRow("a month") << qint64(2592000) << false << true;
    // A first use 100 seconds ahead of the clock, for example after the clock was set back, still
    // leads to an offer; a plain comparison of the age with the limit would say no.
    QTest::newRow("first use in the future") << qint64(-100) << false << true;
    QTest::newRow("already asked") << qint64(2592000) << true << false;
}

void TestDCApplication::surveyOfferedOnceAfterEightDays()
{
    QFETCH(qint64, firstUseAgo);
    QFETCH(bool, askedBefore);
    QFETCH(bool, offered);
    // Removes a timer left over from earlier, because the count below must cover this call alone.
    app()->cancel("showSurveyDialog");
    Settings::set("kFirstTimeAt", clock.time.toSecsSinceEpoch() - firstUseAgo);
    Settings::set("kAskedSurvey", askedBefore);

    app()->offerSurvey();

    const QList<QTimer *> timers = app()->pending("showSurveyDialog");
    QCOMPARE(timers.size(), offered ? 1 : 0);
    // The flag is set as soon as the survey is offered, not when it is shown, and it is never
    // cleared by a call that offers nothing. So it is true after an offer and also in the row that
    // starts with it true.
    QCOMPARE(Settings::getBoolean("kAskedSurvey", false), offered || askedBefore);
    if (offered) {
        QCOMPARE(timers.first()->interval(), 10000);
        // A later start offers nothing more.
        app()->offerSurvey();
        QCOMPARE(app()->pending("showSurveyDialog").size(), 1);
    }
    app()->cancel("showSurveyDialog");
}

void TestDCApplication::surveyAndFeedbackPages_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("url");
    const QString site = QString::fromUtf8(BuildConfig::kWwwSiteUrl);
    const QString survey = "Would you like to help us and take our 30 second survey?";
    const QString feedback = "Send us your feedback!";
    // The guest address is encoded here in the same way the page address needs it, so the plain
    // rows do not depend on which characters it contains.
    const QString guest = QString(QUrl::toPercentEncoding(User::guestEmail()));
    QTest::newRow("survey") << "showSurveyDialog" << survey << User::guestEmail()
                            << site + "/surveys?plan=desktop&email=" + guest;
    QTest::newRow("feedback") << "showFeedbackDialog" << feedback << User::guestEmail()
                              << site + "/feedback?email=" + guest;
    // A "+" would reach the site as a blank, and an "&" or "=" would cut the address short.
    QTest::newRow("survey, plus sign") << "showSurveyDialog" << survey << "ada+photos@example.com"
                                       << site + "/surveys?plan=desktop&email=ada%2Bphotos%40example.com";
    QTest::newRow("feedback, ampersand") << "showFeedbackDialog" << feedback << "a&plan=x@example.com"
                                         << site + "/feedback?email=a%26plan%3Dx%40example.com";
}

void TestDCApplication::surveyAndFeedbackPages()
{
    QFETCH(QString, slot);
    QFETCH(QString, title);
    QFETCH(QString, email);
    QFETCH(QString, url);
    QCOMPARE(User::getDefault()->getEmail(), User::guestEmail());
    User::getDefault()->setEmail(email);
    // Puts the guest address back on each way out, including a failed check. The check two lines
    // up relies on that for the next row.
    const auto restore = qScopeGuard([] { User::getDefault()->setEmail(User::guestEmail()); });

    QString shownTitle, shownUrl;
    QWidget *parent = nullptr;
    bool presented = false;
    // The callback runs while the slot below is still waiting for its dialog. Title, address and
    // parent are copied into locals because the dialog may be gone once the slot returns.
    AppTest::ModalAnswerer answerer([&](QWidget *dialog) {
        shownTitle = dialog->findChild<QLabel *>("label")->text();
        parent = dialog->parentWidget();
        presented = CoreState::currentDialog == dialog;
        // The page may be requested only after the dialog is shown, so the address is awaited
        // before it is read and before Close ends the dialog.
        QTRY_VERIFY(!requestedUrl(dialog).isEmpty());
        shownUrl = requestedUrl(dialog);
        dialog->findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Close)->click();
    });
    // The slot is called by its name from the row and returns after the dialog has closed. The
    // result is false if no such slot exists, so a mistyped or renamed one fails here.
    QVERIFY(QMetaObject::invokeMethod(app(), slot.toLatin1().constData()));

    QCOMPARE(answerer.windows(), QStringList {"FeedbackDialog"});
    QCOMPARE(shownTitle, title);
    QCOMPARE(shownUrl, url);
    QCOMPARE(parent, CoreState::mainWindow);
    QVERIFY(presented);
    QVERIFY(!CoreState::currentDialog);
}

// Each emit returns only when its dialog has been rejected by the callback, so the three windows
// open one after another and the recorded lists follow the order of the emits.
void TestDCApplication::dialogSlotsRunModally()
{
    QList<QWidget *> parents;
    QList<bool> presented;
    AppTest::ModalAnswerer answerer([&](QWidget *dialog) {
        parents << dialog->parentWidget();
        presented << (CoreState::currentDialog == dialog);
        static_cast<QDialog *>(dialog)->reject();
    });
    // The tool bar's buttons reach the application object through the main window's signals.
    emit app()->browser->calendarClicked_Signal();
    emit app()->browser->howToClicked_Signal();
    emit app()->browser->settingsClicked_Signal();

    QCOMPARE(answerer.windows(), QStringList({"CalendarDialog", "HelpDialog", "SettingsDialog"}));
    QCOMPARE(parents, QList<QWidget *>({CoreState::mainWindow, CoreState::mainWindow, CoreState::mainWindow}));
    // Only the settings dialog goes through the one presented dialog; it is let go when it closes.
    QCOMPARE(presented, QList<bool>({false, false, true}));
    QVERIFY(!CoreState::currentDialog);
}

void TestDCApplication::supportReportComposesLogTail()
{
    Logger *logger = Logger::getInstance();
    logger->open();
    const QMessageLogContext context;
    logger->outputMessage(QtDebugMsg, context, "FIRST-LINE-BEYOND-THE-TAIL");
    const QString filler(99, 'x');
    // The filler alone is 2000 x 99 = 198000 characters, more than the 131072 the report takes
    // from the log. The first line must therefore fall out of the tail while the last one stays
    // in.
    for (int i = 0; i < 2000; ++i)
        logger->outputMessage(QtDebugMsg, context, filler);
    logger->outputMessage(QtDebugMsg, context, "LAST-LINE");

    // Counts visible reports only, since a closed window can remain among the top-level widgets
    // until it is deleted.
    const auto openReports = [] {
        QList<LoggerReportDialog *> reports;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *report = qobject_cast<LoggerReportDialog *>(widget); report && report->isVisible())
                reports << report;
        }
        return reports;
    };
    QVERIFY(openReports().isEmpty());
    emit app()->settingsDialog->showLogBrowser_Signal();
    QCOMPARE(openReports().size(), 1);
    LoggerReportDialog *report = openReports().first();
    // Without a parent the report is a window of its own, not tied to the main window or to the
    // settings dialog that asked for it.
    QVERIFY(!report->parentWidget());

    const QString text = report->findChild<QTextBrowser *>("builtInTextBrowser")->toPlainText();
    const QString head = "user report\n" + Runtime::getSystemInformation() + "\n";
    QVERIFY2(text.startsWith(head), qPrintable(text.left(300)));
    const QString tail = text.mid(head.size());
    QCOMPARE(tail, logger->getText(131072));
    QVERIFY(tail.size() <= 131072);
    // The tail may be shorter than the limit, for instance if a cut line is dropped at its start,
    // but by fewer than 200 characters: anything from 130873 to 131072 passes.
    QVERIFY(tail.size() > 131072 - 200);
    QVERIFY(tail.contains("LAST-LINE"));
    QVERIFY(!tail.contains("FIRST-LINE-BEYOND-THE-TAIL"));

    // Every request opens a report of its own.
    app()->showLogBrowser_Slot();
    QCOMPARE(openReports().size(), 2);
    for (LoggerReportDialog *open : openReports())
        open->close();
}

// Walks the clock through two days with one stored date. 06:59:59 asks nothing, 07:00:00 asks
// once, 23:59:59 on the same day asks nothing more, and 08:00 on the next day asks again. The log
// is not cleared in between, so the expected count grows from 0 to 1 to 2.
void TestDCApplication::dailyPhoto()
{
    Settings::set("kShowNewAssets", true);
    Settings::set("kLastDailys", QString());
    dev.clearRequests();
    // A popup an earlier function left, if any.
    const QPointer<HowlDialog> earlier = app()->howlDialog;

    // Before seven nothing is asked.
    clock.time = at("2026-03-03 06:59:59");
    app()->checkDailys_Slot();
    QCOMPARE(requests("/api/v3/assets"), 0);
    QCOMPARE(app()->howlDialog, earlier.data());

    // The first check at seven asks once, stores the day and shows the popup and the home page.
    clock.time = at("2026-03-03 07:00:00");
    app()->checkDailys_Slot();
    const QList<DevRequest> asked = dev.requests("/api/v3/assets");
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().query, QString("page=1&per_page=2"));
    QCOMPARE(Settings::getString("kLastDailys", QString()), QString("2026-03-03"));
    // A QPointer turns null when its dialog is deleted. That is how the check further down can
    // tell a replaced popup that was destroyed from one that was only hidden.
    QPointer<HowlDialog> first = app()->howlDialog;
    QVERIFY(first);
    QVERIFY(first->isVisible());
    QVERIFY(!earlier);
    QVERIFY(dev.waitForRequests("/gallery/home", 1, 5000));

    // Later checks that day, and a restart that day, ask nothing.
    clock.time = at("2026-03-03 23:59:59");
    app()->checkDailys_Slot();
    QCOMPARE(requests("/api/v3/assets"), 1);

    // The next day's popup replaces the first one.
    clock.time = at("2026-03-04 08:00:00");
    app()->checkDailys_Slot();
    QCOMPARE(requests("/api/v3/assets"), 2);
    QVERIFY(!first);
    QVERIFY(app()->howlDialog);
    QVERIFY(app()->howlDialog->isVisible());
    QCOMPARE(Settings::getString("kLastDailys", QString()), QString("2026-03-04"));
}

void TestDCApplication::dailyPhotoNeedsAnswerAndSetting_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("setting off") << "off";
    QTest::newRow("request fails") << "fails";
    QTest::newRow("no photos") << "empty";
    QTest::newRow("not JSON") << "malformed";
}

void TestDCApplication::dailyPhotoNeedsAnswerAndSetting()
{
    QFETCH(QString, kind);
    Settings::set("kShowNewAssets", kind != "off");
    // The day before the clock's date, so a check is due. What stops the popup is then the row's
    // own condition and not a photo already shown today.
    Settings::set("kLastDailys", QString("2026-03-04"));
    if (kind == "fails")
        QVERIFY(dev.failWithStatus("/api/v3/assets", 500));
    else if (kind == "empty")
        QVERIFY(dev.setAnswer("/api/v3/assets", 200, QJsonObject {{"assets", QJsonArray()}}));
    else if (kind == "malformed")
        QVERIFY(dev.malformedBody("/api/v3/assets"));
    QPointer<HowlDialog> before = app()->howlDialog;
    dev.clearRequests();

    clock.time = at("2026-03-05 09:00:00");
    app()->checkDailys_Slot();

    // With the setting off the service is not asked at all. In the other rows it is asked once and
    // the answer is of no use, with no second try in the same check.
    QCOMPARE(requests("/api/v3/assets"), kind == "off" ? 0 : 1);
    // Nothing stored and nothing shown, so the next hourly check asks again.
    QCOMPARE(Settings::getString("kLastDailys", QString()), QString("2026-03-04"));
    // The popup from the earlier test must still be the same object: a failed check neither
    // replaces nor removes it.
    QCOMPARE(app()->howlDialog, before.data());
    QVERIFY(dev.clearRules());
    Settings::set("kShowNewAssets", true);
}

void TestDCApplication::dailyPopupTakesTitleAndThumbnail()
{
    const QString photo = dev.urlString() + "/photos/a1f3c9e0-beach-4d2a-9a51-000000000001.jpg";
    // Too long for the popup: of these 25 characters the label keeps the first 20, "Twenty-five
    // characte", and adds " ... ". The comparison below includes the blank at the end.
    const QString title = "Twenty-five characters!!!";
    QCOMPARE(title.size(), 25);
    // Two photos are answered and the popup must use the first one for both title and picture; the
    // second is there to expose a mix-up.
    QVERIFY(dev.setAnswer("/api/v3/assets", 200,
        QJsonObject {{"assets",
            QJsonArray {QJsonObject {{"url", photo}, {"title", title}},
                QJsonObject {{"url", dev.urlString() + "/photos/other.jpg"}, {"title", "Second"}}}}}));
    Settings::set("kLastDailys", QString("2026-03-05"));
    dev.clearRequests();

    clock.time = at("2026-03-06 07:30:00");
    app()->checkDailys_Slot();

    QVERIFY(app()->howlDialog);
    QCOMPARE(app()->howlDialog->findChild<QLabel *>("titleLabel")->text(), QString("Twenty-five characte ... "));
    QCOMPARE(app()->howlDialog->findChild<QLabel *>("newPhotosLabel")->text(), QString("Today's New Photos!"));
    // The thumbnail's address is the photo's with "-256x144" put in before the extension, so
    // "x.jpg" becomes "x-256x144.jpg". The dashes already in this file name must not be taken for
    // the place to insert it.
    QVERIFY(dev.waitForRequests("/photos/a1f3c9e0-beach-4d2a-9a51-000000000001-256x144.jpg", 1, 5000));
    QCOMPARE(DCApplication::dailyThumbnailUrl("http://h/p/x.jpg"), QString("http://h/p/x-256x144.jpg"));
    QVERIFY(dev.clearRules());
}

void TestDCApplication::checkNowAnswers_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("mode");
    // The boxes in the order they opened, as "title|text|informative text".
    QTest::addColumn<QStringList>("boxes");
    const QString offer
        = "Update available|1.8.0.0 Sharper. is available.\n\nClick OK to install the update and relaunch.|";
    // A check asked for by hand makes an offer even when the stored update mode is 0, so this row
    // expects the same box as the next one.
    QTest::newRow("newer, automatic updates never") << "newer" << 0 << QStringList {offer};
    QTest::newRow("newer") << "newer" << 1 << QStringList {offer};
    // Message boxes that only inform have an empty window title here, so their line starts with
    // the separator.
    QTest::newRow("up to date") << "same" << 1 << QStringList {"|Auto update|You are up to date."};
    QTest::newRow("not JSON") << "malformed" << 1
                              << QStringList {"|Auto update|The update check failed. The service's answer could not "
                                              "be read."};
    QTest::newRow("request fails")
        << "fails" << 1
        << QStringList {
               "|Auto update|The update check failed. The service could not be reached or refused the request."};
    QTest::newRow("link missing") << "no link" << 1
                                  << QStringList {"|Auto update|The update check failed. The service offers a newer "
                                                  "version without a download."};
}

// "Check Now" in the settings dialog, against the stand-in's answers.
void TestDCApplication::checkNowAnswers()
{
    QFETCH(QString, reply);
    QFETCH(int, mode);
    QFETCH(QStringList, boxes);
    const QString versionPath = "/api/v3/desktop_versions/current";
    Settings::set("kAutoUpdate", mode);
    const auto restoreMode = qScopeGuard([] { Settings::settings->remove("kAutoUpdate"); });
    AutoUpdate::setUpdatePublicKeyForTesting(dev.updatePublicKeyPem());
    const auto restoreKey = qScopeGuard([] { AutoUpdate::setUpdatePublicKeyForTesting(QByteArray()); });
    QVERIFY(dev.clearRules());
    // The stand-in keeps what "version" was told; the functions after this one expect every key.
    const auto restoreVersion = qScopeGuard([this] {
        dev.control("POST", "version", {{"osx_version", "1.7.0.101"}, {"omit", QJsonArray {}}});
    });
    if (reply == "newer" || reply == "no link")
        QVERIFY(dev.setCurrentVersion("1.8.0.0", "Sharper."));
    else if (reply == "same")
        QVERIFY(dev.setCurrentVersion("1.7.0.101"));
    if (reply == "no link")
        QVERIFY(dev.control("POST", "version", {{"osx_version", "1.9.0.0"}, {"omit", QJsonArray {"osx_download_link"}}})
                    .isObject());
    else if (reply == "fails")
        QVERIFY(dev.failWithStatus(versionPath, 500));
    else if (reply == "malformed")
        QVERIFY(dev.malformedBody(versionPath));
    dev.clearRequests();

    QStringList seen;
    AppTest::ModalAnswerer answerer([&](QWidget *window) {
        if (auto *box = qobject_cast<QMessageBox *>(window)) {
            seen << box->windowTitle() + "|" + box->text() + "|" + box->informativeText();
            // button() returns null for a button the box does not have. An offer is therefore
            // declined with Cancel, so that nothing is downloaded, and a box that only informs is
            // closed with Ok.
            box->button(box->button(QMessageBox::Cancel) ? QMessageBox::Cancel : QMessageBox::Ok)->click();
        }
    });
    QTest::mouseClick(app()->settingsDialog->findChild<QPushButton *>("checkNowButton"), Qt::LeftButton);
    // The answer arrives after the click, so the first box is awaited before looking for open
    // windows; the other way round the wait could end before any box had opened.
    QTRY_VERIFY(!seen.isEmpty());
    QTRY_VERIFY(!QApplication::activeModalWidget());
    // Leaves time for an unexpected second box, which would then be recorded and make the
    // comparison below fail.
    QTest::qWait(100);

    QCOMPARE(seen, boxes);
    QCOMPARE(requests(versionPath), 1);
}

void TestDCApplication::failedInstallIsToldOnceAtStart()
{
    // What the update script leaves when it could not install a package and started this program again.
    const QString note = AutoUpdate::installNotePath();
    QVERIFY(QDir().mkpath(QFileInfo(note).absolutePath()));
    QFile file(note);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("install-update: cannot write to /opt/panorell\n") > 0);
    // Closing writes the buffered text to disk before the slot reads the file.
    file.close();
    QStringList seen;
    AppTest::ModalAnswerer answerer([&](QWidget *window) {
        if (auto *box = qobject_cast<QMessageBox *>(window)) {
            seen << box->text() + "|" + box->informativeText();
            box->button(QMessageBox::Ok)->click();
        }
    });

    // Called twice on purpose: the first call shows the box and removes the note, the second finds
    // no note and must stay silent. One entry in the list below shows both.
    app()->showInstallNote_Slot();
    app()->showInstallNote_Slot();
    QTRY_VERIFY(!QApplication::activeModalWidget());

    // The note's text goes into the sentence in brackets without the line break that ended it in
    // the file.
    QCOMPARE(seen,
        QStringList {"Auto update|The update could not be installed (install-update: cannot write to /opt/panorell). "
                     "This version is still installed."});
    QVERIFY(!QFileInfo::exists(note));
    // Start-up arms the look.
    QVERIFY(startup.shots.contains("showInstallNote_Slot"));
}

void TestDCApplication::closingTheWindowWithoutATrayQuits()
{
    // Neither the offscreen platform nor a bare X server has a tray; stock GNOME has none either.
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    CABrowser *window = app()->browser;
    window->show();
    // Another window that closes is not the main one.
    app()->loginDialog->show();
    app()->loginDialog->close();
    // Asked before the main window is closed, so the request found further down can only come from
    // that window.
    QVERIFY(!TestSupport::takeQuitRequest());

    QVERIFY(window->close());
    QVERIFY(TestSupport::takeQuitRequest());
    // The quit was only recorded and the application goes on, so the window is shown again for the
    // functions that follow.
    window->show();
}

void TestDCApplication::updateRouting_data()
{
    // An empty answer means that no window of that kind is expected. An empty "promptAnswer" also
    // selects the "up to date" message when the expected texts are built.
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("promptAnswer");
    QTest::addColumn<QString>("downloadAnswer");
    QTest::addColumn<bool>("downloaded");
    QTest::addColumn<bool>("installed");
    QTest::newRow("up to date") << "1.7.0.101"
                                << ""
                                << "" << false << false;
    QTest::newRow("prompt cancelled") << "1.8.0.0"
                                      << "cancel"
                                      << "" << false << false;
    // The package is fetched before the user decides about installing it, so a rejected download
    // still counts as downloaded but runs no command.
    QTest::newRow("download rejected") << "1.8.0.0"
                                       << "ok"
                                       << "cancel" << true << false;
    QTest::newRow("download applied") << "1.8.0.0"
                                      << "ok"
                                      << "apply" << true << true;
}

void TestDCApplication::updateRouting()
{
    QFETCH(QString, offered);
    QFETCH(QString, promptAnswer);
    QFETCH(QString, downloadAnswer);
    QFETCH(bool, downloaded);
    QFETCH(bool, installed);
    QVERIFY(dev.setCurrentVersion(offered, "Features. With <b>full</b> stops.", 20000));
    const QString package = "/downloads/PanorellWallpaperScreensaver-" + offered + ".tar.gz";
    dev.clearRequests();
    CommandRecorder recorder;
    // The package is installed only once it has passed the check against the stand-in's signing key.
    AutoUpdate::setUpdatePublicKeyForTesting(dev.updatePublicKeyPem());
    const auto restoreKey = qScopeGuard([] { AutoUpdate::setUpdatePublicKeyForTesting(QByteArray()); });
    // The package goes to a private folder of the user's cache; nothing of it to the temporary folder.
    QTemporaryDir temporary;
    // Points temporary files at an empty folder, so that anything written there can be seen at the
    // end. The guard is declared after the folder and so runs first, putting the variable back
    // before the folder is deleted.
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temporary.path().toLocal8Bit());
    const auto restoreTemp = qScopeGuard([&] { qputenv("TMPDIR", oldTemp); });

    QStringList seen;
    AppTest::ModalAnswerer answerer([&](QWidget *window) {
        if (auto *box = qobject_cast<QMessageBox *>(window)) {
            seen << box->windowTitle() + "|" + box->text() + "|" + box->informativeText();
            if (box->windowTitle() == "Update available") {
                QCOMPARE(box->windowModality(), Qt::ApplicationModal);
                QCOMPARE(box->iconPixmap().size(), QSize(64, 64));
                // The release text contains "<b>full</b>". The label must show these characters as
                // they are and not as markup, because the text comes from the service.
                QVERIFY(TestSupport::showsPlainText(box->findChild<QLabel *>("qt_msgbox_label")));
            }
            // The row for the current version has an empty answer, which is not "cancel", so its
            // message is closed with Ok.
            box->button(promptAnswer == "cancel" ? QMessageBox::Cancel : QMessageBox::Ok)->click();
        } else if (auto *dialog = qobject_cast<ADownloadUpdateDialog *>(window)) {
            auto *buttons = dialog->findChild<QDialogButtonBox *>("fButtonBox");
            auto *message = dialog->findChild<QLabel *>("fMessage");
            // Both buttons are used only after the download has ended, so a cancel here rejects a
            // finished download and does not interrupt a running one.
            QTRY_COMPARE(message->text(), QString("Update downloaded"));
            seen << message->text();
            if (downloadAnswer == "apply") {
                QCOMPARE(buttons->button(QDialogButtonBox::Ok)->text(), QString("Apply"));
                buttons->button(QDialogButtonBox::Ok)->click();
            } else {
                buttons->button(QDialogButtonBox::Cancel)->click();
            }
        }
    });
    // "Check Now" in the settings dialog: both flags set.
    emit app()->settingsDialog->checkForUpdates_Signal(true, true);
    // Waits first for a window to have been recorded and then for none to be open. The second
    // condition alone would already hold before the first window appears.
    QTRY_VERIFY(!seen.isEmpty());
    QTRY_VERIFY(!QApplication::activeModalWidget());

    QStringList expected;
    if (promptAnswer.isEmpty())
        expected << "|Auto update|You are up to date.";
    else
        expected << "Update available|" + offered
                + " Features. With <b>full</b> stops. is available.\n\nClick OK to install the update and relaunch.|";
    if (downloaded)
        expected << "Update downloaded";
    QCOMPARE(seen, expected);
    QCOMPARE(requests(package), downloaded ? 1 : 0);

    QList<QStringList> commands;
    if (installed) {
        // Checked by the update script while the program runs, then handed to it to install.
        const QStringList versions {"--offered", offered, "--installed", "1.7.0.101", "--note",
            AutoUpdate::installNotePath(), recorder.lines().value(0).last()};
        // The script runs twice with the same arguments, first with "--check" and then without.
        // The package path is taken from the recorded command itself, so this comparison shows
        // that both runs got the same path; its name, folder and size are checked separately
        // below.
        commands << QStringList {"/bin/bash", AutoUpdate::updateScriptPath(), "--check"} + versions
                 << QStringList {"/bin/bash", AutoUpdate::updateScriptPath()} + versions;
    }
    QCOMPARE(recorder.lines(), commands);
    QCOMPARE(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    if (installed) { // the package handed over is the one downloaded
        const QFileInfo handed(commands.first().last());
        QCOMPARE(handed.fileName(), QFileInfo(package).fileName());
        // section() with 0 and -2 drops the last part of the path, the package's private folder,
        // and leaves the "updates" folder of the cache that has to contain it.
        QCOMPARE(handed.absolutePath().section('/', 0, -2),
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/updates");
        QVERIFY(handed.size() > AutoUpdate::kMinimumPackageBytes);
    }
    // Handing the package to the installer quits the program; nothing else does.
    QCOMPARE(TestSupport::takeQuitRequest(), installed);
}

// The first start's pop-ups come due while one of them is open: each waits for the one before it, so
// the update offer, the welcome tour and the information page open one after another.
void TestDCApplication::popUpsTakeTurns()
{
    QVERIFY(dev.setCurrentVersion("1.8.0.0", "Brighter.", 20000));
    QVERIFY(dev.setNotificationSize(400));
    // The poller compares the page's size with the stored one. With 0 stored, a page of 400 counts
    // as new and is shown.
    Settings::set("last_notification_size", 0);
    const auto restore = qScopeGuard([this] { dev.setNotificationSize(8); });
    app()->updateOffered = false;
    FirstTimeSetup setup;
    SimpleNotifications poller;

    QStringList opened;
    QStringList overlapping;
    AppTest::ModalAnswerer answerer([&](QWidget *window) {
        // Recorded as class names in the order of opening, which is what the final comparison is
        // about.
        opened << window->metaObject()->className();
        for (QWidget *other : QApplication::topLevelWidgets()) {
            const bool popUp = qobject_cast<QMessageBox *>(other) || qobject_cast<Onboarding *>(other)
                || qobject_cast<WebDialog *>(other);
            // Looks for another visible pop-up at the moment a new one opens. The list stays empty
            // as long as each window waits for the one before it.
            if (other != window && other->isVisible() && popUp)
                overlapping << QString(window->metaObject()->className()) + " over " + other->metaObject()->className();
        }
        // Runs for the first window only, the update offer. Both calls are made while that window
        // is still open, and the expected order after it is the order of the calls: tour, then
        // information page.
        if (opened.size() == 1) {
            // The tour and the information page come due while the offer is open. The setting is on only
            // for this tour, so that start-up's own tour, whenever it comes due, stays away.
            Settings::set("kShowWelcomeScreen", true);
            QMetaObject::invokeMethod(&setup, "show_Slot");
            Settings::set("kShowWelcomeScreen", false);
            poller.timer_Slot();
        }
        // Closes the window a little later, so that it is still open while the others come due.
        // The window is also the timer's context, so nothing is called if it has been deleted by
        // then.
        QTimer::singleShot(200, window, &QWidget::close);
    });
    app()->checkForUpdates(false, false);
    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 3, 15000);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(opened, (QStringList {"QMessageBox", "Onboarding", "WebDialog"}));
    QCOMPARE(overlapping, QStringList());
}

// However many writes fail for want of space, the user hears of it once in the run, in a box that does
// not hold the program up.
void TestDCApplication::fullDiskIsToldOnce()
{
    // Finds the box by its text among the visible message boxes, so a different message that
    // happens to be open is not counted.
    const auto boxes = [] {
        QList<QMessageBox *> found;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(window);
            if (box && box->isVisible() && box->text() == "The disk is full.")
                found << box;
        }
        return found;
    };
    // The notice is given once per run, so this test needs a run in which no full disk has been
    // reported before.
    QVERIFY(!DiskSpace::wasFull());
    // Two reports before the event loop runs again, then a third while the box is open: neither
    // case may lead to a second box.
    DiskSpace::reportFull("/somewhere/settings.conf");
    DiskSpace::reportFull("/somewhere/active.xml");
    QTRY_COMPARE(boxes().size(), 1);
    QVERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget() == boxes().first());
    DiskSpace::reportFull("/somewhere/log.txt");
    // A further box would open only when events are processed, so the count is taken again after a
    // wait.
    QTest::qWait(200);
    QCOMPARE(boxes().size(), 1);
    boxes().first()->close();
    QTRY_COMPARE(boxes().size(), 0);
}

// Start-up hands the notification poller its window: the "Information" dialog over the main window,
// which fetches the page itself and lives only while it is open.
void TestDCApplication::notificationPageOpensInTheInformationWindow()
{
    QVERIFY(dev.setNotification("<html><body><p>A new calendar is out.</p></body></html>"));
    // A stored size of 0 makes the page count as changed; a size equal to the page's would keep it
    // from being shown.
    Settings::set("last_notification_size", 0);
    const auto restore = qScopeGuard([this] { dev.setNotificationSize(8); });
    dev.clearRequests();

    QString title, url;
    QWidget *parent = nullptr;
    AppTest::ModalAnswerer answerer([&](QWidget *window) {
        title = window->windowTitle();
        parent = window->parentWidget();
        // The address is set after the window opens, so it has to be awaited before it is copied
        // and before the window is told to close.
        QTRY_VERIFY(!requestedUrl(window).isEmpty());
        url = requestedUrl(window);
        QTimer::singleShot(200, window, &QWidget::close);
    });
    SimpleNotifications().timer_Slot();

    QCOMPARE(answerer.windows(), QStringList {"WebDialog"});
    QCOMPARE(title, QString("Information"));
    QCOMPARE(parent, CoreState::mainWindow);
    // The first-use time is read back from the settings and not derived from kStartedAt, because
    // the survey test that ran earlier has stored other values under that key.
    QCOMPARE(url,
        dev.urlString() + "/notifications?desktop_version=1.7.0.101&first_time_at="
            + QString::number(Settings::getQ64("kFirstTimeAt", "-1")));
    // Two requests are expected: one from the poller looking for news and one from the window
    // loading the page for itself.
    QVERIFY(dev.waitForRequests("/notifications", 2));
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    // Searches hidden windows as well, so the dialog must have been deleted and not merely closed.
    QVERIFY(std::none_of(windows.begin(), windows.end(), [](QWidget *w) { return qobject_cast<WebDialog *>(w); }));
}

void TestDCApplication::quitWritesWindowGroupUnlessReset_data()
{
    QTest::addColumn<bool>("afterReset");
    QTest::newRow("after a factory reset") << true;
    QTest::newRow("from the tray menu") << false;
}

void TestDCApplication::quitWritesWindowGroupUnlessReset()
{
    QFETCH(bool, afterReset);
    // Puts the flag in the state a factory reset leaves, in which quitting must not write the
    // window's data back into the emptied store.
    Settings::saveSettingsWithQuit = !afterReset;
    // Starts without the group and with the crash flag set, so whatever is found after quitting
    // was written by the quit handler.
    Settings::settings->remove("cabrowser");
    Settings::set("kCrashed", true);

    // The tray's "Quit" ends the event loop; the quit handler runs on the way out.
    QTimer::singleShot(0, app()->quitAction, &QAction::trigger);
    // The quit entry is triggered by a zero timer because exec() blocks: the timer fires once the
    // loop runs, and exec() then returns 0 for a normal end.
    QCOMPARE(app()->exec(), 0);

    // Reads the store through a separate object, because what counts is what a later start of the
    // program would find.
    QSettings stored(Settings::settings->fileName(), Settings::settings->format());
    QCOMPARE(stored.childGroups().contains("cabrowser"), !afterReset);
    if (!afterReset)
        QCOMPARE(stored.value("cabrowser/size").toSize(), app()->browser->size());
    // Cleared in both rows: a quit after a reset is still an orderly one. It is compared as text,
    // so a missing value, which toBool() would also turn into false, does not pass.
    QCOMPARE(stored.value("kCrashed").toString(), QString("false"));
    // The flag is static and outlives this row, so it goes back to its normal value for whatever
    // runs next.
    Settings::saveSettingsWithQuit = true;
}

PANORELL_APP_TEST_MAIN(TestDCApplication)
#include "tst_dcapplication.moc"
