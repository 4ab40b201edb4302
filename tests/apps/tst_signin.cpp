#include "support/apptest.h"

#include "app/autoupdate.h"
#include "apps/desktopclient/alogin.h"
#include "apps/desktopclient/settingsdialog.h"
#include "components/catalog/cabrowser.h"
#include "core/analytics.h"
#include "core/credentialstore.h"
#include "core/user.h"
#include "io/protocolmanager.h"
#include "io/simplenotifications.h"
#include "io/transferlimits.h"
#include "support/devservice.h"
#include "support/plaintext.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>

namespace {

// Finds the label whether or not its window is shown, so the login dialog's message can be read
// while the dialog is closed.
QString label(QWidget *window, const char *name)
{
    return window->findChild<QLabel *>(name)->text();
}

// The record as the sign-in sequence leaves it.
struct Record
{
    QString email;
    QString uuid;
    // Records whether there is a token, not which one, so that expected records can be written
    // down without knowing what the service will issue.
    bool hasToken;
    bool loggedIn;
    bool operator==(const Record &other) const
    {
        return email == other.email && uuid == other.uuid && hasToken == other.hasToken && loggedIn == other.loggedIn;
    }
};

// Copies the values, so a record taken before a sign-in can be compared with one taken after it.
Record record()
{
    User *user = User::getDefault();
    return {user->getEmail(), user->getUuid(), !user->getAuthenticationToken().isEmpty(), user->isLoggedIn()};
}

// QCOMPARE finds this through the namespace of Record, so the two must stay together. A bare guest
// prints its address followed by "uuid= token=0 in=0".
char *toString(const Record &r)
{
    return QTest::toString(QString("%1 uuid=%2 token=%3 in=%4").arg(r.email, r.uuid).arg(r.hasToken).arg(r.loggedIn));
}

} // namespace

class TestSignIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void startupGuestSignInRetriesWithGrowingPause();
    void guestSignsInOnceTheServiceComesUp_data();
    void guestSignsInOnceTheServiceComesUp();
    void failureMessages_data();
    void failureMessages();
    void guestRetryAfterBrokenReplyResetsRecord();
    void trickledAlbumDoesNotHoldTheSignIn();
    void rememberedAccountSignsInWithToken_data();
    void rememberedAccountSignsInWithToken();
    void unrememberedSignInEndsWithTheRun();
    void signedInAccountSignsOutToGuest();
    void guestOpensSignInDialog_data();
    void guestOpensSignInDialog();
    void emailChangeSignsInAgain();
    void updateOfferedOnceAcrossSignIns();

private:
    TestApplication *app() { return TestApplication::instance(); }
    QString loadingText() { return label(app()->browser, "loadingLabel"); }
    QString dialogText() { return label(app()->loginDialog, "messageLabel"); }
    // Leaves out the GET requests on the same path: the web sign-in page also uses /api/v3/tokens.
    QList<DevRequest> posts(const QString &path);
    void signInAccount(bool loggedIn);
    bool gaLoginReported();
    // The start-up sign-in that initTestCase began runs once per process; whichever function comes
    // first waits for its end and keeps what it left, and every function starts after it.
    bool waitForStartupSignIn();

    struct StartupOutcome
    {
        QList<DevRequest> attempts;
        int postStates = 0;
        int triesLeft = -1;
        // The pause each failure armed, read from its timer as the failure was told.
        QList<int> pauses;
        int retryMs = -1;
        QString dialog;
        QString loading;
        bool loggedIn = true;
        bool notifications = true;
        int versionChecks = -1;
    };
    // Set once the whole outcome is saved. If the wait fails it stays false, and the next init()
    // waits again.
    bool startupOver = false;
    StartupOutcome startup;

    DevService dev;
    // Filled in initTestCase(), which Qt Test runs before the data functions, so data rows may use
    // it.
    DevAccount ada;
    QString adaToken;
    // Created in initTestCase() before startup(), so that the signal of the first attempt is
    // counted as well.
    QScopedPointer<QSignalSpy> postState;
};

QList<DevRequest> TestSignIn::posts(const QString &path)
{
    QList<DevRequest> result;
    for (const DevRequest &request : dev.requests(path)) {
        if (request.method == "POST")
            result << request;
    }
    return result;
}

