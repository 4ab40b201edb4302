#include "apps/desktopclient/dcapplication.h"

#include "app/autoupdate.h"
#include "app/livewallpaperframe.h"
#include "app/logger.h"
#include "app/wallpapermanager.h"
#include "apps/desktopclient/adownloadupdatedialog.h"
#include "apps/desktopclient/alogin.h"
#include "apps/desktopclient/calendardialog.h"
#include "apps/desktopclient/dailyswebdialog.h"
#include "apps/desktopclient/feedbackdialog.h"
#include "apps/desktopclient/firsttimesetup.h"
#include "apps/desktopclient/helpdialog.h"
#include "apps/desktopclient/howldialog.h"
#include "apps/desktopclient/settingsdialog.h"
#include "apps/desktopclient/webdialog.h"
#include "components/catalog/cabrowser.h"
#include "components/catalog/cafilegetter.h"
#include "components/catalog/calocalimages.h"
#include "components/catalog/caplaylistleadimage.h"
#include "components/catalog/favorites.h"
#include "components/loggerreportdialog.h"
#include "core/analytics.h"
#include "core/clock.h"
#include "core/comessagebox.h"
#include "core/corestate.h"
#include "core/credentialstore.h"
#include "core/filelocations.h"
#include "core/macos.h"
#include "core/progressdialog.h"
#include "core/runtime.h"
#include "core/safefile.h"
#include "core/settings.h"
#include "core/settingskeys.h"
#include "core/user.h"
#include "io/dailys.h"
#include "io/networkmanager.h"
#include "io/protocolmanager.h"
#include "io/simplenotifications.h"

#include "buildconfig.h"

#include <QAction>
#include <QDebug>
#include <QDesktopServices>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkConfigurationManager>
#include <QPixmap>
#include <QTimer>
#include <QUrl>

DCApplication::DCApplication(int &argc, char **argv)
    : SingleApplication(argc, argv)
{
}

// The windows and dialogs live until the process ends; the base stops the single-instance server.
// The update checker goes first, while the application is whole: it ends its check on the thread pool,
// which the base would otherwise wait for only once it has taken the application's network apart.
DCApplication::~DCApplication()
{
    // The checker is a child of this object; deleting it here also takes it off the list of
    // children, so the base does not delete it again. If no check was ever made the pointer is
    // null and this does nothing.
    delete autoUpdate;
    autoUpdate = nullptr;
}

// Each call makes a timer of its own, so arming a slot twice runs it twice; a pending shot is not
// replaced or moved.
QTimer *DCApplication::armSingleShot(int msec, void (DCApplication::*slot)(), const char *name)
{
    auto *timer = new QTimer(this);
    timer->setObjectName(QLatin1String(name));
    timer->setSingleShot(true);
    timer->setInterval(msec);
    connect(timer, &QTimer::timeout, this, slot);
    // Connected after the slot, and Qt calls the connections in that order, so the timer is given
    // up only once the slot has returned. A slot that runs a dialog keeps its timer until the
    // dialog closes.
    connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);
    timer->start();
    return timer;
}

namespace {
// What the application object makes without a parent lives until the process ends and is never
// deleted (the first-start setup, the notification poller). It is kept in reach from here until then,
// so that a leak check at exit does not count it as lost.
void keepUntilExit(QObject *object)
{
    // Held through a pointer, so the list has no destructor to run at exit and still refers to its
    // objects then.
    static auto *kept = new QObjectList;
    kept->append(object);
}
} // namespace

