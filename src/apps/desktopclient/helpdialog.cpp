#include "apps/desktopclient/helpdialog.h"
#include "ui_helpdialog.h"

#include "core/boundedimageaccess.h"
#include "core/webaddress.h"

#include "buildconfig.h"

#include <QWebPage>
#include <QWebSettings>

HelpDialog::HelpDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::HelpDialog)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui->setupUi(this);
    // Bounded, as every reply the program takes from the service.
    ui->webView->page()->setNetworkAccessManager(new BoundedImageAccess(ui->webView->page()));
    ui->webView->page()->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
    // A page that cannot be loaded leaves the view empty rather than showing the engine's error page.
    ui->webView->settings()->setAttribute(QWebSettings::ErrorPageEnabled, false);
    connect(ui->webView, &QWebView::linkClicked, this, &HelpDialog::linkClicked_Slot);
    // The site is a value of the build, which a form cannot carry.
    ui->webView->setUrl(QUrl(QString::fromUtf8(BuildConfig::kSiteUrl) + QStringLiteral("/howto")));
}

HelpDialog::~HelpDialog()
{
    delete ui;
}

void HelpDialog::linkClicked_Slot(QUrl url)
{
    WebAddress::openLink(url);
}