// Looks for the sign-in event inside the bodies sent to /collect, as other events may go to the
// same path.
bool TestSignIn::gaLoginReported()
{
    for (const DevRequest &request : dev.requests("/collect")) {
        if (request.body.contains("d-login"))
            return true;
    }
    return false;
}

// With false this leaves what a remembered account looks like at start-up: address, uuid and token
// are there, but it is not signed in. With true it is an account in use.
void TestSignIn::signInAccount(bool loggedIn)
{
    QJsonObject user;
    adaToken = dev.issueToken(ada.email, &user);
    QVERIFY(!adaToken.isEmpty());
    User::getDefault()->postLogin(ada.firstName, ada.email, ada.uuid, adaToken, QString());
    User::getDefault()->setLoggedIn(loggedIn);
}

bool TestSignIn::waitForStartupSignIn()
{
    if (startupOver)
        return true;
    if (!dev.waitForRequests("/api/v3/tokens", 3, 10000))
        return false;
    // Long enough for a fourth attempt, had there been one.
    QTest::qWait(1500);
    startup.attempts = posts("/api/v3/tokens");
    startup.postStates = postState->count();
    startup.triesLeft = app()->loginTriesLeft;
    const QList<QTimer *> retries = app()->pending("delayedLogin_Slot");
    startup.retryMs = retries.size() == 1 ? retries.first()->interval() : -retries.size();
    // The fourth try is no business of the other functions.
    app()->cancel("delayedLogin_Slot");
    startup.dialog = dialogText();
    startup.loading = loadingText();
    startup.loggedIn = User::getDefault()->isLoggedIn();
    startup.notifications = app()->notifications;
    startup.versionChecks = dev.requestCount("/api/v3/desktop_versions/current");
    startupOver = true;
    return true;
}

void TestSignIn::initTestCase()
{
    // An update offer or a notification page would put a modal window in the middle of the sequences.
    QVERIFY2(AppTest::startQuietService(dev), qPrintable(dev.errorString()));
    ada = DevService::account(DevService::User);
    // The third start-up attempt fails with a text of the service's own; the two before it otherwise.
    QVERIFY(dev.failWithStatus("/api/v3/tokens", 422, "Third time: the service says no.", 1));
    QVERIFY(dev.failWithStatus("/api/v3/tokens", 500, "Busy", 2));

    postState.reset(new QSignalSpy(app(), &DCApplication::postState_Signal));
    connect(app(), &DCApplication::postState_Signal, this, [this] {
        if (startupOver)
            return;
        const QList<QTimer *> retries = app()->pending("delayedLogin_Slot");
        startup.pauses << (retries.size() == 1 ? retries.first()->interval() : -retries.size());
    });
    app()->startup();
    app()->cancel("delayedStartup_Slot");
}

void TestSignIn::init()
{
    QVERIFY(waitForStartupSignIn());
    QVERIFY(dev.clearRules());
    Settings::set("kServiceUrlX", dev.urlString());
    User::getDefault()->postGuestLogin(true);
    User::getDefault()->setLoggedIn(false);
    // A guest sign-in that an earlier function left due is not this one's.
    app()->cancel("delayedLogin_Slot");
    app()->guestFailures = 0;
    app()->guestSignInInFlight = false;
    dev.clearRequests();
    postState->clear();
    TransferLimits::restoreDefaults();
}

void TestSignIn::startupGuestSignInRetriesWithGrowingPause()
{
    QCOMPARE(startup.attempts.size(), 3);
    for (const DevRequest &attempt : qAsConst(startup.attempts)) {
        QCOMPARE(attempt.method, QString("POST"));
        QCOMPARE(attempt.json()["email"].toString(), User::guestEmail());
    }
    // One second, then two, then four, as armed; and waited out (a coarse timer may fire 5% early). How
    // much later the next try comes is the machine's business: a busy one is slow to answer.
    QCOMPARE(startup.pauses, (QList<int> {1000, 2000, 4000}));
    const double gaps[]
        = {startup.attempts[1].time - startup.attempts[0].time, startup.attempts[2].time - startup.attempts[1].time};
    QVERIFY2(gaps[0] >= 0.95, qPrintable(QString::number(gaps[0])));
    QVERIFY2(gaps[1] >= 1.9, qPrintable(QString::number(gaps[1])));
    QCOMPARE(startup.retryMs, 4000);
    QCOMPARE(startup.postStates, 3);
    QCOMPARE(startup.triesLeft, 0);
    // The first two failures are silent; the third is told, and the tries go on.
    QCOMPARE(startup.dialog, QString("Third time: the service says no."));
    QCOMPARE(startup.loading, QString("Third time: the service says no."));
    QVERIFY(!startup.loggedIn);
    // Nothing of the signed-in part has started.
    QVERIFY(!startup.notifications);
    QCOMPARE(startup.versionChecks, 0);
}