void DCApplication::startup()
{
    browser = new CABrowser(nullptr);
    CoreState::mainWindow = browser;
    SimpleNotifications::setPageViewer(&DCApplication::showInformationPage);

    auto *firstTimeSetup = new FirstTimeSetup;
    keepUntilExit(firstTimeSetup);
    firstTimeSetup->initialize(CoreState::mainWindow);

    browser->initialize();
    // The window redraws its login button and name after every sign-in attempt. The connection is made
    // here, where both classes are known: the window's layer lies below the application object's.
    connect(this, &DCApplication::postState_Signal, browser, &CABrowser::postState_Slot);

    createActions();
    createTrayIcon();

    // Closing the main window leaves the program in the tray; it quits from the tray menu. Without a
    // tray there is no such menu, so closing the window quits (see eventFilter).
    setQuitOnLastWindowClosed(false);
    browser->installEventFilter(this);
    setOverrideCursor(Qt::ArrowCursor);

    // The signal of the base, which this class's quit handler of the same name hides.
    connect(this, &QCoreApplication::aboutToQuit, this, &DCApplication::aboutToQuit);
    // Told once per run, without holding the program up; each failed write is logged where it happens.
    connect(DiskSpace::instance(), &DiskSpace::diskFull_Signal, this, [](const QString &) {
        auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Disk full"),
            QStringLiteral("The disk is full."), QMessageBox::Ok, CoreState::mainWindow);
        box->setTextFormat(Qt::PlainText);
        box->setInformativeText(QStringLiteral("Settings and photos cannot be saved until there is free space "
                                               "again. What was saved before is kept."));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    connect(browser, &CABrowser::calendarClicked_Signal, this, &DCApplication::calendarClicked_Slot);
    connect(browser, &CABrowser::settingsClicked_Signal, this, &DCApplication::settingsClicked_Slot);
    connect(browser, &CABrowser::howToClicked_Signal, this, &DCApplication::howToClicked_Slot);
    connect(browser, &CABrowser::feedbackClicked_Signal, this, &DCApplication::showFeedbackDialog);
    connect(browser, &CABrowser::login_Signal, this, &DCApplication::login_Slot);

    loginDialog = new ALogin(browser);
    connect(loginDialog, &ALogin::loginClosed_Signal, this, &DCApplication::loginClosed_Slot);

    settingsDialog = new SettingsDialog(browser);
    connect(settingsDialog, &SettingsDialog::showLogBrowser_Signal, this, &DCApplication::showLogBrowser_Slot);
    connect(settingsDialog, &SettingsDialog::userUpdated_Signal, this, &DCApplication::userUpdated_Slot);
    connect(settingsDialog, &SettingsDialog::checkForUpdates_Signal, this, &DCApplication::checkForUpdates);

    connect(
        ProtocolManager::getInstance(), &ProtocolManager::authAttempt_Signal, this, &DCApplication::authAttempt_Slot);

    dailysDialog = new DailysWebDialog(browser);
    connect(dailysDialog, &DailysWebDialog::newCategory_Signal, browser, &CABrowser::newCategory_Slot);

    // Local playlists change the wallpaper whether or not the service answers; the start after a sign-in
    // finds the engine running and changes nothing.
    WallpaperManager::getInstance()->start();

    forgetUnrememberedSignIn();
    User::getDefault()->postGuestLogin(false);

    armSingleShot(kSignInDelayMs, &DCApplication::delayedLogin_Slot, "delayedLogin_Slot");

    if (Settings::get(Keys::kShowAtStartup))
        browser->show();

    checkBringToFront_Slot();

    ProgressDialog::getInstance();

    settleFirstTimeAt();

    armSingleShot(kInstallNoteDelayMs, &DCApplication::showInstallNote_Slot, "showInstallNote_Slot");

    armSingleShot(kDelayedStartupMs, &DCApplication::delayedStartup_Slot, "delayedStartup_Slot");

    offerSurvey();
}

void DCApplication::forgetUnrememberedSignIn()
{
    // A sign-in the user chose not to remember ended with the run that made it: this start is the
    // guest's, and the dialog keeps the address for the next sign-in.
    User *user = User::getDefault();
    if (user->isGuest() || user->isRemember())
        return;
    qDebug() << "DCApplication::forgetUnrememberedSignIn(), the last sign-in was not remembered";
    loginDialog->setEmail(user->getEmail());
    user->logout();
    user->postGuestLogin(true);
}

void DCApplication::offerSurvey()
{
    if (Settings::get(Keys::kAskedSurvey))
        return;
    // Unsigned on purpose: a first use in the future wraps round and counts as long ago.
    const auto elapsed = static_cast<quint32>(Clock::currentSecsSinceEpoch() - Settings::get(Keys::kFirstTimeAt));
    // Exactly eight days is enough: 691199 seconds since the first use returns here, 691200 goes
    // on. A first use set 10 seconds in the future gives 4294967286 and goes on too.
    if (elapsed < kSurveyAfterSeconds)
        return;
    // Written when the survey is scheduled, not when it is shown, so a run that ends within the
    // ten seconds does not ask again at the next start.
    Settings::set(Keys::kAskedSurvey, true);
    armSingleShot(kSurveyDelayMs, &DCApplication::showSurveyDialog, "showSurveyDialog");
}

void DCApplication::createActions()
{
    showAction = new QAction(QStringLiteral("Show Panorell"), this);
    connect(showAction, &QAction::triggered, this, &DCApplication::showWindow_Slot);
    websiteAction = new QAction(QStringLiteral("Go to ") + QString::fromUtf8(BuildConfig::kServiceDomain), this);
    connect(websiteAction, &QAction::triggered, this, &DCApplication::showWebsite_Slot);
    quitAction = new QAction(tr("Quit"), this);
    connect(quitAction, &QAction::triggered, this, &QCoreApplication::quit);
}

void DCApplication::createTrayIcon()
{
    // The tray icon does not take ownership of its context menu, so the menu belongs to the
    // window.
    trayMenu = new QMenu(browser);
    trayMenu->addAction(showAction);
    trayMenu->addAction(websiteAction);
    trayMenu->addSeparator();
    trayMenu->addAction(quitAction);

    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setContextMenu(trayMenu);
    connect(trayIcon, &QSystemTrayIcon::activated, this, &DCApplication::activated_Slot);
    // Needs trayIcon to exist, and comes before setVisible(), because Qt warns when a tray icon is
    // shown without an image.
    showIcon();
    trayIcon->setToolTip(tr("Panorell Wallpaper & Screensaver"));
    trayIcon->setVisible(true);
    qDebug() << "DCApplication::createTrayIcon(), visible:" << trayIcon->isVisible()
             << "system tray:" << QSystemTrayIcon::isSystemTrayAvailable();
}

void DCApplication::showIcon()
{
    const QIcon icon(QStringLiteral(":/images/icon_16.png"));
    trayIcon->setIcon(icon);
    browser->setWindowIcon(icon);
}

void DCApplication::activated_Slot(QSystemTrayIcon::ActivationReason reason)
{
#ifdef Q_OS_MACOS
    const bool show = reason == QSystemTrayIcon::DoubleClick;
#else
    // Some trays (Plasma's) deliver a double-click as two single clicks; a click shows the window there.
    const bool show = reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger;
#endif
    if (show)
        browser->show();
}

bool DCApplication::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == browser && event->type() == QEvent::Close && !QSystemTrayIcon::isSystemTrayAvailable()) {
        qDebug() << "DCApplication: the main window was closed and there is no tray; quitting";
        QCoreApplication::quit();
    }
    return SingleApplication::eventFilter(watched, event);
}

