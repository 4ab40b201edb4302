#include "support/apptest.h"

#include "apps/desktopclient/alogin.h"
#include "apps/desktopclient/serverdialog.h"
#include "core/user.h"
#include "io/networkmanager.h"
#include "io/protocolmanager.h"
#include "support/devservice.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QToolButton>

namespace {

// Every message the program writes while it lives, for the checks that a secret never reaches the log.
class LogCapture
{
public:
    LogCapture() { s_previous = qInstallMessageHandler(&LogCapture::handler); }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    static QStringList lines;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        lines << message;
        if (s_previous)
            s_previous(type, context, message);
    }
    static QtMessageHandler s_previous;
};
QStringList LogCapture::lines;
QtMessageHandler LogCapture::s_previous = nullptr;

class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

QByteArray settingsFileBytes()
{
    Settings::settings->sync();
    QFile file(Settings::settings->fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestALogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void signInThroughDialog_data();
    void signInThroughDialog();
    void emptyFieldAsksForBoth_data();
    void emptyFieldAsksForBoth();
    void secondUseKeepsFieldsAndResetsTheRest();
    void everyCloseEmitsLoginClosed();
    void forgotPasswordOpensResetPage();
    void developerOptions_data();
    void developerOptions();

private:
    template<typename T>
    T *child(const char *name)
    {
        return dialog->findChild<T *>(name);
    }

    DevService dev;
    DevAccount ada;
    ALogin *dialog = nullptr;
};

void TestALogin::initTestCase()
{
    AppTest::prepareProgramState();
    QVERIFY2(dev.start(), qPrintable(dev.errorString()));
    ada = DevService::account(DevService::User);
}

void TestALogin::init()
{
    dev.pointSettingsAt();
    dev.clearRequests();
    User::getDefault()->postGuestLogin(true);
    dialog = new ALogin(nullptr);
    dialog->Initialize();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
}

void TestALogin::cleanup()
{
    delete dialog;
    dialog = nullptr;
}

void TestALogin::signInThroughDialog_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("succeeds");
    const DevAccount account = DevService::account(DevService::User);
    QTest::newRow("her account, remembered") << account.email << account.password << true << true;
    QTest::newRow("her account, not remembered") << account.email << account.password << false << true;
    QTest::newRow("wrong password") << account.email << "not-" + account.password << true << false;
    // Blanks are an address as far as the dialog goes; the service judges it.
    QTest::newRow("address of blanks") << "   " << account.password << true << false;
}

void TestALogin::signInThroughDialog()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(bool, remember);
    QFETCH(bool, succeeds);
    LogCapture log;
    QSignalSpy attempt(ProtocolManager::getInstance(), &ProtocolManager::authAttempt_Signal);
    QSignalSpy closed(dialog, &ALogin::loginClosed_Signal);

    QTest::keyClicks(child<QLineEdit>("fUsername"), email);
    QTest::keyClicks(child<QLineEdit>("fPassword"), password);
    if (!remember)
        QTest::mouseClick(child<QCheckBox>("fLoginRememberMe"), Qt::LeftButton);
    // Return in a field presses the default button, the login button.
    QTest::keyClick(child<QLineEdit>("fPassword"), Qt::Key_Return);

    // The record is stored before the request goes out.
    QCOMPARE(User::getDefault()->getEmail(), email);
    QCOMPARE(User::getDefault()->isRemember(), remember);
    QCOMPARE(Settings::getBoolean("remember", !remember), remember);
    QCOMPARE(Settings::getString("email", QString()), email);

    QVERIFY(TestSupport::waitForCount(attempt, 1));
    QCOMPARE(attempt.first().first().value<QNetworkReply::NetworkError>() == QNetworkReply::NoError, succeeds);
    const QList<DevRequest> sent = dev.requests("/api/v3/tokens");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().method, QString("POST"));
    // A text without "@" goes as the user name.
    const QJsonObject body = sent.first().json().toObject();
    QCOMPARE(body.value(email.contains('@') ? "email" : "panorell_username").toString(), email);
    QCOMPARE(body.value("password").toString(), password);
    if (succeeds)
        QCOMPARE(User::getDefault()->getUuid(), ada.uuid);

    // The outcome is the application object's to show: the dialog neither closes nor writes it.
    QVERIFY(dialog->isVisible());
    QCOMPARE(closed.count(), 0);
    QCOMPARE(child<QLabel>("messageLabel")->text(), QString());
    QCOMPARE(child<QLineEdit>("fPassword")->text(), password);

    for (const QString &line : LogCapture::lines)
        QVERIFY2(!line.contains(password), qPrintable(line));
    QVERIFY(!settingsFileBytes().contains(password.toUtf8()));
    LogCapture::lines.clear();
}