void TestSignIn::guestSignsInOnceTheServiceComesUp_data()
{
    QTest::addColumn<bool>("networkSignal");
    QTest::newRow("after its pause") << false;
    QTest::newRow("at once when the network comes up") << true;
}

// A tray program started at login, before the network: the service cannot be reached for its first
// seconds, and the guest signs in once it can.
void TestSignIn::guestSignsInOnceTheServiceComesUp()
{
    QFETCH(bool, networkSignal);
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    Settings::set("kServiceUrlX", QString("http://127.0.0.1:%1").arg(closed.serverPort()));
    closed.close();
    app()->loginTriesLeft = 3;

    app()->delayedLogin_Slot();
    // Three refused tries at 0, 1 and 3 seconds; the fourth is due four seconds after the third.
    QTRY_COMPARE_WITH_TIMEOUT(postState->count(), 3, 6000);
    QCOMPARE(loadingText(), QString("Unable to connect to server!"));
    QCOMPARE(app()->pending("delayedLogin_Slot").size(), 1);
    QCOMPARE(app()->pending("delayedLogin_Slot").first()->interval(), 4000);
    QVERIFY(!User::getDefault()->isLoggedIn());

    // The service comes up.
    Settings::set("kServiceUrlX", dev.urlString());
    const qint64 upAt = QDateTime::currentMSecsSinceEpoch();
    if (networkSignal) {
        app()->onlineStateChanged_Slot(true);
        // The pause is cut short: the retry is due at once.
        QCOMPARE(app()->pending("delayedLogin_Slot").size(), 1);
        QCOMPARE(app()->pending("delayedLogin_Slot").first()->interval(), 0);
    }
    QVERIFY(dev.waitForRequests("/api/v3/tokens", 1, 6000));
    const double waited = dev.requests("/api/v3/tokens").first().time - upAt / 1000.0;
    if (!networkSignal)
        QVERIFY2(waited > 1.5, qPrintable(QString::number(waited)));
    QTRY_VERIFY_WITH_TIMEOUT(User::getDefault()->isLoggedIn(), 5000);
    QVERIFY(User::getDefault()->isGuest());
    QCOMPARE(posts("/api/v3/tokens").size(), 1);
    QVERIFY(app()->pending("delayedLogin_Slot").isEmpty());
    QCOMPARE(app()->guestFailures, 0);
}

void TestSignIn::failureMessages_data()
{
    // Selects the branch in failureMessages() that sets up the failure; the text after it is what
    // both windows must show.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("1 connection refused") << "refused"
                                          << "Unable to connect to server!";
    QTest::newRow("202 unconfirmed account") << "unconfirmed"
                                             << "Email confirmation required!";
    QTest::newRow("204 wrong password") << "password"
                                        << "Email or password not recognized!";
    QTest::newRow("299 the service's own text") << "locked"
                                                << "Your account is locked. Write to us!";
    // Shown as it stands, never as markup.
    QTest::newRow("299 with markup") << "locked" << TestSupport::markupText();
    QTest::newRow("301 reply without a token") << "notoken"
                                               << "Please check your internet connection!";
    QTest::newRow("other: server error") << "500"
                                         << "Please check your internet connection!";
}