void DCApplication::raiseMainWindow()
{
    browser->raise();
    browser->activateWindow();
    // Brings back a window that is hidden in the tray or minimized. It also ends a maximized or
    // full-screen state, so the window returns at its normal size.
    browser->showNormal();
    browser->setWindowState(Qt::WindowActive);
}

void DCApplication::showWindow_Slot()
{
    raiseMainWindow();
    MacOS::bringWindowToFront();
}

// Unlike showWindow_Slot(), this also switches the window to its home view.
void DCApplication::bringToFront()
{
    raiseMainWindow();
    browser->showHome_Slot();
}

void DCApplication::showWebsite_Slot()
{
    QDesktopServices::openUrl(QUrl(NetworkManager::kDefaultServiceUrl));
}

void DCApplication::checkBringToFront_Slot()
{
    const QString path = FileLocations::bringToFront();
    // The file's presence is the whole message; its content is not read. It is removed before the
    // window is raised, so one file raises the window once.
    if (QFile::exists(path)) {
        qDebug() << "DCApplication::checkBringToFront_Slot(), brought to front";
        QFile::remove(path);
        bringToFront();
    }
    // Armed at the end of each poll, so the next second starts only when this one is done and two
    // polls never overlap.
    armSingleShot(kBringToFrontPollMs, &DCApplication::checkBringToFront_Slot, "checkBringToFront_Slot");
}

