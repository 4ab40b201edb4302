#include "adownloadupdatedialog.h"

#include "autoupdate.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

ADownloadUpdateDialog::ADownloadUpdateDialog(AutoUpdate *autoUpdate, QWidget *parent)
    : QDialog(parent)
    , autoUpdate(autoUpdate)
{
    setObjectName(QStringLiteral("ADownloadUpdateDialog"));
    resize(400, 118);
    fMessage = new QLabel(QStringLiteral("Message"), this);
    fMessage->setObjectName(QStringLiteral("fMessage"));
    fMessage->setGeometry(100, 20, 271, 20);
    fProgressBar = new QProgressBar(this);
    fProgressBar->setObjectName(QStringLiteral("fProgressBar"));
    fProgressBar->setGeometry(100, 40, 271, 23);
    fProgressBar->setValue(0);
    fButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    fButtonBox->setObjectName(QStringLiteral("fButtonBox"));
    fButtonBox->setGeometry(110, 70, 271, 32);
    fButtonBox->setMinimumSize(50, 30);
    connect(fButtonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(fButtonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setWindowTitle(QString());
    setModal(true);
    connect(autoUpdate, &AutoUpdate::UpdateDownloaded, this, &ADownloadUpdateDialog::UpdateDownloaded);
    connect(autoUpdate, &AutoUpdate::ProgressMaximum, fProgressBar, &QProgressBar::setMaximum);
    connect(autoUpdate, &AutoUpdate::ProgressMinimum, fProgressBar, &QProgressBar::setMinimum);
    connect(autoUpdate, &AutoUpdate::Progress, fProgressBar, &QProgressBar::setValue);
}

ADownloadUpdateDialog::~ADownloadUpdateDialog() = default;

void ADownloadUpdateDialog::Reset()
{
    fMessage->setText(tr("Downloading update..."));
    fButtonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    fButtonBox->button(QDialogButtonBox::Ok)->hide();
    fProgressBar->setValue(fProgressBar->minimum());
}

void ADownloadUpdateDialog::UpdateDownloaded(bool success)
{
    if (success) {
        fMessage->setText(tr("Update downloaded"));
        QPushButton *ok = fButtonBox->button(QDialogButtonBox::Ok);
        ok->setText(QStringLiteral("Apply"));
        ok->show();
    } else {
        fMessage->setText(tr("Error: ") + autoUpdate->LastErrorString());
        fButtonBox->setStandardButtons(QDialogButtonBox::Cancel);
    }
}
