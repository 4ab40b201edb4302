#include "support/apptest.h"

#include "apps/desktopclient/alogin.h"
#include "components/catalog/cabrowser.h"
#include "core/analytics.h"
#include "core/credentialstore.h"
#include "core/user.h"
#include "io/protocolmanager.h"
#include "support/devservice.h"

#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The whole program runs as on a desktop without a session bus: the credential store cannot be
// reached, neither to keep the token nor to read it back.
bool prepareWithoutBus(TestApplication &app)
{
    static QTemporaryDir noBus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", QFile::encodeName("unix:path=" + noBus.path() + "/no-bus"));
    qunsetenv("DISPLAY");
    return AppTest::prepare(app);
}

QByteArray settingsFileBytes()
{
    QFile file(Settings::settings->fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestKeyringMissing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void signInIsNotRemembered();
    void restartAsksWithTheRememberedAddress();
    void signOutLeavesNoPasswordAndTheGuestSignsIn();

private:
    TestApplication *app() { return TestApplication::instance(); }
    QLineEdit *field(const char *name) { return app()->loginDialog->findChild<QLineEdit *>(name); }
    // Answers the notices with OK, recording them, and the sign-in dialog with `password` (none: Cancel).
    AppTest::ModalAnswerer *answer(const QString &password);
    // A sign-in of the account in this run, as the dialog's request leaves it.
    void signInAda();

    DevService dev;
    DevAccount ada;
    QStringList notices;
    QStringList dialogAddresses;
};

void TestKeyringMissing::initTestCase()
{
    QVERIFY(!CredentialStore::write(BuildConfig::applicationName(), User::kTokenAccount, "probe"));
    QVERIFY2(AppTest::startQuietService(dev), qPrintable(dev.errorString()));
    ada = DevService::account(DevService::User);
    app()->startup();
    app()->cancel("delayedLogin_Slot");
    app()->cancel("delayedStartup_Slot");
}

void TestKeyringMissing::init()
{
    // Each function starts as a run of its own would: nothing has been said yet.
    app()->toldTokenUnreadable = false;
    app()->toldSignInNotRemembered = false;
    notices.clear();
    dialogAddresses.clear();
    User::getDefault()->postGuestLogin(true);
    User::getDefault()->setLoggedIn(false);
    app()->loginTriesLeft = 0;
}

AppTest::ModalAnswerer *TestKeyringMissing::answer(const QString &password)
{
    return new AppTest::ModalAnswerer([this, password](QWidget *window) {
        if (auto *box = qobject_cast<QMessageBox *>(window)) {
            notices << box->text() + " | " + box->informativeText();
            box->button(QMessageBox::Ok)->click();
        } else if (window == app()->loginDialog) {
            dialogAddresses << field("fUsername")->text();
            if (password.isEmpty()) {
                window->findChild<QPushButton *>("cancelButton")->click();
                return;
            }
            field("fUsername")->setText(ada.email);
            field("fPassword")->setText(password);
            window->findChild<QPushButton *>("fLoginButton")->click();
        }
    });
}

void TestKeyringMissing::signInAda()
{
    User::getDefault()->postLogin(ada.firstName, ada.email, ada.uuid, dev.issueToken(ada.email), QString());
    User::getDefault()->setLoggedIn(true);
}

// A sign-in through the dialog works for this run, and the user learns that it will not outlive it.
void TestKeyringMissing::signInIsNotRemembered()
{
    // The guest, signed in, presses the login button.
    User::getDefault()->setLoggedIn(true);
    std::unique_ptr<AppTest::ModalAnswerer> answerer(answer(ada.password));
    app()->browser->findChild<QPushButton *>("loginButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(User::getDefault()->isLoggedIn() && !User::getDefault()->isGuest(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 5000);
    QVERIFY2(notices.first().startsWith("This sign-in will not be remembered. | The system keyring cannot be reached"),
        qPrintable(notices.first()));
    const QString token = User::getDefault()->getAuthenticationToken();
    QVERIFY(!token.isEmpty());
    QVERIFY(User::getDefault()->isTokenUnsaved());
    QVERIFY(!settingsFileBytes().contains(token.toUtf8()));
    // It is said once a run, however often the account signs in.
    ProtocolManager::getInstance()->login(ada.email, token, true);
    QTest::qWait(800);
    QCOMPARE(notices.size(), 1);
}

// The next start finds the account but not its token: it says so once and asks for the password with
// the address filled in; closing the dialog brings the guest in, so the window is never left waiting.
void TestKeyringMissing::restartAsksWithTheRememberedAddress()
{
    signInAda();
    field("fUsername")->clear();
    field("fPassword")->clear();
    std::unique_ptr<AppTest::ModalAnswerer> answerer(answer(ada.password));

    // A restart: the record is read again, and the first sign-in comes due.
    User::getDefault()->read();
    QCOMPARE(User::getDefault()->getEmail(), ada.email);
    QVERIFY(User::getDefault()->getAuthenticationToken().isEmpty());
    QVERIFY(User::getDefault()->isTokenUnreadable());
    app()->loginTriesLeft = 3;
    app()->delayedLogin_Slot();
    QTRY_VERIFY_WITH_TIMEOUT(User::getDefault()->isLoggedIn(), 5000);
    QCOMPARE(dialogAddresses, QStringList {ada.email});
    QVERIFY(!notices.isEmpty());
    QVERIFY2(notices.first().startsWith("Please sign in again. | The sign-in remembered for " + ada.email
                 + " is kept in the system keyring, which cannot be reached"),
        qPrintable(notices.first()));
    QVERIFY(!User::getDefault()->isGuest());

    // Another restart asks again, without the notice; closed, the dialog brings the guest in.
    answerer.reset(answer(QString()));
    notices.clear();
    User::getDefault()->read();
    User::getDefault()->setLoggedIn(false);
    app()->delayedLogin_Slot();
    QTRY_COMPARE_WITH_TIMEOUT(dialogAddresses.size(), 2, 5000);
    QCOMPARE(dialogAddresses.last(), ada.email);
    QTRY_VERIFY_WITH_TIMEOUT(User::getDefault()->isLoggedIn() && User::getDefault()->isGuest(), 5000);
    QVERIFY(notices.filter("Please sign in again.").isEmpty());
    QVERIFY(app()->browser->findChild<QPushButton *>("loginButton")->isVisibleTo(app()->browser));
}

void TestKeyringMissing::signOutLeavesNoPasswordAndTheGuestSignsIn()
{
    signInAda();
    field("fUsername")->setText(ada.email);
    field("fPassword")->setText(ada.password);
    app()->browser->findChild<QPushButton *>("loginButton")->click();
    QCOMPARE(field("fPassword")->text(), QString());
    QCOMPARE(field("fUsername")->text(), ada.email);
    QVERIFY(User::getDefault()->getAuthenticationToken().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(User::getDefault()->isLoggedIn() && User::getDefault()->isGuest(), 5000);
    // The guest's sign-in needs no keyring, and the next start is the guest's.
    User::getDefault()->read();
    QVERIFY(User::getDefault()->isGuest());
}

PANORELL_TEST_MAIN_WITH(TestApplication, TestKeyringMissing, prepareWithoutBus)
#include "tst_keyringmissing.moc"
