#pragma once

#include <QDialog>

class AutoUpdate;
class Ui_ADownloadUpdateDialog;

// The download of an update package: a message line, a progress bar, and Cancel until the package
// has arrived and passed its signature check, then Apply.
class ADownloadUpdateDialog : public QDialog
{
    Q_OBJECT
public:
    ADownloadUpdateDialog(AutoUpdate *autoUpdate, QWidget *parent);
    ~ADownloadUpdateDialog() override;

    void Reset();

public slots:
    void UpdateDownloaded(bool success);

private:
    Ui_ADownloadUpdateDialog *ui;
    AutoUpdate *autoUpdate;
};