void DCApplication::delayedStartup_Slot()
{
    Logger::getInstance()->autoSave();
    liveWallpaperFrame = new LiveWallpaperFrame(nullptr);
    // Fires about 8 seconds after startup: 5 for this slot and 3 more. The hourly timer below
    // starts now as well, so its first check comes an hour after this slot.
    armSingleShot(kFirstDailyCheckMs, &DCApplication::checkDailys_Slot, "checkDailys_Slot");
    auto *dailyTimer = new QTimer(this);
    dailyTimer->setObjectName(QStringLiteral("dailyTimer"));
    connect(dailyTimer, &QTimer::timeout, this, &DCApplication::checkDailys_Slot);
    // The checks are hourly, but checkDailys_Slot() lets at most one a day through to the popup.
    // Started at 06:30, the first check is too early and the one around 07:30 asks the service.
    dailyTimer->start(kDailyCheckIntervalMs);
}

void DCApplication::aboutToQuit()
{
    browser->aboutToQuit();
    if (Settings::saveSettingsWithQuit)
        Settings::writePositionSettings(browser, QLatin1String(Keys::kMainWindowGroup));
    // Reached only on an orderly quit; a process that dies in another way leaves the key as it
    // was.
    Settings::set(Keys::kCrashed, false);
    // What the log still buffers would be lost with the process.
    Logger::getInstance()->update();
}

void DCApplication::calendarClicked_Slot()
{
    // Made anew for each click, so its controls start from the settings as they are now.
    CalendarDialog dialog(CoreState::mainWindow);
    dialog.exec();
}

void DCApplication::howToClicked_Slot()
{
    HelpDialog dialog(CoreState::mainWindow);
    dialog.exec();
}

void DCApplication::settingsClicked_Slot()
{
    // The dialog is registered for as long as it is open and has to be taken back after exec(), on
    // each way out.
    CoreState::presentDialog(settingsDialog);
    settingsDialog->postState();
    settingsDialog->exec();
    CoreState::presentDialog(nullptr);
}

namespace {
void runFeedbackDialog(const QString &title, const QString &url)
{
    FeedbackDialog dialog(CoreState::mainWindow);
    dialog.setTitle(title);
    dialog.setUrl(url);
    CoreState::presentDialog(&dialog);
    dialog.exec();
    CoreState::presentDialog(nullptr);
}

// The address as one query value: a "+" would arrive as a blank and an "&" would end it.
QString encodedEmail()
{
    return QString::fromLatin1(QUrl::toPercentEncoding(User::getDefault()->getEmail()));
}
} // namespace

void DCApplication::showSurveyDialog()
{
    runFeedbackDialog(QStringLiteral("Would you like to help us and take our 30 second survey?"),
        QString::fromUtf8(BuildConfig::kWwwSiteUrl) + QStringLiteral("/surveys?plan=desktop&email=") + encodedEmail());
}

void DCApplication::showFeedbackDialog()
{
    runFeedbackDialog(QStringLiteral("Send us your feedback!"),
        QString::fromUtf8(BuildConfig::kWwwSiteUrl) + QStringLiteral("/feedback?email=") + encodedEmail());
}