void TestSignIn::failureMessages()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QString email = User::guestEmail();
    QString password = User::guestPassword();
    if (kind == "refused") {
        // Listening gives a port that was free. The server is destroyed at the end of this block,
        // so by the time of the sign-in nothing answers there.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        Settings::set("kServiceUrlX", QString("http://127.0.0.1:%1").arg(closed.serverPort()));
    } else if (kind == "unconfirmed") {
        email = DevService::account(DevService::Unconfirmed).email;
        password = DevService::account(DevService::Unconfirmed).password;
    } else if (kind == "password") {
        email = ada.email;
        password = "not-her-password";
    } else if (kind == "locked") {
        QVERIFY(dev.failWithStatus("/api/v3/tokens", 422, message));
    } else if (kind == "notoken") {
        // The status says success but the reply has no token, which must count as a failure.
        QVERIFY(dev.setAnswer("/api/v3/tokens", 200, QJsonObject {{"user", QJsonObject {}}}));
    } else {
        QVERIFY(dev.failWithStatus("/api/v3/tokens", 500, "Internal"));
    }
    // With no tries left the failure is shown at once. With some left a guest would be tried again
    // silently, as guestRetryAfterBrokenReplyResetsRecord() shows.
    app()->loginTriesLeft = 0;
    // Both labels are emptied, so a text left by the row before cannot pass for the expected one.
    app()->loginDialog->postMessage(QString());
    app()->browser->postMessage(QString());
    const Record before = record();

    ProtocolManager::getInstance()->login(email, password, false);

    QTRY_COMPARE_WITH_TIMEOUT(postState->count(), 1, 5000);
    QCOMPARE(dialogText(), message);
    QCOMPARE(loadingText(), message);
    QVERIFY(TestSupport::showsPlainText(app()->loginDialog->findChild<QLabel *>("messageLabel")));
    QVERIFY(TestSupport::showsPlainText(app()->browser->findChild<QLabel *>("loadingLabel")));
    // A failed sign-in with no retry leaves the record alone, whatever the kind of failure.
    QCOMPARE(record(), before);
    QVERIFY(app()->pending("delayedLogin_Slot").isEmpty());
}

void TestSignIn::guestRetryAfterBrokenReplyResetsRecord()
{
    // Leaves a uuid and a token in the guest's record, so that the reset can be seen.
    User::getDefault()->postLogin("Guest", User::guestEmail(), "stale-uuid", "stale-token", QString());
    User::getDefault()->setLoggedIn(false);
    // Answers one POST and is then used up, so the retry reaches the service's real reply.
    QVERIFY(dev.setAnswer("/api/v3/tokens", 200, QJsonObject {{"user", QJsonObject {}}}, "POST", 1));
    app()->loginTriesLeft = 2;
    // A marker: a silent retry must leave the message as it is.
    app()->loginDialog->postMessage("untouched");
    QSignalSpy closed(app()->loginDialog, &ALogin::loginClosed_Signal);

    app()->delayedLogin_Slot();
    QTRY_COMPARE_WITH_TIMEOUT(postState->count(), 1, 5000);
    // Reset to the bare guest before the silent retry.
    QCOMPARE(record(), (Record {User::guestEmail(), QString(), false, false}));
    // The call used up one of the two tries. One is left, so the slot is armed again, due in 1
    // second.
    QCOMPARE(app()->loginTriesLeft, 1);
    QCOMPARE(app()->pending("delayedLogin_Slot").size(), 1);
    QCOMPARE(app()->pending("delayedLogin_Slot").first()->interval(), 1000);
    QCOMPARE(dialogText(), QString("untouched"));

    // The retry gets the real answer and runs the signed-in part.
    QTRY_COMPARE_WITH_TIMEOUT(postState->count(), 2, 5000);
    QCOMPARE(posts("/api/v3/tokens").size(), 2);
    QVERIFY(User::getDefault()->isLoggedIn());
    QCOMPARE(closed.count(), 1); // the success closes the dialog, shown or not
    QVERIFY(app()->notifications);
    QVERIFY(dev.waitForRequests("/api/v3/albums/favorites", 1, 5000));
    QVERIFY(dev.waitForRequests("/api/v3/desktop_versions/current", 1, 5000));
    QVERIFY(dev.waitForRequests("/gallery/home", 1, 10000)); // the web sign-in page redirects there
    // The sign-in itself is a POST. The last request on this path is the GET of the web page,
    // which names the user in its query.
    const QList<DevRequest> page = dev.requests("/api/v3/tokens");
    QCOMPARE(page.last().method, QString("GET"));
    QCOMPARE(page.last().queryValue("email"), User::guestEmail());
    // The guest's sign-in is no user's sign-in.
    QTest::qWait(300);
    QVERIFY(!gaLoginReported());
    QCOMPARE(dev.requestCount("/engage"), 0);
}

