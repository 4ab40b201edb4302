/*
 * Opens a real SettingsDialog against a DevService and checks what its controls write to the
 * settings store, send to the service, run as commands or emit as signals. init() puts the
 * service, the guest user, the option keys and the captured debug lines back to a known state
 * before every data row, and cleanup() deletes the dialog after it. A test function stores its
 * starting values first and then calls openDialog(), so that the dialog meets them when it opens.
 * Questions that block, such as the email input and the reset warning, are answered by an
 * AppTest::ModalAnswerer that has to exist before the click that opens them.
 */
#include "support/apptest.h"

#include "app/wallpapermanager.h"
#include "apps/desktopclient/settingsdialog.h"
#include "core/corestate.h"
#include "core/user.h"
#include "support/commandrecorder.h"
#include "support/devservice.h"
#include "support/plaintext.h"
#include "support/scopedenvironment.h"
#include "support/toolfolder.h"

#include <QAbstractEventDispatcher>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>

namespace {

// Takes a copy of the whole store. Two copies differ when a key was added, removed or changed, and
// as the map is sorted by key the order of allKeys() has no effect.
QVariantMap allSettings()
{
    QVariantMap map;
    for (const QString &key : Settings::settings->allKeys())
        map.insert(key, Settings::settings->value(key));
    return map;
}

// The wallpaper-change timers of the engine, in milliseconds.
QList<int> changeTimerIntervals()
{
    QList<int> intervals;
    // registeredTimers() lists the timers started on the manager object itself; a QTimer child
    // would be registered under its own address and not appear here. An empty list means that no
    // change timer runs.
    const auto timers = QAbstractEventDispatcher::instance()->registeredTimers(WallpaperManager::getInstance());
    for (const QAbstractEventDispatcher::TimerInfo &timer : timers)
        intervals << timer.interval;
    return intervals;
}

// Picks an entry with the keyboard, as a user would.
void choose(QComboBox *box, int index)
{
    // Home makes the result independent of the entry shown before. Index 2 is then Home, Down,
    // Down.
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(box->currentIndex(), index);
}

// Holds the messages of one data row, as init() empties it. Tests filter it for lines that the
// dialog's code logs.
QStringList debugLines;
// Set in initTestCase() to the handler that captureDebug() replaced. Messages are passed on to it,
// so the normal test log loses nothing.
QtMessageHandler previousHandler = nullptr;
void captureDebug(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    debugLines << message;
    previousHandler(type, context, message);
}

} // namespace

// The service, the main window and the command recorder live as long as the test object, while the
// dialog is made anew for every data row.
class TestSettingsDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void openingShowsStoredValuesAndWritesNothing_data();
    void openingShowsStoredValuesAndWritesNothing();
    void optionBoxesWriteAtOnce_data();
    void optionBoxesWriteAtOnce();
    void periodRestartsWallpaperTimer_data();
    void periodRestartsWallpaperTimer();
    void autoUpdateChoiceWritesAtOnce();
    void accountRows_data();
    void accountRows();
    void emailChange_data();
    void emailChange();
    void guestCannotChangeEmail();
    void checkNowAndSendLog();
    void platformButtons_data();
    void platformButtons();
    void factoryReset_data();
    void factoryReset();

private:
    // findChild() gives null for an unknown name or another widget type, so a widget renamed in
    // the dialog must be renamed in these tests too.
    template<typename T>
    T *child(const char *name)
    {
        return dialog->findChild<T *>(name);
    }
    void openDialog();
    void signInAda();

    DevService dev;
    DevAccount ada;
    // The token of the latest signInAda(); emailChange() expects to find it in the request header.
    QString adaToken;
    QWidget mainWindow;
    // Keeps recording across rows, so a test has to compare just the lines added since its own
    // start.
    CommandRecorder commands;
    // Has mainWindow as its parent but is deleted in cleanup(), well before the parent goes.
    SettingsDialog *dialog = nullptr;
};