void DCApplication::showLogBrowser_Slot()
{
    const QString text = QStringLiteral("user report\n") + Runtime::getSystemInformation() + QStringLiteral("\n")
        + Logger::getInstance()->getText(kLogReportBytes);
    // Shown without blocking, so it cannot live on the stack. It has no parent either, and
    // WA_DeleteOnClose is what frees it.
    auto *dialog = new LoggerReportDialog(nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setText(text);
    dialog->show();
}

void DCApplication::checkForUpdates(bool ignoreSensitivity, bool showUpToDate)
{
    if (showUpToDate)
        updateAskedByUser = true;
    if (!autoUpdate) {
        autoUpdate = new AutoUpdate(this);
        connect(autoUpdate, &AutoUpdate::NewVersionAvailable, this, &DCApplication::AskUserToUpdateOrLogin);
        connect(autoUpdate, &AutoUpdate::noUpdateAvailable_Signal, this, &DCApplication::noUpdateAvailable_Slot);
        connect(autoUpdate, &AutoUpdate::checkFailed_Signal, this, &DCApplication::updateCheckFailed_Slot);
    }
    autoUpdate->checkAutoUpdate(ignoreSensitivity, showUpToDate);
}

void DCApplication::AskUserToUpdateOrLogin(bool doAsk, QString availableVersion)
{
    if (!doAsk)
        return;
    // Every sign-in checks again; one offer a run is enough, unless the user asked with "Check Now".
    if (updateOffered && !updateAskedByUser) {
        qDebug() << "DCApplication::AskUserToUpdateOrLogin(), already offered in this run:" << availableVersion;
        return;
    }
    // Both flags change before the question is queued, so a second result that arrives while it
    // waits its turn is turned away above. For example, a sign-in finds a version and offers it,
    // the next sign-in stays quiet, and "Check Now" sets updateAskedByUser and offers it again.
    updateOffered = true;
    updateAskedByUser = false;
    // A build without the update key refuses every package, so it offers none it cannot install.
    const bool installable = !AutoUpdate::updatePublicKey().trimmed().isEmpty();
    // The version and the flag are captured by value, because the turn may come after this slot
    // has returned.
    CoreState::showInTurn(this, [this, availableVersion, installable] {
        QMessageBox box(CoreState::mainWindow);
        box.setWindowModality(Qt::ApplicationModal);
        box.setWindowTitle(QStringLiteral("Update available"));
        // The version and features are the service's text.
        box.setTextFormat(Qt::PlainText);
        box.setIconPixmap(QPixmap(QStringLiteral(":/images/icon_128.png"))
                              .scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        if (!installable) {
            box.setText(QStringLiteral("%1 is available.\n\nThis copy of the program cannot install updates by "
                                       "itself. Please get the new version from %2.")
                            .arg(availableVersion, QString::fromUtf8(BuildConfig::kWwwSiteUrl)));
            box.setStandardButtons(QMessageBox::Ok);
            box.exec();
            return static_cast<QWidget *>(nullptr);
        }
        box.setText(
            QStringLiteral("%1 is available.\n\nClick OK to install the update and relaunch.").arg(availableVersion));
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        // The download dialog runs inside this call, so the turn is not given up until the
        // download has been finished or cancelled.
        if (box.exec() == QMessageBox::Ok)
            ShowUpdateDownloadDialog();
        return static_cast<QWidget *>(nullptr);
    });
}

// Needs autoUpdate, which checkForUpdates() makes; the offer that leads here comes from that
// object's own signal.
void DCApplication::ShowUpdateDownloadDialog()
{
    // Made once and reused, so finished is connected a single time and one acceptance launches one
    // update.
    if (!downloadDialog) {
        downloadDialog = new ADownloadUpdateDialog(autoUpdate, CoreState::mainWindow);
        connect(downloadDialog, &QDialog::finished, this, &DCApplication::UpdateDownloadConfirmed);
    }
    downloadDialog->show();
    downloadDialog->raise();
    downloadDialog->activateWindow();
    // Cleared before the download starts, so a second try does not show what the last one left.
    // The download in turn has to start before exec(), which blocks until the dialog closes.
    downloadDialog->Reset();
    autoUpdate->startDownload();
    const int result = downloadDialog->exec();
    // Called for every outcome. The finished signal is sent before exec() returns, so after an
    // acceptance UpdateDownloadConfirmed() has already called LaunchUpdate() when this line runs.
    autoUpdate->stopDownload(result);
}

void DCApplication::UpdateDownloadConfirmed(int result)
{
    if (result == QDialog::Accepted)
        autoUpdate->LaunchUpdate();
}

void DCApplication::noUpdateAvailable_Slot()
{
    // The user's question is answered here, so later results fall under the rule of one offer a
    // run again.
    updateAskedByUser = false;
    COMessageBox::show(QStringLiteral("Auto update"), QStringLiteral("You are up to date."));
}

void DCApplication::updateCheckFailed_Slot(const QString &reason)
{
    updateAskedByUser = false;
    COMessageBox::show(QStringLiteral("Auto update"), QStringLiteral("The update check failed. ") + reason);
}

void DCApplication::showInstallNote_Slot()
{
    const QString note = AutoUpdate::takeInstallNote();
    if (note.isEmpty())
        return;
    qDebug() << "DCApplication: the update was not installed:" << note;
    COMessageBox::show(QStringLiteral("Auto update"),
        QStringLiteral("The update could not be installed (%1). This version is still installed.").arg(note));
}

// Static, because startup() hands it to the notification poller as a plain function; it can
// therefore use no member of the object.
void DCApplication::showInformationPage(const QString &url)
{
    WebDialog dialog(CoreState::mainWindow);
    dialog.setUrl(url);
    dialog.exec();
}

QString DCApplication::dailyThumbnailUrl(const QString &photoUrl)
{
    QString base = photoUrl;
    // Expects a dot and three letters at the end: "a/b.jpg" becomes "a/b" and then
    // "a/b-256x144.jpg". A text of four characters or fewer is emptied by chop().
    base.chop(4);
    return base + QStringLiteral("-256x144.jpg");
}

void DCApplication::checkDailys_Slot()
{
    // Read at each check, so switching the setting takes effect at the next hourly check without a
    // restart.
    if (!Settings::get(Keys::kShowNewAssets))
        return;
    // The clock is read once for both the date and the hour, so a check at midnight cannot mix two
    // days.
    const QDateTime time = Clock::currentDateTime();
    const QString today = time.date().toString(QStringLiteral("yyyy-MM-dd"));
    // At 06:59 this returns and at 07:00 it goes on, unless today's date is already stored.
    if (time.time().hour() < kDailyHour || Settings::get(Keys::kLastDailys) == today)
        return;

    Dailys dailys;
    const QVariantList assets = dailys.requestDailys();
    // Nothing is stored for an empty answer, so the next hourly check asks again.
    if (assets.isEmpty())
        return;
    Settings::set(Keys::kLastDailys, today);

    const QVariantMap first = assets.first().toMap();
    const QString thumbnailUrl = dailyThumbnailUrl(first.value("url").toString());
    // A title of 25 characters loses its last five; one of 20 or fewer stays whole.
    const QString title = first.value("title").toString().left(kDailyTitleLength);
    qDebug() << "DCApplication::checkDailys_Slot(), thumbnail:" << thumbnailUrl << "title:" << title;

    if (howlDialog) {
        howlDialog->hide();
        // The old popup is replaced at once by a new one below, so the member does not keep
        // pointing to a deleted object.
        delete howlDialog;
    }
    howlDialog = new HowlDialog(nullptr);
    howlDialog->present(thumbnailUrl, title);
    browser->showHome_Slot();
}

QString DCApplication::signInFailureMessage(QNetworkReply::NetworkError error, const QString &errorStr)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Unable to connect to server!");
    case QNetworkReply::ContentOperationNotPermittedError:
        return QStringLiteral("Email confirmation required!");
    case QNetworkReply::AuthenticationRequiredError:
        return QStringLiteral("Email or password not recognized!");
    // The only case that shows the text that came with the error; the others have fixed wording.
    case QNetworkReply::UnknownContentError:
        return errorStr;
    default:
        return QStringLiteral("Please check your internet connection!");
    }
}

