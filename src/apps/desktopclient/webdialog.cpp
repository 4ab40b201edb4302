#include "apps/desktopclient/webdialog.h"
#include "ui_webdialog.h"

#include "core/boundedimageaccess.h"
#include "core/webaddress.h"

#include <QWebPage>
#include <QWebSettings>

WebDialog::WebDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::WebDialog)
{
    ui->setupUi(this);
    // Bounded, as every reply the program takes from the service.
    ui->webView->page()->setNetworkAccessManager(new BoundedImageAccess(ui->webView->page()));
    ui->webView->page()->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
    // A page that cannot be loaded leaves the view empty rather than showing the engine's error page.
    ui->webView->settings()->setAttribute(QWebSettings::ErrorPageEnabled, false);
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
    WebAddress::openLink(url);
}