void TestSettingsDialog::initTestCase()
{
    AppTest::prepareProgramState();
    QVERIFY2(dev.start(), qPrintable(dev.errorString()));
    ada = DevService::account(DevService::User);
    CoreState::mainWindow = &mainWindow;
    previousHandler = qInstallMessageHandler(captureDebug);
}

void TestSettingsDialog::init()
{
    QVERIFY(dev.reset());
    dev.pointSettingsAt();
    // An earlier row may have left Ada signed in, as the cancelled email change does.
    User::getDefault()->postGuestLogin(true);
    // The option boxes start from their defaults, whatever an earlier function ticked.
    for (const char *key : {"kShowNewAssets", "kShowAtStartup", "kSendAnalytics"})
        Settings::settings->remove(key);
    // Comes last, so that messages logged by the steps above do not count for the test.
    debugLines.clear();
}

void TestSettingsDialog::cleanup()
{
    // Deleting null does nothing, so a function that stopped before openDialog() is covered too.
    // The reset to null keeps a later cleanup() from deleting the same dialog twice.
    delete dialog;
    dialog = nullptr;
}

void TestSettingsDialog::openDialog()
{
    dialog = new SettingsDialog(&mainWindow);
    // postState() brings the account rows into line with User. A change to the user made after
    // this point needs another call, as in accountRows().
    dialog->postState();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
}

void TestSettingsDialog::signInAda()
{
    QJsonObject user;
    adaToken = dev.issueToken(ada.email, &user);
    QVERIFY(!adaToken.isEmpty());
    // The token was issued by the service itself, so the service accepts requests that carry it.
    // The signed-in flag is separate from the rest of the record and is set in the next step.
    User::getDefault()->postLogin(ada.firstName, ada.email, ada.uuid, adaToken, QString());
    User::getDefault()->setLoggedIn(true);
}

void TestSettingsDialog::openingShowsStoredValuesAndWritesNothing_data()
{
    QTest::addColumn<QVariant>("changePicture"); // invalid: never stored
    QTest::addColumn<QVariant>("autoUpdate");
    QTest::addColumn<QString>("period");
    // -1 means that the box shows no entry at all.
    QTest::addColumn<int>("autoUpdateIndex");
    QTest::newRow("defaults") << QVariant() << QVariant() << "1 day" << 1;
    QTest::newRow("5 minutes, never update") << QVariant(300) << QVariant(0) << "5 minutes" << 0;
    QTest::newRow("never") << QVariant(-1) << QVariant(1) << "Never" << 1;
    // Values without an entry show as none and stay stored.
    QTest::newRow("120 s, update on every build") << QVariant(120) << QVariant(2) << "Never" << -1;
}

void TestSettingsDialog::openingShowsStoredValuesAndWritesNothing()
{
    QFETCH(QVariant, changePicture);
    QFETCH(QVariant, autoUpdate);
    QFETCH(QString, period);
    QFETCH(int, autoUpdateIndex);
    for (const char *key : {"kChangePicture", "kAutoUpdate"}) {
        const QVariant value = QByteArray(key) == "kChangePicture" ? changePicture : autoUpdate;
        // An invalid QVariant stands for a key that is absent, so the key is removed instead of
        // being stored with an empty value.
        if (value.isValid())
            Settings::set(key, value);
        else
            Settings::settings->remove(key);
    }
    // Goes against the default, while kShowNewAssets was removed by init(). The checks below thus
    // see one box loaded from the store and one from its default.
    Settings::set("kShowAtStartup", false);
    // Taken after the last setup write and before the dialog exists, so whatever opening it or
    // pressing OK writes shows up as a difference.
    const QVariantMap before = allSettings();

    openDialog();
    QCOMPARE(child<QComboBox>("frequencyComboBox")->currentText(), period);
    QCOMPARE(child<QComboBox>("autoUpdateComboBox")->currentIndex(), autoUpdateIndex);
    QVERIFY(!child<QCheckBox>("showAtStartupCheckBox")->isChecked());
    QVERIFY(child<QCheckBox>("notificationsCheckBox")->isChecked());
    child<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    QVERIFY(!dialog->isVisible());

    // In the 120 s row the box shows "Never", whose own value is -1, yet 120 must still be stored
    // after OK.
    QCOMPARE(allSettings(), before);
}