// The favourites sync waits for the album on the GUI thread; a server that trickles it must not keep
// the rest of the sequence (page, update check, queue, poller) from starting.
void TestSignIn::trickledAlbumDoesNotHoldTheSignIn()
{
    QVERIFY(dev.trickle("/api/v3/albums/favorites", 200));
    // Changes the deadline alone and keeps the other limits for text transfers. init() puts the
    // defaults back.
    TransferLimits limits = TransferLimits::text();
    limits.deadlineMs = 1500;
    TransferLimits::setText(limits);
    app()->loginTriesLeft = 0;

    ProtocolManager::getInstance()->login(User::guestEmail(), User::guestPassword(), false);
    QVERIFY(dev.waitForRequests("/api/v3/albums/favorites", 1, 5000));
    QVERIFY(dev.waitForRequests("/api/v3/desktop_versions/current", 1, 10000));
    QVERIFY(dev.waitForRequests("/gallery/home", 1, 10000));
    // The service's own receive times, in seconds. With a deadline of 1.5 seconds the update check
    // should follow about that long after the album request; 5 leaves room for a slow machine.
    const double album = dev.requests("/api/v3/albums/favorites").first().time;
    const double check = dev.requests("/api/v3/desktop_versions/current").first().time;
    // The album would have taken minutes at this pace; the sequence went on at its deadline.
    QVERIFY2(check - album < 5, qPrintable(QString::number(check - album)));
    QTRY_COMPARE_WITH_TIMEOUT(postState->count(), 1, 5000);
    // Losing the album does not undo the sign-in.
    QVERIFY(User::getDefault()->isLoggedIn());
    QVERIFY(app()->notifications);
}

void TestSignIn::rememberedAccountSignsInWithToken_data()
{
    QTest::addColumn<bool>("validToken");
    QTest::newRow("valid token") << true;
    QTest::newRow("token the service revoked") << false;
}