namespace {
bool isRefusal(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentGoneError:
        return true;
    default:
        return false;
    }
}
} // namespace

void DCApplication::delayedLogin_Slot()
{
    User *user = User::getDefault();
    if (user->isGuest()) {
        --loginTriesLeft;
        qDebug() << "DCApplication::delayedLogin_Slot(), guest sign-in, tries left:" << loginTriesLeft;
        guestSignInInFlight = true;
        ProtocolManager::getInstance()->guestLogin();
        return;
    }
    login_Slot();
}

int DCApplication::guestRetryMs(int failures)
{
    const int doublings = qBound(0, failures - 1, 16);
    return int(qMin<qint64>(qint64(kSignInRetryMs) << doublings, kGuestRetryMaxMs));
}

void DCApplication::armGuestRetry()
{
    ++guestFailures;
    const int pause = guestRetryMs(guestFailures);
    qDebug() << "DCApplication::armGuestRetry(), failures:" << guestFailures << "next in ms:" << pause;
    armSingleShot(pause, &DCApplication::delayedLogin_Slot, "delayedLogin_Slot");
    // A tray program started at login often runs before the network is up: the retry then need not
    // wait out its pause.
    if (!networkWatch) {
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        networkWatch = new QNetworkConfigurationManager(this);
        connect(networkWatch, &QNetworkConfigurationManager::onlineStateChanged, this,
            &DCApplication::onlineStateChanged_Slot);
        QT_WARNING_POP
    }
}