void TestSettingsDialog::optionBoxesWriteAtOnce_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("key");
    QTest::newRow("new photo notifications") << "notificationsCheckBox"
                                             << "kShowNewAssets";
    QTest::newRow("show at startup") << "showAtStartupCheckBox"
                                     << "kShowAtStartup";
    QTest::newRow("usage information") << "usageInfoCheckBox"
                                       << "kSendAnalytics";
}

void TestSettingsDialog::optionBoxesWriteAtOnce()
{
    QFETCH(QString, box);
    QFETCH(QString, key);
    Settings::settings->remove(key);
    openDialog();
    auto *check = dialog->findChild<QCheckBox *>(box);
    QVERIFY(check->isChecked()); // the default

    QTest::mouseClick(check, Qt::LeftButton);
    QCOMPARE(Settings::settings->value(key), QVariant(false));
    // On disk already, as another reader of the store would see it.
    QSettings reader(Settings::settings->fileName(), Settings::settings->format());
    QCOMPARE(reader.value(key).toBool(), false);
    QTest::keyClick(check, Qt::Key_Space);
    // The fallback is false, so true can come from the stored value alone.
    QCOMPARE(Settings::getBoolean(key, false), true);
    // The third toggle leaves false in the store. That is the opposite of the default, so the next
    // dialog can prove that it read the value.
    QTest::mouseClick(check, Qt::LeftButton);
    delete dialog;

    // The next dialog opens with what was stored.
    dialog = new SettingsDialog(&mainWindow);
    // This dialog had neither postState() nor show(), so its constructor alone must have loaded
    // the box. cleanup() deletes it through the reassigned pointer.
    QVERIFY(!dialog->findChild<QCheckBox *>(box)->isChecked());
}

void TestSettingsDialog::periodRestartsWallpaperTimer_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("seconds");
    QTest::newRow("Never") << 0 << -1;
    QTest::newRow("1 minute") << 1 << 60;
    QTest::newRow("5 minutes") << 2 << 300;
    QTest::newRow("1 hour") << 3 << 3600;
    QTest::newRow("1 day") << 4 << 86400;
}

// The stored period must differ from the one to be chosen, or the box would not change. The row
// for 5 minutes, index 2, therefore starts from 3600 seconds and the others from 300.
void TestSettingsDialog::periodRestartsWallpaperTimer()
{
    QFETCH(int, index);
    QFETCH(int, seconds);
    // The engine runs with another period before the choice.
    Settings::set("kChangePicture", index == 2 ? 3600 : 300);
    WallpaperManager::getInstance()->stop();
    WallpaperManager::getInstance()->start();
    // Makes sure that a timer runs before the choice; otherwise the empty list expected for
    // "Never" would prove nothing.
    QCOMPARE(changeTimerIntervals().size(), 1);
    openDialog();

    choose(child<QComboBox>("frequencyComboBox"), index);

    QCOMPARE(Settings::getInt("kChangePicture", 0), seconds);
    // Seconds become milliseconds: 300 gives one timer of 300000, and -1 gives no timer. One entry
    // in the list also shows that the old timer was stopped and not left beside the new one.
    QCOMPARE(changeTimerIntervals(), seconds > 0 ? QList<int> {seconds * 1000} : QList<int> {});
    // Keeps the timer from running on into the functions that follow.
    WallpaperManager::getInstance()->stop();
}

void TestSettingsDialog::autoUpdateChoiceWritesAtOnce()
{
    Settings::settings->remove("kAutoUpdate");
    openDialog();
    auto *box = child<QComboBox>("autoUpdateComboBox");
    // With nothing stored the box shows entry 1, so choosing 0 first is a real change.
    choose(box, 0);
    QCOMPARE(Settings::settings->value("kAutoUpdate").toInt(), 0);
    // A missing key would read as 0 as well, so the check above needs this one to prove that 0 was
    // written.
    QVERIFY(Settings::settings->contains("kAutoUpdate"));
    choose(box, 1);
    QCOMPARE(Settings::getInt("kAutoUpdate", -1), 1);
}