void TestSignIn::rememberedAccountSignsInWithToken()
{
    QFETCH(bool, validToken);
    signInAccount(false);
    if (!validToken)
        QVERIFY(dev.revokeTokens(ada.email) > 0);
    const QString token = User::getDefault()->getAuthenticationToken();
    app()->loginTriesLeft = 3;
    app()->browser->postMessage(QString());
    QStringList dialogAddresses;
    // Each answerer meets the dialog once; it is closed without signing in.
    const auto cancelDialog = [&] {
        return new AppTest::ModalAnswerer([&](QWidget *window) {
            QCOMPARE(window, static_cast<QWidget *>(app()->loginDialog));
            dialogAddresses << window->findChild<QLineEdit *>("fUsername")->text();
            window->findChild<QPushButton *>("cancelButton")->click();
        });
    };
    std::unique_ptr<AppTest::ModalAnswerer> answerer(cancelDialog());

    // What start-up's first single shot runs.
    app()->delayedLogin_Slot();
    QCOMPARE(app()->loginTriesLeft, 0);
    QTRY_COMPARE_WITH_TIMEOUT(postState->count(), 1, 5000);

    const QString check = "/api/v3/users/" + ada.uuid;
    QCOMPARE(dev.requestCount(check), 1);
    QCOMPARE(dev.requests(check).first().header("X-Auth-Token"), token);

    if (validToken) {
        QCOMPARE(posts("/api/v3/tokens").size(), 0);
        QCOMPARE(record(), (Record {ada.email, ada.uuid, true, true}));
        QVERIFY(dev.waitForRequests("/engage", 1, 5000));
        QCOMPARE(dev.requests("/api/v3/albums/favorites").first().header("X-Auth-Token"), token);
        QTRY_VERIFY(gaLoginReported());
        QVERIFY(dev.waitForRequests("/gallery/home", 1, 10000));
        QCOMPARE(dev.requests("/api/v3/tokens").first().queryValue("email"), ada.email);

        // Another success makes no second notification poller.
        SimpleNotifications *poller = app()->notifications;
        QVERIFY(poller);
        ProtocolManager::getInstance()->login(ada.email, token, true);
        QTRY_COMPARE_WITH_TIMEOUT(postState->count(), 2, 5000);
        QCOMPARE(app()->notifications, poller);
        QCOMPARE(dialogAddresses, QStringList());
        return;
    }
    // The refused token is dropped, from the record and the store, and the password is asked for with
    // the address filled in; nothing blames a password that nobody typed.
    QTRY_COMPARE_WITH_TIMEOUT(dialogAddresses, QStringList {ada.email}, 5000);
    QVERIFY(User::getDefault()->getAuthenticationToken().isEmpty());
    bool found = true;
    CredentialStore::read(BuildConfig::applicationName(), User::kTokenAccount, &found);
    QVERIFY(!found);
    QCOMPARE(loadingText(), QString());
    // Closed, the dialog brings the guest in.
    QTRY_VERIFY_WITH_TIMEOUT(User::getDefault()->isLoggedIn() && User::getDefault()->isGuest(), 5000);

    // Login asks again with the address; the token is never sent again.
    answerer.reset(cancelDialog());
    app()->browser->findChild<QPushButton *>("loginButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(dialogAddresses.size(), 2, 5000);
    QCOMPARE(dialogAddresses.last(), ada.email);
    QTest::qWait(300);
    QCOMPARE(dev.requestCount(check), 1);
}

// "Remember me" unticked: the sign-in is this run's. Its token never reaches the store (and one a
// remembered sign-in left there goes), and the next start is the guest's with the address kept.
void TestSignIn::unrememberedSignInEndsWithTheRun()
{
    signInAccount(false);
    bool found = false;
    CredentialStore::read(BuildConfig::applicationName(), User::kTokenAccount, &found);
    QVERIFY(found);
    User::getDefault()->setLoggedIn(true);
    app()->loginTriesLeft = 0;
    auto *emailField = app()->loginDialog->findChild<QLineEdit *>("fUsername");
    QStringList dialogAddresses;
    // Each answerer meets the dialog once: the first signs in with the box unticked, the next closes it.
    const auto answer = [&](bool signIn) {
        return new AppTest::ModalAnswerer([&, signIn](QWidget *window) {
            dialogAddresses << emailField->text();
            if (!signIn) {
                window->findChild<QPushButton *>("cancelButton")->click();
                return;
            }
            emailField->setText(ada.email);
            window->findChild<QLineEdit *>("fPassword")->setText(ada.password);
            window->findChild<QCheckBox *>("fLoginRememberMe")->setChecked(false);
            window->findChild<QPushButton *>("fLoginButton")->click();
        });
    };
    std::unique_ptr<AppTest::ModalAnswerer> answerer(answer(true));
    auto *button = app()->browser->findChild<QPushButton *>("loginButton");
    // Signed out, then in through the dialog with the box unticked.
    button->click();
    QTRY_VERIFY_WITH_TIMEOUT(User::getDefault()->isLoggedIn() && User::getDefault()->isGuest(), 5000);
    button->click();
    QTRY_VERIFY_WITH_TIMEOUT(User::getDefault()->isLoggedIn() && !User::getDefault()->isGuest(), 5000);
    QCOMPARE(dialogAddresses.size(), 1);
    QVERIFY(!User::getDefault()->getAuthenticationToken().isEmpty());
    QVERIFY(!User::getDefault()->isTokenUnsaved());
    CredentialStore::read(BuildConfig::applicationName(), User::kTokenAccount, &found);
    QVERIFY(!found);

    // The next start: the record is read again and start-up sees to it.
    emailField->clear();
    User::getDefault()->read();
    QVERIFY(User::getDefault()->getAuthenticationToken().isEmpty());
    app()->forgetUnrememberedSignIn();
    QCOMPARE(record(), (Record {User::guestEmail(), QString(), false, false}));
    QCOMPARE(emailField->text(), ada.email);
    dev.clearRequests();
    app()->delayedLogin_Slot();
    QTRY_VERIFY_WITH_TIMEOUT(User::getDefault()->isLoggedIn() && User::getDefault()->isGuest(), 5000);
    QCOMPARE(posts("/api/v3/tokens").first().json()["email"].toString(), User::guestEmail());
    QCOMPARE(dev.requestCount("/api/v3/users/" + ada.uuid), 0);
    // Login then offers the address of the last sign-in.
    answerer.reset(answer(false));
    button->click();
    QTRY_COMPARE_WITH_TIMEOUT(dialogAddresses.size(), 2, 5000);
    QCOMPARE(dialogAddresses.last(), ada.email);
}

void TestSignIn::signedInAccountSignsOutToGuest()
{
    signInAccount(true);
    // Starts above 0 so that the drop to 0 on signing out can be seen.
    app()->loginTriesLeft = 2;
    auto *button = app()->browser->findChild<QPushButton *>("loginButton");
    // What the account typed when it signed in through the dialog.
    auto *emailField = app()->loginDialog->findChild<QLineEdit *>("fUsername");
    auto *passwordField = app()->loginDialog->findChild<QLineEdit *>("fPassword");
    emailField->setText(ada.email);
    passwordField->setText(ada.password);

    // The same button signs an account out and opens the dialog for a guest.
    button->click();
    // The next person at the computer finds no password to sign in with; the address may stay.
    QCOMPARE(passwordField->text(), QString());
    QCOMPARE(emailField->text(), ada.email);
    QCOMPARE(record(), (Record {User::guestEmail(), QString(), false, false}));
    QCOMPARE(app()->loginTriesLeft, 0);
    QCOMPARE(app()->pending("delayedLogin_Slot").size(), 1);
    // Signing out brings the guest back after 100 ms, not after the 1000 ms of a retry. These
    // checks run before the event loop can fire the timer.
    QCOMPARE(app()->pending("delayedLogin_Slot").first()->interval(), 100);

    QVERIFY(dev.waitForRequests("/api/v3/tokens", 1, 3000));
    QCOMPARE(posts("/api/v3/tokens").first().json()["email"].toString(), User::guestEmail());
    QTRY_COMPARE_WITH_TIMEOUT(postState->count(), 1, 5000);
    QVERIFY(User::getDefault()->isLoggedIn());
    QVERIFY(User::getDefault()->isGuest());
}

void TestSignIn::guestOpensSignInDialog_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("closed without signing in") << QString() << QString() << false;
    QTest::newRow("signs in") << ada.password << QString() << true;
    QTest::newRow("wrong password, then closed") << "wrong"
                                                 << "Email or password not recognized!" << false;
}