void DCApplication::onlineStateChanged_Slot(bool online)
{
    if (!online)
        return;
    for (QTimer *timer : findChildren<QTimer *>(QStringLiteral("delayedLogin_Slot"), Qt::FindDirectChildrenOnly)) {
        if (timer->isActive() && timer->remainingTime() > kSignInRetryMs) {
            qDebug() << "DCApplication::onlineStateChanged_Slot(), the network is up: signing in now";
            timer->start(0);
        }
    }
}

void DCApplication::cancelGuestRetry()
{
    guestSignInInFlight = false;
    guestFailures = 0;
    for (QTimer *timer : findChildren<QTimer *>(QStringLiteral("delayedLogin_Slot"), Qt::FindDirectChildrenOnly)) {
        timer->stop();
        timer->deleteLater();
    }
}

void DCApplication::login_Slot()
{
    loginTriesLeft = 0;
    // The user's own choice from here; a guest retry must not sign in behind an open dialog.
    cancelGuestRetry();
    User *user = User::getDefault();
    if (user->isGuest())
        user->logout();
    if (user->isLoggedIn()) {
        qDebug() << "DCApplication::login_Slot(), signing out";
        user->logout();
        user->postGuestLogin(true);
        loginDialog->clearPassword();
        armSingleShot(kGuestFallbackMs, &DCApplication::delayedLogin_Slot, "delayedLogin_Slot");
        return;
    }
    const QString email = user->getEmail();
    const QString token = user->getAuthenticationToken();
    if (!user->getUuid().isEmpty() && !email.isEmpty() && !token.isEmpty()) {
        qDebug() << "DCApplication::login_Slot(), token sign-in";
        ProtocolManager::getInstance()->login(email, token, true);
        return;
    }
    if (user->isGuest()) {
        runLoginDialog();
        return;
    }
    // A remembered account without its token: at start this opens by itself, so it takes its turn
    // with the other pop-ups, and says first why the password is asked for.
    CoreState::showInTurn(this, [this] {
        if (User::getDefault()->isTokenUnreadable())
            tellTokenUnreadable();
        runLoginDialog();
        return static_cast<QWidget *>(nullptr);
    });
}

void DCApplication::runLoginDialog()
{
    User *user = User::getDefault();
    loginDialog->Initialize();
    // Comes after Initialize(), so that nothing done there can undo the address. A guest has no
    // account to suggest and gets no address.
    if (!user->isGuest())
        loginDialog->setEmail(user->getEmail());
    // Blocks until the dialog closes. A successful answer closes it from authAttempt_Slot(), which
    // runs inside this call's event loop.
    loginDialog->exec();
}