void TestSettingsDialog::accountRows_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("guest") << false;
    QTest::newRow("her account") << true;
}

void TestSettingsDialog::accountRows()
{
    QFETCH(bool, signedIn);
    if (signedIn)
        signInAda();
    openDialog();
    QCOMPARE(child<QLabel>("emailLabel")->isVisible(), signedIn);
    QCOMPARE(child<QPushButton>("changeEmailButton")->isVisible(), signedIn);
    const QString line = child<QLabel>("userInfoLabel")->text();
    // For the guest the wording is left open: there must be some text, and no address in it.
    if (signedIn)
        QCOMPARE(line, ada.email);
    else
        QVERIFY(!line.isEmpty() && !line.contains('@'));

    // The address is the service's text, shown as it stands.
    if (signedIn) {
        User::getDefault()->setEmail(TestSupport::markupText() + "@example.com");
        // setEmail() changes the record; the label follows with postState().
        dialog->postState();
        QCOMPARE(child<QLabel>("userInfoLabel")->text(), TestSupport::markupText() + "@example.com");
        QVERIFY(TestSupport::showsPlainText(child<QLabel>("userInfoLabel")));
    }
}

void TestSettingsDialog::emailChange_data()
{
    // "sent" tells whether the typed text leads to a request, "changed" whether the service
    // accepted it. An address that is taken is sent but changes nothing.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<bool>("changed");
    QTest::newRow("new address") << "ada.lovelace@example.org" << true << true << true;
    // This row and the next mark the limit of the check before sending: "ada@" contains an "@" and
    // goes out, "ada.example.org" has none and stops in the program.
    QTest::newRow("\"@\" as the last character") << "ada@" << true << true << true;
    QTest::newRow("no \"@\"") << "ada.example.org" << true << false << false;
    QTest::newRow("empty") << "" << true << false << false;
    QTest::newRow("cancelled") << "ada.lovelace@example.org" << false << false << false;
    // The service refuses an address another account has.
    QTest::newRow("taken") << DevService::account(DevService::Unconfirmed).email << true << true << false;
}

void TestSettingsDialog::emailChange()
{
    QFETCH(QString, typed);
    QFETCH(bool, accept);
    QFETCH(bool, sent);
    QFETCH(bool, changed);
    signInAda();
    openDialog();
    QSignalSpy updated(dialog, &SettingsDialog::userUpdated_Signal);

    QString title, label;
    QWidget *parent = nullptr;
    bool settingsClosed = false;
    // Runs while the click below is still waiting inside the input dialog. It notes what it sees,
    // and the comparisons follow once the click has returned.
    AppTest::ModalAnswerer answerer([&](QWidget *window) {
        auto *input = qobject_cast<QInputDialog *>(window);
        QVERIFY(input);
        title = input->windowTitle();
        label = input->labelText();
        parent = input->parentWidget();
        // Read while the question is open, which proves that the settings dialog closed before it
        // and not after.
        settingsClosed = !dialog->isVisible();
        QVERIFY(input->textValue().isEmpty());
        QTest::keyClicks(input->findChild<QLineEdit *>(), typed);
        if (accept)
            input->accept();
        else
            input->reject();
    });
    QTest::mouseClick(child<QPushButton>("changeEmailButton"), Qt::LeftButton);

    QCOMPARE(answerer.windows(), QStringList {"QInputDialog"});
    QCOMPARE(title, QString("Change email"));
    QCOMPARE(label, "Change email from: " + ada.email + "\nYou will need to Log in when complete.");
    QCOMPARE(parent, &mainWindow);
    QVERIFY(settingsClosed);

    // init() reset the service, so these are the requests of this row alone.
    const QList<DevRequest> puts = dev.requests("/api/v3/users/" + ada.uuid);
    QCOMPARE(puts.size(), sent ? 1 : 0);
    if (sent) {
        QCOMPARE(puts.first().method, QString("PUT"));
        QCOMPARE(puts.first().json().toObject(), (QJsonObject {{"email", typed}}));
        QCOMPARE(puts.first().header("X-Auth-Token"), adaToken);
    }
    // The signal stands for a change the service accepted; a refusal or a cancelled question must
    // not emit it.
    QCOMPARE(updated.count(), changed ? 1 : 0);
    User *user = User::getDefault();
    if (changed) {
        // Signed out until the sign-in that follows, and the rows say so.
        QVERIFY(user->isGuest());
        QVERIFY(!user->isLoggedIn());
        QVERIFY(user->getAuthenticationToken().isEmpty());
        // The dialog is closed by now, so isVisible() would be false for every child. isHidden()
        // tells the state of the button itself.
        QVERIFY(child<QPushButton>("changeEmailButton")->isHidden());
        QVERIFY(
            debugLines.filter(QRegularExpression("^email set: .*" + QRegularExpression::escape(typed))).size() == 1);
    } else {
        // A cancelled, unsent or refused change leaves the address, the token and the signed-in
        // state as they were.
        QCOMPARE(user->getEmail(), ada.email);
        QVERIFY(user->isLoggedIn());
        QVERIFY(!user->getAuthenticationToken().isEmpty());
        // Refusal by the service logs one line; a change that was not sent logs none.
        QCOMPARE(debugLines.filter(QRegularExpression("^email not set: ")).size(), sent ? 1 : 0);
    }
}

