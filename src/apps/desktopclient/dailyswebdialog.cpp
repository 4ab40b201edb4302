#include "apps/desktopclient/dailyswebdialog.h"
#include "ui_dailyswebdialog.h"

#include "components/catalog/imagerecord.h"
#include "components/catalog/pagebridge.h"
#include "core/analytics.h"
#include "core/boundedimageaccess.h"
#include "io/networkmanager.h"

#include <QDebug>
#include <QDesktopServices>
#include <QTimer>
#include <QUrl>
#include <QWebFrame>
#include <QWebPage>

namespace {

QString serviceUrl()
{
    NetworkManager network;
    return network.getServiceUrl();
}

} // namespace

DailysPageBridge::DailysPageBridge(DailysWebDialog *dialog)
    : QObject(dialog)
    , dialog(dialog)
{
    setObjectName(QStringLiteral("native_bridge"));
}

void DailysPageBridge::photoClicked(QString channel, QString uuid, QString url, QString action)
{
    dialog->photoClicked(channel, uuid, url, action);
}

void DailysPageBridge::photoShareClicked(QString channel, QString uuid, QString url)
{
    dialog->photoShareClicked(channel, uuid, url);
}

DailysWebDialog::DailysWebDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::DailysWebDialog)
{
    ui->setupUi(this);
    // Bounded, as every reply the program takes from the service.
    ui->webView->page()->setNetworkAccessManager(new BoundedImageAccess(ui->webView->page()));
    connect(ui->webView->page()->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this,
        &DailysWebDialog::javaScriptWindowObjectCleared_Slot);
}

DailysWebDialog::~DailysWebDialog()
{
    delete ui;
}

void DailysWebDialog::present()
{
    ui->webView->load(QUrl(serviceUrl() + QStringLiteral("/dailys/premium"), QUrl::TolerantMode));
    hide();
    // Lives only while the dialog runs: closed within the delay, the dialog must not come back.
    QTimer delay(this);
    delay.setSingleShot(true);
    connect(&delay, &QTimer::timeout, this, &DailysWebDialog::present_Slot);
    delay.start(3000);
    exec();
}

void DailysWebDialog::present_Slot()
{
    setVisible(true);
}

void DailysWebDialog::javaScriptWindowObjectCleared_Slot()
{
    QWebFrame *frame = ui->webView->page()->mainFrame();
    // Checked at every new document: the page may navigate to one of another origin.
    if (!PageBridge::isServicePage(frame->url())) {
        qDebug() << "DailysWebDialog::javaScriptWindowObjectCleared_Slot(), no bridge for a page of"
                 << frame->url().host();
        return;
    }
    // One bridge serves all documents: it is a child of the dialog, and QtOwnership below keeps
    // the script engine from deleting it.
    if (!bridge)
        bridge = new DailysPageBridge(this);
    frame->addToJavaScriptWindowObject(QStringLiteral("native_bridge"), bridge, QWebFrame::QtOwnership);
}

void DailysWebDialog::photoClicked(QString, QString, QString, QString) { }

void DailysWebDialog::photoShareClicked(QString channel, QString uuid, QString)
{
    // The uuid comes from the page. One plain path component, encoded, can only name a share page of
    // the service.
    if (!ImageRecord::isPlainFileName(uuid)) {
        qDebug() << "DailysWebDialog::photoShareClicked(), refused, not a photo uuid:" << uuid;
        return;
    }
    Analytics::share(channel, uuid, true);
    // The url handed in by the page is ignored; the address is built from the service's own and
    // the uuid, in which a space, for instance, would become %20.
    QDesktopServices::openUrl(
        QUrl(serviceUrl() + QStringLiteral("/share/") + QString::fromLatin1(QUrl::toPercentEncoding(uuid)),
            QUrl::TolerantMode));
}
