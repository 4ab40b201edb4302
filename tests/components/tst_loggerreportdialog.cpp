#include "components/loggerreportdialog.h"
#include "core/settings.h"
#include "core/user.h"
#include "io/networkmanager.h"
#include "support/devservice.h"
#include "support/hermetichome.h"
#include "support/waiting.h"

#include "buildconfig.h"

#include <QDialogButtonBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMutex>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QtTest>

namespace {

QStringList g_lines;
QMutex g_linesLock;

// Qt may call this from whichever thread logs, hence the lock. Nothing in here may log: the
// message would come back to this handler and block on the mutex it already holds.
void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker locker(&g_linesLock);
    g_lines << message;
}

// Matches only the start of a line, so the changing rest of a message does not matter.
bool logged(const QString &start)
{
    QMutexLocker locker(&g_linesLock);
    for (const QString &line : qAsConst(g_lines)) {
        if (line.startsWith(start))
            return true;
    }
    return false;
}

} // namespace

class TestLoggerReportDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void form();
    void okSendsTheReport_data();
    void okSendsTheReport();
    void cancelSendsNothing();
    void reportGoesToTheDefaultHost_data();
    void reportGoesToTheDefaultHost();

private:
    // Runs for as long as the test object, so all tests share one server and its record of
    // requests.
    DevService dev;
};

void TestLoggerReportDialog::initTestCase()
{
    QVERIFY2(dev.start(), qPrintable(dev.errorString()));
    dev.pointSettingsAt();
    // Has to be set before a dialog is confirmed, or the report would go to the default host
    // instead of the local server.
    LogOutput::setReportUrlForTesting(dev.url("/api/v3/clogger"));
    qInstallMessageHandler(collect);
}

void TestLoggerReportDialog::init()
{
    // Runs before every data row as well, so request counts and first() concern the current row
    // only. Each sending row ends by waiting for its reply, which keeps that reply's log line out
    // of the next row.
    dev.clearRequests();
    QMutexLocker locker(&g_linesLock);
    g_lines.clear();
}

void TestLoggerReportDialog::form()
{
    LoggerReportDialog dialog(nullptr);
    QCOMPARE(dialog.objectName(), QString("LoggerReportDialog"));
    QCOMPARE(dialog.size(), QSize(640, 480));
    QCOMPARE(dialog.windowTitle(), QString("Support"));
    QVERIFY(dialog.isModal());
    auto *layout = dialog.findChild<QVBoxLayout *>("verticalLayout");
    QVERIFY(layout);
    // Four entries from top to bottom: the label, the user's text, the built-in text and the
    // buttons.
    QCOMPARE(layout->count(), 4);
    QCOMPARE(dialog.findChild<QLabel *>("label")->text(),
        QString("Sorry about this, please describe the problem without using any naughty words:"));
    auto *user = dialog.findChild<QTextBrowser *>("userTextBrowser");
    auto *builtIn = dialog.findChild<QTextBrowser *>("builtInTextBrowser");
    QCOMPARE(layout->itemAt(1)->widget(), user);
    QCOMPARE(layout->itemAt(2)->widget(), builtIn);
    // A QTextBrowser is read-only and without undo by default, so these checks make sure that the
    // upper one was turned into an input field while the lower one stays as it is.
    QVERIFY(!user->isReadOnly());
    QVERIFY(user->isUndoRedoEnabled());
    QVERIFY(user->tabChangesFocus());
    QVERIFY(user->toPlainText().isEmpty());
    QVERIFY(builtIn->isReadOnly() && builtIn->isEnabled());
    for (QTextBrowser *browser : {user, builtIn}) {
        QCOMPARE(browser->font().pointSize(), 10);
        // 50 is the normal weight on Qt 5's font scale.
        QCOMPARE(browser->font().weight(), 50);
    }
    QCOMPARE(dialog.findChild<QDialogButtonBox *>("buttonBox")->standardButtons(),
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel);

    // The user's text takes typing; Tab moves on instead of typing a tab.
    dialog.show();
    user->setFocus();
    // The keys are sent straight to the widget. If Tab were taken as text, the comparison would
    // find a tab character after "It froze".
    QTest::keyClicks(user, "It froze");
    QTest::keyClick(user, Qt::Key_Tab);
    QCOMPARE(user->toPlainText(), QString("It froze"));
}

void TestLoggerReportDialog::okSendsTheReport_data()
{
    QTest::addColumn<QString>("email"); // empty: the guest account
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("diagnostics");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("stdreport");
    QTest::newRow("guest, no description")
        << ""
        << ""
        << "user report\nline two" << QString(BuildConfig::kGuestReportAddress) << "user report\nline two";
    QTest::newRow("signed-in user") << "ada@example.com"
                                    << "The wallpaper\nstopped changing."
                                    << "log text"
                                    << "ada@example.com"
                                    << "log text";
    QTest::newRow("secrets in the log and the description")
        << "ada@example.com"
        << "my token is tok-never-sent"
        << "auth_token=tok-never-sent guest " + QString(BuildConfig::kGuestPassword) << "ada@example.com"
        << "auth_token=<token> guest <password>";
    // Shown rendered, and sent as the rendered text.
    QTest::newRow("diagnostics that look like rich text") << "ada@example.com"
                                                          << "see below"
                                                          << "<b>bold</b> and <i>more</i>"
                                                          << "ada@example.com"
                                                          << "bold and more";
}

