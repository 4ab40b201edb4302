#pragma once

#include <QDialog>

namespace Ui {
class SettingsDialog;
}

// The settings window. Every option control writes its key the moment it changes, so there is
// nothing to apply or cancel and OK only closes the window. Made once by the application object and
// shown again and again; postState() refreshes the account rows before each showing.
class SettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SettingsDialog(QWidget *parent);
    ~SettingsDialog() override;

    void postState();
    void frequencyToIndex();

signals:
    void showLogBrowser_Signal();
    void userUpdated_Signal();
    void checkForUpdates_Signal(bool ignoreSensitivity, bool showUpToDate);

public slots:
    void currentIndexChanged_AutoUpdate(int index);
    void currentIndexChanged_ChangeFrequency(int index);
    void autoUpdateClicked();
    void showLogBrowser_Slot();
    void emailClicked();
    void openScreenSaverControlPanel();
    void openDesktopBackgroundControlPanel();
    void resetClicked();
    void notificationsClicked();
    void showAtStartupClicked();
    void usageInfoClicked();

private:
    Ui::SettingsDialog *ui;
};
