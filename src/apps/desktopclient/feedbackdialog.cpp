#include "apps/desktopclient/feedbackdialog.h"
#include "ui_feedbackdialog.h"

#include "core/boundedimageaccess.h"
#include <QWebSettings>

FeedbackDialog::FeedbackDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::FeedbackDialog)
{
    ui->setupUi(this);
    // Bounded, as every reply the program takes from the service.
    ui->webView->page()->setNetworkAccessManager(new BoundedImageAccess(ui->webView->page()));
    // A page that cannot be loaded leaves the view empty rather than showing the engine's error page.
    ui->webView->settings()->setAttribute(QWebSettings::ErrorPageEnabled, false);
}

FeedbackDialog::~FeedbackDialog()
{
    delete ui;
}

void FeedbackDialog::setTitle(QString title)
{
    ui->label->setText(title);
}

void FeedbackDialog::setUrl(QString url)
{
    ui->webView->load(QUrl(url, QUrl::TolerantMode));
}
