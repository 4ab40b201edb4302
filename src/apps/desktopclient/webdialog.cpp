#include "webdialog.h"

#include "ui_webdialog.h"

#include <QDesktopServices>
#include <QWebPage>

WebDialog::WebDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_WebDialog)
{
    ui->setupUi(this);
    ui->webView->page()->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
    connect(ui->webView, &QWebView::linkClicked, this, &WebDialog::linkClicked_Slot);
}

WebDialog::~WebDialog()
{
    delete ui;
}

void WebDialog::setUrl(QString url)
{
    ui->webView->load(QUrl(url, QUrl::TolerantMode));
}

void WebDialog::linkClicked_Slot(QUrl url)
{
    QDesktopServices::openUrl(url);
}
