#include "apps/desktopclient/adownloadupdatedialog.h"

#include "app/autoupdate.h"
#include "ui_adownloadupdatedialog.h"

#include <QLayout>
#include <QPushButton>

ADownloadUpdateDialog::ADownloadUpdateDialog(AutoUpdate *autoUpdate, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_ADownloadUpdateDialog)
    , autoUpdate(autoUpdate)
{
    ui->setupUi(this);
    // Apply installs only a package that still passes its check; one that does not is refused here,
    // in the dialog, with the reason, rather than by a dialog that closes and nothing happens.
    connect(ui->fButtonBox, &QDialogButtonBox::accepted, this, [this] {
        if (this->autoUpdate->confirmPackage())
            accept();
        else
            UpdateDownloaded(false);
    });
    connect(ui->fButtonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setWindowTitle(QString());
    setModal(true);
    connect(autoUpdate, &AutoUpdate::UpdateDownloaded, this, &ADownloadUpdateDialog::UpdateDownloaded);
    connect(autoUpdate, &AutoUpdate::ProgressMaximum, ui->fProgressBar, &QProgressBar::setMaximum);
    connect(autoUpdate, &AutoUpdate::ProgressMinimum, ui->fProgressBar, &QProgressBar::setMinimum);
    connect(autoUpdate, &AutoUpdate::Progress, ui->fProgressBar, &QProgressBar::setValue);
}

ADownloadUpdateDialog::~ADownloadUpdateDialog()
{
    delete ui;
}

void ADownloadUpdateDialog::Reset()
{
    ui->fMessage->setText(tr("Downloading update..."));
    ui->fButtonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Hidden until the package has arrived, so the dialog cannot be accepted before there is anything
    // to install.
    ui->fButtonBox->button(QDialogButtonBox::Ok)->hide();
    ui->fProgressBar->setValue(ui->fProgressBar->minimum());
}

void ADownloadUpdateDialog::UpdateDownloaded(bool success)
{
    if (success) {
        ui->fMessage->setText(tr("Update downloaded"));
        // A failure without a Reset since has taken the OK button away.
        if (!ui->fButtonBox->button(QDialogButtonBox::Ok))
            ui->fButtonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QPushButton *ok = ui->fButtonBox->button(QDialogButtonBox::Ok);
        ok->setText(QStringLiteral("Apply"));
        ok->show();
    } else {
        ui->fMessage->setText(tr("Error: ") + autoUpdate->LastErrorString());
        ui->fButtonBox->setStandardButtons(QDialogButtonBox::Cancel);
        // The message wraps; the dialog grows to show all of its lines.
        const int needed = layout()->totalHeightForWidth(width());
        if (needed > height())
            resize(width(), needed);
    }
}