void TestSignIn::guestOpensSignInDialog()
{
    QFETCH(QString, password);
    QFETCH(QString, message);
    QFETCH(bool, signedIn);
    // The guest, signed in.
    User::getDefault()->setLoggedIn(true);
    // Opening the dialog must hide a message from an earlier attempt.
    app()->loginDialog->postMessage("left over");

    bool hiddenMessage = false;
    QString shownMessage;
    double closedAt = 0;
    // Must exist before the click below, which does not return until the dialog has closed. The
    // sign-in therefore runs in here, and its results are kept in the locals above.
    AppTest::ModalAnswerer answerer([&](QWidget *window) {
        QCOMPARE(window, static_cast<QWidget *>(app()->loginDialog));
        hiddenMessage = !window->findChild<QLabel *>("messageLabel")->isVisible();
        QVERIFY(window->findChild<QCheckBox *>("fLoginRememberMe")->isChecked());
        if (!password.isEmpty()) {
            window->findChild<QLineEdit *>("fUsername")->setText(ada.email);
            window->findChild<QLineEdit *>("fPassword")->setText(password);
            window->findChild<QPushButton *>("fLoginButton")->click();
            QTRY_COMPARE_WITH_TIMEOUT(postState->count(), 1, 5000);
            shownMessage = dialogText();
        }
        // A successful sign-in closes the dialog by itself; in the other rows someone has to press
        // cancel.
        if (!signedIn) {
            // In seconds, to be compared with the request times of the service.
            closedAt = QDateTime::currentMSecsSinceEpoch() / 1000.0;
            window->findChild<QPushButton *>("cancelButton")->click();
        }
    });
    app()->browser->findChild<QPushButton *>("loginButton")->click();

    QCOMPARE(answerer.windows(), QStringList {"ALogin"});
    QVERIFY(hiddenMessage);
    QCOMPARE(shownMessage, message);
    QVERIFY(!app()->loginDialog->isVisible());
    if (signedIn) {
        QCOMPARE(record(), (Record {ada.email, ada.uuid, true, true}));
        QVERIFY(app()->pending("delayedLogin_Slot").isEmpty());
        // Longer than the 100 ms after which a closed dialog would bring the guest back. A second
        // POST would mean that the new account was replaced.
        QTest::qWait(300);
        QCOMPARE(posts("/api/v3/tokens").size(), 1);
    } else {
        // Closing the dialog brings the guest back 100 ms later. Counted from the close, as the timer it
        // arms may have run already on a slow machine by the time the dialog's caller returns.
        QTRY_COMPARE_WITH_TIMEOUT(postState->count(), password.isEmpty() ? 1 : 2, 5000);
        // After a wrong password the first POST is the failed attempt, so the guest's is the last
        // one.
        const DevRequest guest = posts("/api/v3/tokens").last();
        QCOMPARE(guest.json()["email"].toString(), User::guestEmail());
        QVERIFY2(guest.time - closedAt >= 0.1, qPrintable(QString::number(guest.time - closedAt)));
        QVERIFY(User::getDefault()->isLoggedIn());
        QVERIFY(User::getDefault()->isGuest());
    }
}