void DCApplication::tellTokenUnreadable()
{
    if (toldTokenUnreadable)
        return;
    toldTokenUnreadable = true;
    const QString reason = CredentialStore::failureReason();
    // Both values are filled in by one arg() call, so a percent sign in the address is not taken
    // for a placeholder. A reason such as "locked" gives "cannot be reached (locked)."; an empty
    // one adds nothing.
    COMessageBox::show(QStringLiteral("Please sign in again."),
        QStringLiteral("The sign-in remembered for %1 is kept in the system keyring, which cannot be reached%2.")
            .arg(User::getDefault()->getEmail(), reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason)));
}

void DCApplication::tellSignInNotRemembered()
{
    if (toldSignInNotRemembered)
        return;
    toldSignInNotRemembered = true;
    // Read now and carried into the lambda, so the message names the failure of this sign-in even
    // if the box has to wait for its turn.
    const QString reason = CredentialStore::failureReason();
    CoreState::showInTurn(this, [reason] {
        COMessageBox::show(QStringLiteral("This sign-in will not be remembered."),
            QStringLiteral("The system keyring cannot be reached%1, so you will need to sign in again at the next "
                           "start.")
                .arg(reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason)));
        return static_cast<QWidget *>(nullptr);
    });
}

void DCApplication::loginClosed_Slot()
{
    User *user = User::getDefault();
    // The close after a successful sign-in arrives here as well; the user is already marked as
    // logged in then, so no guest sign-in follows. Only a dialog given up falls back to the guest.
    if (user->isLoggedIn())
        return;
    user->postGuestLogin(true);
    armSingleShot(kGuestFallbackMs, &DCApplication::delayedLogin_Slot, "delayedLogin_Slot");
}

void DCApplication::userUpdated_Slot()
{
    // The e-mail change signed the account out.
    loginDialog->clearPassword();
    armSingleShot(kSignInDelayMs, &DCApplication::delayedLogin_Slot, "delayedLogin_Slot");
    browser->postState_Slot();
}

void DCApplication::authAttempt_Slot(QNetworkReply::NetworkError error, QString errorStr)
{
    qDebug() << "DCApplication::authAttempt_Slot(), error:" << int(error) << "tries left:" << loginTriesLeft;
    User *user = User::getDefault();
    const bool guestAttempt = guestSignInInFlight && !ProtocolManager::getInstance()->isTokenCheckReply();
    if (guestAttempt)
        guestSignInInFlight = false;
    if (error == QNetworkReply::NoError) {
        guestFailures = 0;
        user->setLoggedIn(true);
        loginDialog->close();
        WallpaperManager::getInstance()->start();
        if (!user->isGuest()) {
            Analytics::login();
            Analytics::registerUser(user);
        }
        Favorites::sync();
        CALocalImages::getInstance()->start();
        CAPlaylistLeadImage::getInstance()->start();
        browser->clear();
        browser->start();
        CAFileGetter::getInstance()->start();
        checkForUpdates(false, false);
        if (!notifications) {
            notifications = new SimpleNotifications;
            keepUntilExit(notifications);
            notifications->start();
        }
        // After the rest of the success path, which must not wait for the user to read it.
        if (!user->isGuest() && user->isTokenUnsaved())
            QTimer::singleShot(0, this, &DCApplication::tellSignInNotRemembered);
    } else if (ProtocolManager::getInstance()->isTokenCheckReply() && isRefusal(error)) {
        // The service no longer knows the remembered token (expired, revoked, forgotten): sending it
        // again would be refused again, so it goes, and the password is asked for with the address filled
        // in. From the event loop, not inside the reply's signal.
        qDebug() << "DCApplication::authAttempt_Slot(), the remembered token was refused";
        user->setAuthenticationToken(QString());
        user->write();
        QTimer::singleShot(0, this, &DCApplication::login_Slot);
    } else {
        // The guest's sign-in is the program's own: it is tried again, with a pause that grows, until
        // the service answers. The first tries go by silently.
        if (guestAttempt) {
            if (error == QNetworkReply::ProtocolUnknownError)
                user->logout();
            armGuestRetry();
        }
        if (!guestAttempt || loginTriesLeft <= 0) {
            const QString message = signInFailureMessage(error, errorStr);
            loginDialog->postMessage(message);
            browser->postMessage(message);
        }
    }
    emit postState_Signal();
}