void TestLoggerReportDialog::okSendsTheReport()
{
    QFETCH(QString, email);
    QFETCH(QString, description);
    QFETCH(QString, diagnostics);
    QFETCH(QString, user);
    QFETCH(QString, stdreport);
    if (email.isEmpty()) {
        User::getDefault()->postGuestLogin(true);
    } else {
        User::getDefault()->postLogin("Ada", email, "uuid-1", "tok-never-sent", QString());
        QVERIFY(!User::getDefault()->isGuest());
    }
    LoggerReportDialog dialog(nullptr);
    dialog.setText(diagnostics);
    dialog.show();
    dialog.findChild<QTextBrowser *>("userTextBrowser")->setPlainText(description);

    QTest::mouseClick(dialog.findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok), Qt::LeftButton);
    // Closed at once; the request goes on by itself.
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    QVERIFY(dev.waitForRequests("/api/v3/clogger"));
    const DevRequest request = dev.requests("/api/v3/clogger").first();
    QCOMPARE(request.method, QString("POST"));
    QCOMPARE(request.header("Content-Type"), QString("application/json"));
    QVERIFY(!request.hasHeader("X-Auth-Token"));
    const QJsonObject expected {{"user", user}, {"summary", "phonehome"},
        {"userreport", QString(description).replace("tok-never-sent", "<token>")}, {"stdreport", stdreport}};
    // Indented, the keys in alphabetical order.
    QCOMPARE(request.body, QJsonDocument(expected).toJson(QJsonDocument::Indented));
    QVERIFY(request.body.startsWith("{\n    \"stdreport\""));
    // The reply is only logged.
    QVERIFY(TestSupport::waitUntil([] { return logged("replyFinished(), "); }));
}

void TestLoggerReportDialog::cancelSendsNothing()
{
    LoggerReportDialog dialog(nullptr);
    dialog.setText("log text");
    dialog.show();
    QTest::mouseClick(
        dialog.findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // A report would be sent in the background, so a count of zero right after the click would
    // prove nothing; the pause gives a wrong request time to arrive.
    QTest::qWait(300);
    QCOMPARE(dev.requestCount("/api/v3/clogger"), 0);
}

void TestLoggerReportDialog::reportGoesToTheDefaultHost_data()
{
    QTest::addColumn<QString>("defaultUrl");
    QTest::addColumn<QString>("reportUrl");
    QTest::newRow("service host") << "https://api.panorell.com"
                                  << "https://api.panorell.com/api/v3/clogger";
    // Port 8080 is dropped along with the plain http scheme.
    QTest::newRow("plain http default goes over https") << "http://api.panorell.com:8080"
                                                        << "https://api.panorell.com/api/v3/clogger";
    // An https address keeps its port, but its path is replaced: "/base" does not appear in the
    // result.
    QTest::newRow("https with a port") << "https://api.panorell.com:8443/base"
                                       << "https://api.panorell.com:8443/api/v3/clogger";
    // A loopback address is the exception that keeps both plain http and its port.
    QTest::newRow("local stand-in") << "http://127.0.0.1:38080"
                                    << "http://127.0.0.1:38080/api/v3/clogger";
}

void TestLoggerReportDialog::reportGoesToTheDefaultHost()
{
    QFETCH(QString, defaultUrl);
    QFETCH(QString, reportUrl);
    QCOMPARE(LogOutput::reportUrlFor(defaultUrl), QUrl(reportUrl));

    // A developer server set as the service base URL is not followed.
    Settings::set("kServiceUrlX", QString("https://developer.example.org"));
    // Created after the setting was changed, so that a manager has been set up with the
    // developer's address before the report address is asked for.
    NetworkManager refresh;
    // An empty URL lifts the override from initTestCase(), so reportUrl() has to work out the
    // address by itself.
    LogOutput::setReportUrlForTesting(QUrl());
    QCOMPARE(LogOutput::reportUrl(), LogOutput::reportUrlFor(NetworkManager::kDefaultServiceUrl));
    QCOMPARE(LogOutput::reportUrl().host(), QUrl(BuildConfig::kDefaultServiceUrl).host());
    // Puts back the override and the settings from initTestCase(), which runs only once and would
    // not restore them for whatever runs next.
    LogOutput::setReportUrlForTesting(dev.url("/api/v3/clogger"));
    dev.pointSettingsAt();
}

PANORELL_TEST_MAIN(TestLoggerReportDialog)

#include "tst_loggerreportdialog.moc"
