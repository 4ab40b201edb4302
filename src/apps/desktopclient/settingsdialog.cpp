/*
 * Ties the controls of the settings form to the stored settings: the constructor fills them, and
 * each option's slot then writes its own key at once. The period box also restarts the wallpaper
 * manager. Account data takes another path: postState() reads the default user, and emailClicked()
 * sends a new address to the service, logs the user out and tells listeners by signal. The order
 * of filling and connecting matters for the two combo boxes, whose signal also fires on changes
 * made in code.
 */
#include "apps/desktopclient/settingsdialog.h"
#include "ui_settingsdialog.h"

#include "app/wallpapermanager.h"
#include "buildconfig.h"
#include "core/corestate.h"
#include "core/macos.h"
#include "core/runtime.h"
#include "core/settings.h"
#include "core/settingskeys.h"
#include "core/user.h"
#include "io/networkmanager.h"

#include <QDebug>
#include <QInputDialog>
#include <QMessageBox>

namespace {

// The wallpaper periods of the period box, by entry; entry 0 is "Never".
constexpr int kPeriods[] = {-1, 60, 300, 3600, 86400};
// Taken from the array, so an added period is covered by both conversions below, provided the
// form's box has an entry at the same position.
constexpr int kPeriodCount = int(sizeof(kPeriods) / sizeof(kPeriods[0]));

const char kGuestAccountLine[] = "Guest (not signed in)";

} // namespace

SettingsDialog::SettingsDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::SettingsDialog)
{
    ui->setupUi(this);

    if (Runtime::isMacOS()) {
        ui->changeOSNameXLabel->setText(QStringLiteral("Rotate Desktop every:"));
        ui->screenSaverLabel->setText(QStringLiteral("Use Panorell as Screensaver:"));
        ui->screenSaverPushButton->setText(QStringLiteral("Set"));
    } else {
        ui->changeOSNameXLabel->setText(QStringLiteral("Change Wallpaper every:"));
        ui->screenSaverLabel->setText(QStringLiteral("Open Screensaver Control Panel:"));
        ui->screenSaverPushButton->setText(QStringLiteral("Open"));
    }
    // A system without the counterpart of an action disables its button and says why.
    for (const auto &button : {qMakePair(ui->screenSaverPushButton, MacOS::screenSaverUnavailableReason()),
             qMakePair(ui->desktopPushButton, MacOS::desktopSettingsUnavailableReason())}) {
        // An empty reason means the action is available: the button is enabled and its tooltip
        // stays empty.
        button.first->setEnabled(button.second.isEmpty());
        button.first->setToolTip(button.second);
    }
    ui->versionLabel->setText(QString::fromUtf8(BuildConfig::kVersion));
    // The support desk is a value of the build, which a form cannot carry.
    const QString support
        = QString::fromUtf8(BuildConfig::kSupportPortalUrl) + QStringLiteral("/customer/portal/emails/new");
    ui->label_4->setText(QStringLiteral("Have feedback?<a href=\"%1\"> Email us!</a>").arg(support.toHtmlEscaped()));

    // setChecked() does not emit clicked(), the signal these boxes are connected to, so filling
    // them writes nothing back.
    ui->notificationsCheckBox->setChecked(Settings::get(Keys::kShowNewAssets));
    ui->showAtStartupCheckBox->setChecked(Settings::get(Keys::kShowAtStartup));
    ui->usageInfoCheckBox->setChecked(Settings::get(Keys::kSendAnalytics));
    // Filled before the period box is connected, so opening the dialog never writes "kChangePicture".
    frequencyToIndex();

    connect(ui->changeEmailButton, &QPushButton::clicked, this, &SettingsDialog::emailClicked);
    connect(ui->screenSaverPushButton, &QPushButton::clicked, this, &SettingsDialog::openScreenSaverControlPanel);
    connect(ui->desktopPushButton, &QPushButton::clicked, this, &SettingsDialog::openDesktopBackgroundControlPanel);
    connect(ui->notificationsCheckBox, &QCheckBox::clicked, this, &SettingsDialog::notificationsClicked);
    connect(ui->showAtStartupCheckBox, &QCheckBox::clicked, this, &SettingsDialog::showAtStartupClicked);
    connect(ui->usageInfoCheckBox, &QCheckBox::clicked, this, &SettingsDialog::usageInfoClicked);
    // From here on a frequencyToIndex() call that moves the selection also runs the slot, which
    // writes the setting and restarts the wallpaper manager.
    connect(ui->frequencyComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &SettingsDialog::currentIndexChanged_ChangeFrequency);
    connect(ui->autoUpdateComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &SettingsDialog::currentIndexChanged_AutoUpdate);
    connect(ui->resetButton, &QPushButton::clicked, this, &SettingsDialog::resetClicked);
    connect(ui->checkNowButton, &QPushButton::clicked, this, &SettingsDialog::autoUpdateClicked);
    connect(ui->phoneHome, &QPushButton::clicked, this, &SettingsDialog::showLogBrowser_Slot);

    // After the connection on purpose: a stored value without an entry (2) leaves no entry selected,
    // the slot sees -1 and the stored value stays.
    ui->autoUpdateComboBox->setCurrentIndex(Settings::get(Keys::kAutoUpdate));
}