void TestSettingsDialog::guestCannotChangeEmail()
{
    openDialog();
    QVERIFY(child<QPushButton>("changeEmailButton")->isHidden());
    // The settings dialog is modal itself; any other modal window is the question that must not come.
    QList<QWidget *> asked;
    AppTest::ModalAnswerer answerer([&](QWidget *window) {
        if (window != dialog) {
            asked << window;
            window->close();
        }
    });
    // Called directly, because the hidden button cannot be clicked. The slot has to turn the guest
    // away by itself.
    dialog->emailClicked();
    // Gives a question that opens with a delay time to appear before its absence is checked.
    QTest::qWait(100);
    QVERIFY(asked.isEmpty());
    QVERIFY(dialog->isVisible());
    QCOMPARE(dev.requests().size(), 0);
}

void TestSettingsDialog::checkNowAndSendLog()
{
    openDialog();
    QSignalSpy check(dialog, &SettingsDialog::checkForUpdates_Signal);
    QSignalSpy log(dialog, &SettingsDialog::showLogBrowser_Signal);

    QTest::mouseClick(child<QPushButton>("phoneHome"), Qt::LeftButton);
    QCOMPARE(log.count(), 1);
    QVERIFY(dialog->isVisible());

    bool closedFirst = false;
    // The slot runs during the emission, so it sees whether the dialog was already hidden when the
    // signal went out. A look after the click could not tell the order.
    connect(dialog, &SettingsDialog::checkForUpdates_Signal, this, [&] { closedFirst = !dialog->isVisible(); });
    QTest::mouseClick(child<QPushButton>("checkNowButton"), Qt::LeftButton);
    QCOMPARE(check.count(), 1);
    QCOMPARE(check.first(), (QVariantList {true, true}));
    QVERIFY(closedFirst);
}

void TestSettingsDialog::platformButtons_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<bool>("installed");
    // An empty tip also means that the button is enabled.
    QTest::addColumn<QString>("desktopTip");
    QTest::newRow("XFCE with its settings") << "XFCE" << true << "";
    QTest::newRow("XFCE without them") << "XFCE" << false
                                       << "The background settings need xfdesktop-settings, which is not installed.";
    // The tool is installed in this row, so the reason shown must be the session and not a missing
    // program.
    QTest::newRow("plain X session") << "" << true
                                     << "This session runs no desktop with background settings of its own.";
}