void TestALogin::emptyFieldAsksForBoth_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::newRow("no address") << QString() << "secret";
    QTest::newRow("no password") << "someone@example.org" << QString();
    QTest::newRow("neither") << QString() << QString();
}

void TestALogin::emptyFieldAsksForBoth()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QSignalSpy attempt(ProtocolManager::getInstance(), &ProtocolManager::authAttempt_Signal);
    child<QCheckBox>("fLoginRememberMe")->setChecked(false);
    const QString recordEmail = User::getDefault()->getEmail();
    const bool recordRemember = User::getDefault()->isRemember();

    QTest::keyClicks(child<QLineEdit>("fUsername"), email);
    QTest::keyClicks(child<QLineEdit>("fPassword"), password);
    QTest::mouseClick(child<QPushButton>("fLoginButton"), Qt::LeftButton);

    QVERIFY(child<QLabel>("messageLabel")->isVisible());
    QCOMPARE(child<QLabel>("messageLabel")->text(), QString("Please enter your email/password."));
    QCOMPARE(User::getDefault()->getEmail(), recordEmail);
    QCOMPARE(User::getDefault()->isRemember(), recordRemember);
    QTest::qWait(200);
    QCOMPARE(attempt.count(), 0);
    QCOMPARE(dev.requestCount("/api/v3/tokens"), 0);
}

void TestALogin::secondUseKeepsFieldsAndResetsTheRest()
{
    QTest::keyClicks(child<QLineEdit>("fUsername"), "first@example.org");
    QTest::keyClicks(child<QLineEdit>("fPassword"), "typed once");
    child<QCheckBox>("fLoginRememberMe")->setChecked(false);
    dialog->postMessage("Email or password not recognized!");
    QVERIFY(child<QLabel>("messageLabel")->isVisible());
    dialog->close();

    dialog->Initialize();
    dialog->show();

    QCOMPARE(child<QLineEdit>("fUsername")->text(), QString("first@example.org"));
    QCOMPARE(child<QLineEdit>("fPassword")->text(), QString("typed once"));
    QVERIFY(!child<QLabel>("messageLabel")->isVisible());
    QCOMPARE(child<QLabel>("messageLabel")->text(), QString());
    QVERIFY(child<QCheckBox>("fLoginRememberMe")->isChecked());
}

void TestALogin::everyCloseEmitsLoginClosed()
{
    QSignalSpy closed(dialog, &ALogin::loginClosed_Signal);
    QTest::mouseClick(child<QPushButton>("cancelButton"), Qt::LeftButton);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!dialog->isVisible());

    // The window's own close button, and a close while the dialog is not on screen.
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCloseEvent event;
    QApplication::sendEvent(dialog, &event);
    QVERIFY(event.isAccepted());
    QCOMPARE(closed.count(), 2);
    dialog->hide();
    dialog->close();
    QCOMPARE(closed.count(), 3);

    // Escape is a close too, not a bare hide that would leave nobody signed in.
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QTest::keyClick(child<QLineEdit>("fUsername"), Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(closed.count(), 4);
}

void TestALogin::forgotPasswordOpensResetPage()
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("http", &catcher, "open");
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    auto *label = child<QLabel>("forgotLabel");
    QCOMPARE(label->text().contains(">password<"), true);

    // The link is the right end of a right-aligned line.
    const QFontMetrics metrics(label->font());
    const QPoint onLink(label->width() - metrics.horizontalAdvance("pass"), label->height() / 2);
    QTest::mouseClick(label, Qt::LeftButton, {}, onLink);

    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("https");
    QCOMPARE(catcher.urls, QList<QUrl>({QUrl(QString::fromUtf8(BuildConfig::kSiteUrl) + "/users/password/new")}));
}

