/*
 * Fills the new-photos popup: addPhoto() builds a tile in one of two holders, and showAssets()
 * words the status line and raises the window.
 */
#include "apps/desktopclient/pendingassets.h"
#include "ui_pendingassets.h"

#include "components/catalog/cacompositewidget.h"

PendingAssets::PendingAssets(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::PendingAssets)
{
    ui->setupUi(this);
}

PendingAssets::~PendingAssets()
{
    delete ui;
}

void PendingAssets::addPhoto(QString path, QString, int slot)
{
    QWidget *holder = slot == 2 ? ui->holder2Widget : ui->holder1Widget;
    // The new-photos timer keeps one popup and brings it up again with the next pair.
    delete holder->findChild<CACompositeWidget *>(QString(), Qt::FindDirectChildrenOnly);
    auto *tile = new CACompositeWidget(holder, path, false, false);
    tile->setMinimumSize(256, 164);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    tile->show();
}

void PendingAssets::showAssets(int count)
{
    // A count of 3 gives "And 3 photos from your last login. Enjoy!"; 2 gives only "Enjoy!".
    ui->statusLabel->setText(count >= 3 ? QStringLiteral("And %1 photos from your last login. Enjoy!").arg(count)
                                        : QStringLiteral("Enjoy!"));
    show();
    activateWindow();
    showNormal();
    setWindowState(windowState() | Qt::WindowActive);
}