void TestSignIn::emailChangeSignsInAgain()
{
    auto *button = app()->browser->findChild<QPushButton *>("loginButton");
    // Hidden by hand, so that the redraw is visible as the button coming back.
    button->hide();
    // Emitting the signal stands in for a change in the settings dialog, which has its own test.
    emit app()->settingsDialog->userUpdated_Signal();
    // The account line is redrawn at once; the sign-in follows a second later.
    QVERIFY(!button->isHidden());
    QCOMPARE(app()->pending("delayedLogin_Slot").size(), 1);
    QCOMPARE(app()->pending("delayedLogin_Slot").first()->interval(), 1000);
    QVERIFY(dev.waitForRequests("/api/v3/tokens", 1, 3000));
    QTRY_COMPARE_WITH_TIMEOUT(postState->count(), 1, 5000);
}

// Every successful sign-in checks for an update, but a run offers it once: not again after signing out
// and in. A build that cannot check packages offers no download; it says where the new version is.
// "Check Now" is answered all the same.
void TestSignIn::updateOfferedOnceAcrossSignIns()
{
    QVERIFY(dev.setCurrentVersion("1.8.0.0", "Brighter.", 20000));
    // Runs also when a check fails and leaves the function early, so later sign-ins are not
    // offered this version.
    const auto restoreVersion = qScopeGuard([this] { dev.setCurrentVersion(BuildConfig::kVersion); });
    AutoUpdate::setUpdatePublicKeyForTesting(" ");
    const auto restoreKey = qScopeGuard([] { AutoUpdate::setUpdatePublicKeyForTesting(QByteArray()); });
    // An earlier sign-in of this process may have set it, and then no offer would come here.
    app()->updateOffered = false;
    QStringList offers;
    // Stays in place for the whole function and collects the offers in order, closing each one so
    // that the sequence can go on.
    AppTest::ModalAnswerer answerer([&](QWidget *window) {
        auto *box = qobject_cast<QMessageBox *>(window);
        QVERIFY(box);
        offers << box->text();
        // OK is the one button, so the box cannot start an installation.
        QCOMPARE(box->standardButtons(), QMessageBox::Ok);
        box->button(QMessageBox::Ok)->click();
    });
    const QString checks = "/api/v3/desktop_versions/current";
    auto *button = app()->browser->findChild<QPushButton *>("loginButton");
    const QString offer = "1.8.0.0 Brighter. is available.\n\nThis copy of the program cannot install updates by "
                          "itself. Please get the new version from "
        + QString::fromUtf8(BuildConfig::kWwwSiteUrl) + ".";

    // Signed in through the dialog's request.
    ProtocolManager::getInstance()->login(ada.email, ada.password, false);
    // The count runs on through the function: one check for each of the three sign-ins, hence 1, 2
    // and 3.
    QVERIFY(dev.waitForRequests(checks, 1, 5000));
    QTRY_COMPARE_WITH_TIMEOUT(offers, QStringList {offer}, 5000);
    // Signed out: the guest signs in and checks again.
    button->click();
    QVERIFY(dev.waitForRequests(checks, 2, 5000));
    // Waits until the guest is in, so that the next sign-in does not overlap with this one.
    QTRY_VERIFY(User::getDefault()->isLoggedIn() && User::getDefault()->isGuest());
    // And in again.
    ProtocolManager::getInstance()->login(ada.email, ada.password, false);
    QVERIFY(dev.waitForRequests(checks, 3, 5000));
    // Leaves time for a second offer to open before the count is compared.
    QTest::qWait(500);
    QCOMPARE(offers.size(), 1);
    QCOMPARE(dev.requestCount("/downloads/PanorellWallpaperScreensaver-1.8.0.0.tar.gz"), 0);

    // A check asked for by the user ignores that the offer was already made, so a second box with
    // the same text must come.
    emit app()->settingsDialog->checkForUpdates_Signal(true, true);
    QTRY_COMPARE_WITH_TIMEOUT(offers.size(), 2, 5000);
    QCOMPARE(offers.last(), offer);
}

PANORELL_APP_TEST_MAIN(TestSignIn)
#include "tst_signin.moc"
