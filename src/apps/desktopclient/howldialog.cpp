#include "howldialog.h"

#include "dcapplication.h"
#include "runtime.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QWebView>

HowlDialog::HowlDialog(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("HowlDialog"));
    setWindowTitle(QStringLiteral("Dialog"));
    setFixedSize(256, 64);
    webView = new QWebView(this);
    webView->setObjectName(QStringLiteral("webView"));
    webView->setGeometry(5, 5, 90, 54);
    // Disabled, so that a click on the thumbnail reaches the popup.
    webView->setEnabled(false);
    webView->setFocusPolicy(Qt::NoFocus);
    webView->setUrl(QUrl(QStringLiteral("about:blank")));
    newPhotosLabel = new QLabel(this);
    newPhotosLabel->setObjectName(QStringLiteral("newPhotosLabel"));
    newPhotosLabel->setGeometry(105, 10, 141, 16);
    QFont bold(QStringLiteral("Lucida Sans Unicode"), 9);
    bold.setBold(true);
    newPhotosLabel->setFont(bold);
    titleLabel = new QLabel(this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setGeometry(105, 30, 141, 16);
    titleLabel->setFont(QFont(QStringLiteral("Lucida Sans Unicode"), 8));
    setWindowFlags(Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
}

HowlDialog::~HowlDialog() = default;

void HowlDialog::present(QString thumbnailUrl, QString title)
{
    webView->load(QUrl(thumbnailUrl, QUrl::TolerantMode));
    titleLabel->setText(title + QStringLiteral(" ... "));
    newPhotosLabel->setText(QStringLiteral("Today's New Photos!"));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    move(screen.width() - 288, Runtime::isMacOS() ? screen.top() + 32 : screen.height() - 128);
    activateWindow();
    showNormal();
    setWindowState(Qt::WindowActive);
}

void HowlDialog::mouseReleaseEvent(QMouseEvent *)
{
    close();
    if (auto *app = qobject_cast<DCApplication *>(QCoreApplication::instance()))
        app->bringToFront();
}
