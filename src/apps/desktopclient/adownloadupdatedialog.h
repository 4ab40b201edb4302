#pragma once

#include <QDialog>

class AutoUpdate;
class QDialogButtonBox;
class QLabel;
class QProgressBar;

// The download of an update package: a message line, a progress bar, and Cancel until the package
// has arrived, then Apply.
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
    AutoUpdate *autoUpdate;
    QLabel *fMessage;
    QProgressBar *fProgressBar;
    QDialogButtonBox *fButtonBox;
};
