#include "feedbackdialog.h"
#include "ui_feedbackdialog.h"

FeedbackDialog::FeedbackDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::FeedbackDialog)
{
    ui->setupUi(this);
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
