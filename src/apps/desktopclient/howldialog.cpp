/*
 * Shows the popup for one photo: present() starts the thumbnail's load, fills in the labels, moves
 * the window to its corner and raises it, without waiting for the picture. A mouse release closes
 * the popup and hands over to the application object.
 */
#include "apps/desktopclient/howldialog.h"

#include "apps/desktopclient/dcapplication.h"
#include "core/boundedimageaccess.h"
#include "core/runtime.h"
#include "core/webaddress.h"
#include "ui_howldialog.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

HowlDialog::HowlDialog(QWidget *parent)
    : QFrame(parent)
    , ui(new Ui_HowlDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
    // Installed before the first load, since a page's network access manager may not be changed
    // once the page has used it.
    ui->webView->page()->setNetworkAccessManager(new BoundedImageAccess(ui->webView->page()));
}

HowlDialog::~HowlDialog()
{
    delete ui;
}

QPoint HowlDialog::popupPosition(const QRect &screen, bool macOS)
{
    // A 1920 by 1080 screen at the origin gives (1632, 952), or (1632, 32) on macOS.
    return QPoint(screen.width() - 288, macOS ? screen.top() + 32 : screen.height() - 128);
}

void HowlDialog::present(QString thumbnailUrl, QString title)
{
    // The address comes from the service's reply; only a web address is loaded, so the popup never
    // shows a local file.
    const QUrl url(thumbnailUrl, QUrl::TolerantMode);
    if (WebAddress::isWeb(url))
        ui->webView->load(url);
    else
        qDebug() << "HowlDialog: the thumbnail's address is not a web address, scheme" << url.scheme();
    ui->titleLabel->setText(title + QStringLiteral(" ... "));
    ui->newPhotosLabel->setText(QStringLiteral("Today's New Photos!"));
    // The whole default screen, menu bar and dock areas included.
    const QScreen *screen = QGuiApplication::primaryScreen();
    move(popupPosition(screen ? screen->geometry() : QRect(), Runtime::isMacOS()));
    activateWindow();
    showNormal();
    setWindowState(Qt::WindowActive);
}

void HowlDialog::mouseReleaseEvent(QMouseEvent *)
{
    close();
    // The cast yields null under any other application object, and the click then only closes the
    // popup.
    if (auto *app = qobject_cast<DCApplication *>(QCoreApplication::instance()))
        app->bringToFront();
}