SettingsDialog::~SettingsDialog()
{
    delete ui;
}

// Call it again after a login or logout; the labels do not follow the user by themselves.
void SettingsDialog::postState()
{
    User *user = User::getDefault();
    const bool guest = user->isGuest();
    ui->emailLabel->setVisible(!guest);
    ui->changeEmailButton->setVisible(!guest);
    ui->userInfoLabel->setText(guest ? QString::fromLatin1(kGuestAccountLine) : user->getEmail());
}

// Selects the entry for the stored period: 300 is found at index 2. A value outside the table,
// such as 120, falls back to index 0, "Never", as does -1, which the loop skips by starting at 1.
void SettingsDialog::frequencyToIndex()
{
    const int seconds = Settings::get(Keys::kChangePicture);
    int index = 0;
    for (int i = 1; i < kPeriodCount; ++i) {
        if (kPeriods[i] == seconds)
            index = i;
    }
    ui->frequencyComboBox->setCurrentIndex(index);
}

void SettingsDialog::currentIndexChanged_ChangeFrequency(int index)
{
    // Index 3 gives 3600 seconds; index 0 and the -1 of an empty selection both give -1.
    const int seconds = index >= 1 && index < kPeriodCount ? kPeriods[index] : -1;
    Settings::set(Keys::kChangePicture, seconds);
    WallpaperManager::getInstance()->stop();
    WallpaperManager::getInstance()->start();
}

void SettingsDialog::currentIndexChanged_AutoUpdate(int index)
{
    if (index == -1)
        return;
    // The entry's position is itself the stored value, so reordering the form's entries would
    // change the meaning of settings already saved.
    Settings::set(Keys::kAutoUpdate, index);
}

void SettingsDialog::notificationsClicked()
{
    // clicked() arrives after the box has changed, so isChecked() is already the new choice.
    Settings::set(Keys::kShowNewAssets, ui->notificationsCheckBox->isChecked());
}

void SettingsDialog::showAtStartupClicked()
{
    Settings::set(Keys::kShowAtStartup, ui->showAtStartupCheckBox->isChecked());
}

void SettingsDialog::usageInfoClicked()
{
    Settings::set(Keys::kSendAnalytics, ui->usageInfoCheckBox->isChecked());
}

void SettingsDialog::openScreenSaverControlPanel()
{
    MacOS::setScreenSaver(true);
}

void SettingsDialog::openDesktopBackgroundControlPanel()
{
    MacOS::setDesktop();
    // The bundle's "opendesktop.scpt" where there is one; the platform layer knows.
    MacOS::openDesktopSettings();
}

void SettingsDialog::resetClicked()
{
    const QString product = QString::fromUtf8(BuildConfig::kDisplayName);
    const QString text = QStringLiteral("Reset all settings?\nPlease use only when suggested by Tech Support!\n")
        + product + QStringLiteral(" will exit.");
    if (QMessageBox::warning(this, product, text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok)
        Settings::reset();
}

void SettingsDialog::showLogBrowser_Slot()
{
    emit showLogBrowser_Signal();
}

void SettingsDialog::autoUpdateClicked()
{
    // Closed before the signal, so the settings window is out of the way when the receivers run.
    close();
    emit checkForUpdates_Signal(true, true);
}

// Asks for a new address, sends it to the service and, once that succeeds, ends the session. Each
// early return leaves the user logged in and emits nothing.
void SettingsDialog::emailClicked()
{
    User *user = User::getDefault();
    if (user->isGuest())
        return;
    close();

    bool ok = false;
    // The prompt hangs on the main window because this dialog has just been closed.
    const QString email = QInputDialog::getText(CoreState::mainWindow, QStringLiteral("Change email"),
        QStringLiteral("Change email from: ") + user->getEmail()
            + QStringLiteral("\nYou will need to Log in when complete."),
        QLineEdit::Normal, QString(), &ok);
    if (!ok || email.isEmpty() || !email.contains(QLatin1Char('@')))
        return;

    NetworkManager network;
    QMap<QString, QVariant> body;
    body.insert(QStringLiteral("email"), email);
    bool success = false;
    const QByteArray reply
        = network.synchronousPut(QStringLiteral("/api/v3/users") + QLatin1Char('/') + user->getUuid(), body, &success);
    if (!success) {
        qDebug() << "email not set:" << reply;
        return;
    }
    qDebug() << "email set:" << reply;
    // The order counts: postState() reads the user as logout() leaves it, and listeners hear of
    // the change last.
    user->logout();
    postState();
    emit userUpdated_Signal();
}