void TestALogin::developerOptions_data()
{
    QTest::addColumn<QString>("stored"); // empty: never stored
    QTest::addColumn<QString>("typed"); // null: the shown text is left as it is
    QTest::addColumn<bool>("ok"); // OK pressed, or else Cancel
    QTest::addColumn<bool>("okEnabled");
    QTest::addColumn<QString>("expected"); // empty: still never stored

    const QString def = NetworkManager::kDefaultServiceUrl;
    QTest::newRow("cancel") << QString() << "https://dev.example.org" << false << true << QString();
    QTest::newRow("OK on the unchanged default stores it") << QString() << QString() << true << true << def;
    QTest::newRow("OK stores the text as typed")
        << def << "https://staging.example.org:8443/" << true << true << "https://staging.example.org:8443/";
    QTest::newRow("plain http") << def << "http://10.0.0.5:3000" << true << true << "http://10.0.0.5:3000";
    // Refused: OK cannot be pressed and the stored address stays.
    QTest::newRow("empty") << def << "" << true << false << def;
    QTest::newRow("no scheme") << def << "staging.example.org" << true << false << def;
    QTest::newRow("other scheme") << def << "ftp://staging.example.org" << true << false << def;
    QTest::newRow("local file") << def << "file:///etc/passwd" << true << false << def;
    QTest::newRow("no host") << def << "https://" << true << false << def;
    QTest::newRow("password in the address")
        << def << "https://dev:hunter2@staging.example.org" << true << false << def;
    QTest::newRow("not a URL") << def << "https://exa mple.org" << true << false << def;
}

void TestALogin::developerOptions()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, ok);
    QFETCH(bool, okEnabled);
    QFETCH(QString, expected);
    if (stored.isEmpty())
        Settings::settings->remove("kServiceUrlX");
    else
        Settings::set("kServiceUrlX", stored);
    LogCapture log;

    QString shown;
    bool topLevel = false;
    bool loginStaysOpen = false;
    bool okWasEnabled = false;
    AppTest::ModalAnswerer answerer([&](QWidget *window) {
        topLevel = window->isWindow() && !window->parentWidget();
        loginStaysOpen = dialog->isVisible();
        auto *field = window->findChild<QLineEdit *>("serverLineEdit");
        shown = field->text();
        if (!typed.isNull()) {
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Backspace);
            QTest::keyClicks(field, typed);
        }
        auto *buttons = window->findChild<QDialogButtonBox *>("buttonBox");
        okWasEnabled = buttons->button(QDialogButtonBox::Ok)->isEnabled();
        if (ok && okWasEnabled) {
            buttons->button(QDialogButtonBox::Ok)->click();
            return;
        }
        // Return in the field does not get past a disabled OK either.
        if (ok)
            QTest::keyClick(field, Qt::Key_Return);
        if (window->isVisible())
            buttons->button(QDialogButtonBox::Cancel)->click();
    });
    QTest::mouseClick(child<QToolButton>("serverButton"), Qt::LeftButton);

    QCOMPARE(answerer.windows(), QStringList {"ServerDialog"});
    QVERIFY(topLevel);
    QVERIFY(loginStaysOpen);
    QCOMPARE(shown, stored.isEmpty() ? NetworkManager::kDefaultServiceUrl : stored);
    QCOMPARE(okWasEnabled, okEnabled);
    QCOMPARE(Settings::settings->contains("kServiceUrlX"), !expected.isEmpty());
    if (!expected.isEmpty())
        QCOMPARE(Settings::getString("kServiceUrlX", QString()), expected);
    for (const QString &line : LogCapture::lines)
        QVERIFY2(!line.contains("hunter2"), qPrintable(line));
    LogCapture::lines.clear();
}

PANORELL_TEST_MAIN(TestALogin)
#include "tst_alogin.moc"