// This system has no photo screensaver: its button is disabled and says why. The desktop button opens
// the desktop's own background settings where it has them, and is disabled with the reason elsewhere.
void TestSettingsDialog::platformButtons()
{
    QFETCH(QString, desktop);
    QFETCH(bool, installed);
    QFETCH(QString, desktopTip);
    // Folder and environment are set before the dialog opens and last until the function ends, so
    // the click further down still finds them.
    ToolFolder tools(installed ? QStringList {"xfdesktop-settings"} : QStringList());
    ScopedEnvironment current("XDG_CURRENT_DESKTOP", desktop);
    openDialog();
    // The recorder still holds the commands of earlier rows; mid(before) cuts them off.
    const int before = commands.commands().size();
    auto *screenSaver = child<QPushButton>("screenSaverPushButton");
    auto *desktopButton = child<QPushButton>("desktopPushButton");
    QVERIFY(!screenSaver->isEnabled());
    QCOMPARE(screenSaver->toolTip(), QString("This system has no photo screensaver that can show your playlists."));
    QCOMPARE(desktopButton->isEnabled(), desktopTip.isEmpty());
    QCOMPARE(desktopButton->toolTip(), desktopTip);

    // A disabled button ignores the click, so rows with a tip expect no command.
    QTest::mouseClick(desktopButton, Qt::LeftButton);
    QList<QStringList> expected;
    if (desktopTip.isEmpty())
        expected << QStringList {"xfdesktop-settings"};
    QCOMPARE(commands.lines().mid(before), expected);
    // A call that comes another way still runs no macOS tool.
    dialog->openScreenSaverControlPanel();
    QCOMPARE(commands.lines().mid(before), expected);
    QCOMPARE(debugLines.filter(QRegularExpression("^MacOS::setScreenSaver\\(\\), no photo slideshow")).size(), 1);
}

void TestSettingsDialog::factoryReset_data()
{
    QTest::addColumn<bool>("confirm");
    // Has to come before the OK row: it expects saveSettingsWithQuit to be still on, and the
    // confirmed reset turns that off.
    QTest::newRow("cancel") << false;
    QTest::newRow("OK") << true;
}

void TestSettingsDialog::factoryReset()
{
    QFETCH(bool, confirm);
    Settings::set("kShowAtStartup", false);
    FileLocations locations;
    // A file the program did not make itself. Its removal shows that the reset clears the folder
    // and not just a list of known files.
    QFile stray(FileLocations::panorellFolder + "/stray.txt");
    QVERIFY(stray.open(QIODevice::WriteOnly));
    stray.close();
    // The folder must exist after the reset in both rows, although a confirmed reset removes the
    // stray file beside it.
    QVERIFY(QDir().mkpath(FileLocations::activeFolder));
    openDialog();

    QString title, text;
    QWidget *parent = nullptr;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    AppTest::ModalAnswerer answerer([&](QWidget *window) {
        auto *box = qobject_cast<QMessageBox *>(window);
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        parent = box->parentWidget();
        box->button(confirm ? QMessageBox::Ok : QMessageBox::Cancel)->click();
    });
    QTest::mouseClick(child<QPushButton>("resetButton"), Qt::LeftButton);

    QCOMPARE(answerer.windows(), QStringList {"QMessageBox"});
    QCOMPARE(title, QString("Panorell Wallpaper & Screensaver"));
    QCOMPARE(text,
        QString("Reset all settings?\nPlease use only when suggested by Tech Support!\n"
                "Panorell Wallpaper & Screensaver will exit."));
    QCOMPARE(icon, QMessageBox::Warning);
    // QCOMPARE needs the same type on both sides, hence the cast to QWidget.
    QCOMPARE(parent, static_cast<QWidget *>(dialog));
    QCOMPARE(Settings::settings->contains("kShowAtStartup"), !confirm);
    QCOMPARE(QFile::exists(stray.fileName()), !confirm);
    QVERIFY(QFileInfo(FileLocations::activeFolder).isDir());
    QCOMPARE(Settings::saveSettingsWithQuit, !confirm);
    // A confirmed reset ends the program.
    QCOMPARE(TestSupport::takeQuitRequest(), confirm);
}

PANORELL_TEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
