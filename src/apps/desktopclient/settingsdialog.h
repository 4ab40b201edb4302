#pragma once

#include <QDialog>

// The settings window. For now it carries the signals and the account refresh the application object
// uses; its option controls come with the dialog's own work.
class SettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SettingsDialog(QWidget *parent);
    ~SettingsDialog() override;

    void postState();

signals:
    void showLogBrowser_Signal();
    void userUpdated_Signal();
    void checkForUpdates_Signal(bool ignoreSensitivity, bool showUpToDate);
};
