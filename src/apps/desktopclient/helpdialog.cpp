#include "helpdialog.h"

#include "buildconfig.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QVBoxLayout>
#include <QWebPage>
#include <QWebView>

HelpDialog::HelpDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setObjectName(QStringLiteral("HelpDialog"));
    setWindowTitle(QStringLiteral("Help"));
    setWindowModality(Qt::WindowModal);
    resize(800, 600);
    auto *layout = new QVBoxLayout(this);
    webView = new QWebView(this);
    webView->setObjectName(QStringLiteral("webView"));
    auto *buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(webView, 1);
    layout->addWidget(buttonBox);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    webView->page()->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
    connect(webView, &QWebView::linkClicked, this, &HelpDialog::linkClicked_Slot);
    webView->setUrl(QUrl(QString::fromUtf8(BuildConfig::kSiteUrl) + QStringLiteral("/howto")));
}

HelpDialog::~HelpDialog() = default;

void HelpDialog::linkClicked_Slot(QUrl url)
{
    QDesktopServices::openUrl(url);
}
