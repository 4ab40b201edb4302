#include "apps/desktopclient/howldialog.h"

#include "apps/desktopclient/dcapplication.h"
#include "core/boundedimageaccess.h"
#include "core/runtime.h"
#include "core/webaddress.h"
#include "ui_howldialog.h"

#include <QDebug>
#include <QGuiApplication>
#include <QLabel>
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

namespace {
// The popup's width in its form, which popupPosition places.
constexpr int kFormWidth = 256;
// A title from the service longer than this is cut rather than stretching the popup across the screen.
constexpr int kMaxLabelWidth = 400;
} // namespace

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
    fitLabelsToText();
    // The whole default screen, menu bar and dock areas included.
    const QScreen *screen = QGuiApplication::primaryScreen();
    // A popup that grew for its text keeps its right edge where the form's would be.
    move(popupPosition(screen ? screen->geometry() : QRect(), Runtime::isMacOS()) - QPoint(width() - kFormWidth, 0));
    activateWindow();
    showNormal();
    setWindowState(Qt::WindowActive);
}

void HowlDialog::fitLabelsToText()
{
    // The form's font is missing on most Linux systems, and the one standing in for it can be wider: each
    // label takes the room its text needs, the title stays below the heading, and the popup grows to hold
    // both.
    for (QLabel *label : {ui->newPhotosLabel, ui->titleLabel}) {
        const QSize needed = label->sizeHint();
        label->resize(qBound(label->width(), needed.width(), kMaxLabelWidth), qMax(label->height(), needed.height()));
    }
    const int titleTop = qMax(ui->titleLabel->y(), ui->newPhotosLabel->geometry().bottom() + 5);
    ui->titleLabel->move(ui->titleLabel->x(), titleTop);
    const int right = qMax(ui->newPhotosLabel->geometry().right(), ui->titleLabel->geometry().right()) + 11;
    const int bottom = ui->titleLabel->geometry().bottom() + 11;
    resize(qMax(width(), right), qMax(height(), bottom));
}

void HowlDialog::mouseReleaseEvent(QMouseEvent *)
{
    close();
    // The cast yields null under any other application object, and the click then only closes the
    // popup.
    if (auto *app = qobject_cast<DCApplication *>(QCoreApplication::instance()))
        app->bringToFront();
}
