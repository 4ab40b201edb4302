#pragma once

#include "core/singleapplication.h"

#include <QNetworkReply>
#include <QString>
#include <QSystemTrayIcon>

class ADownloadUpdateDialog;
class ALogin;
class AutoUpdate;
class CABrowser;
class DailysWebDialog;
class HowlDialog;
class LiveWallpaperFrame;
class QAction;
class QMenu;
class QNetworkConfigurationManager;
class QTimer;
class SettingsDialog;
class SimpleNotifications;

// The application object: makes the main window and the long-lived dialogs, puts the tray icon up,
// drives the timers of a run and routes between the subsystems: the dialogs, the update checker's
// results, the support report, the daily photo and the sign-in sequence.
class DCApplication : public SingleApplication
{
    Q_OBJECT
public:
    // The single shots of a run, by the slot each one calls.
    static constexpr int kSignInDelayMs = 1000;
    static constexpr int kSignInRetryMs = 1000;
    static constexpr int kGuestFallbackMs = 100;
    // The guest's retries wait twice as long after each failure, up to this.
    static constexpr int kGuestRetryMaxMs = 60000;
    static constexpr int kBringToFrontPollMs = 1000;
    static constexpr int kDelayedStartupMs = 5000;
    static constexpr int kFirstDailyCheckMs = 3000;
    static constexpr int kDailyCheckIntervalMs = 3600000;
    static constexpr int kSurveyDelayMs = 10000;
    static constexpr int kInstallNoteDelayMs = 2000;
    // The survey is offered once the installation has been in use for eight days.
    static constexpr quint32 kSurveyAfterSeconds = 691200;
    static constexpr int kDailyHour = 7;
    static constexpr int kLogReportBytes = 131072;
    static constexpr int kDailyTitleLength = 20;

    // argc by reference: QApplication keeps a reference to it for the life of the object.
    DCApplication(int &argc, char **argv);
    ~DCApplication() override;

    void startup();
    void createActions();
    void createTrayIcon();
    void ShowUpdateDownloadDialog();
    void bringToFront();

    // The pause before the guest's next sign-in after `failures` failures in a row.
    static int guestRetryMs(int failures);
    // The text shown for a failed sign-in with no retry left.
    static QString signInFailureMessage(QNetworkReply::NetworkError error, const QString &errorStr);
    // The daily popup's thumbnail: the photo URL with its last four characters (".jpg") replaced.
    static QString dailyThumbnailUrl(const QString &photoUrl);
    // The notification poller's page, in the "Information" window over the main window, until closed.
    static void showInformationPage(const QString &url);

signals:
    void postState_Signal();

public slots:
    void aboutToQuit();
    void checkBringToFront_Slot();
    void activated_Slot(QSystemTrayIcon::ActivationReason reason);
    void showIcon();
    void showWindow_Slot();
    void showWebsite_Slot();
    void showSurveyDialog();
    void showFeedbackDialog();
    void delayedStartup_Slot();
    void calendarClicked_Slot();
    void settingsClicked_Slot();
    void howToClicked_Slot();
    void showLogBrowser_Slot();
    void checkForUpdates(bool ignoreSensitivity, bool showUpToDate);
    void AskUserToUpdateOrLogin(bool doAsk, QString availableVersion);
    void UpdateDownloadConfirmed(int result);
    void noUpdateAvailable_Slot();
    void updateCheckFailed_Slot(const QString &reason);
    // Tells the user once why the last update could not be installed, when the update script said so.
    void showInstallNote_Slot();
    void checkDailys_Slot();

    void delayedLogin_Slot();
    void login_Slot();
    void loginClosed_Slot();
    void authAttempt_Slot(QNetworkReply::NetworkError error, QString errorStr);
    void userUpdated_Slot();
    void onlineStateChanged_Slot(bool online);

protected:
    // Arms a single shot to `slot` on a timer that is a child of this object, named `name` (the slot's
    // name), so that what is pending can be seen.
    QTimer *armSingleShot(int msec, void (DCApplication::*slot)(), const char *name);
    void offerSurvey();
    void forgetUnrememberedSignIn();
    void raiseMainWindow();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void runLoginDialog();
    void armGuestRetry();
    void cancelGuestRetry();
    void tellTokenUnreadable();
    void tellSignInNotRemembered();

    QMenu *trayMenu = nullptr;
    QSystemTrayIcon *trayIcon = nullptr;
    QAction *showAction = nullptr;
    QAction *websiteAction = nullptr;
    QAction *quitAction = nullptr;
    ADownloadUpdateDialog *downloadDialog = nullptr;
    AutoUpdate *autoUpdate = nullptr;
    SimpleNotifications *notifications = nullptr;
    ALogin *loginDialog = nullptr;
    SettingsDialog *settingsDialog = nullptr;
    CABrowser *browser = nullptr;
    int loginTriesLeft = 3;
    // A guest sign-in of the program's own is on its way; its failures in a row.
    bool guestSignInInFlight = false;
    int guestFailures = 0;
    QNetworkConfigurationManager *networkWatch = nullptr;
    DailysWebDialog *dailysDialog = nullptr;
    HowlDialog *howlDialog = nullptr;
    LiveWallpaperFrame *liveWallpaperFrame = nullptr;
    // Each of these is said once per run, however often the sign-in sequence comes by.
    bool toldTokenUnreadable = false;
    bool toldSignInNotRemembered = false;
    // An update is offered once per run; "Check Now" asks again and is always answered.
    bool updateOffered = false;
    bool updateAskedByUser = false;
};
