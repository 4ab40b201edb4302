#include "pendingassets.h"

#include "backgroundimage.h"
#include "boundedimagereader.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

PendingAssets::PendingAssets(QWidget *parent)
    : QDialog(parent)
    , holder1Widget(new QWidget(this))
    , holder2Widget(new QWidget(this))
    , statusLabel(new QLabel(this))
{
    setObjectName(QStringLiteral("PendingAssets"));
    setWindowTitle(QStringLiteral("New Photos!"));
    resize(671, 355);
    holder1Widget->setObjectName(QStringLiteral("holder1Widget"));
    holder1Widget->setGeometry(30, 15, 256, 164);
    holder2Widget->setObjectName(QStringLiteral("holder2Widget"));
    holder2Widget->setGeometry(375, 15, 256, 164);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setGeometry(10, 295, 511, 21);
}

PendingAssets::~PendingAssets() = default;

void PendingAssets::addPhoto(QString path, QString, int slot)
{
    QWidget *holder = slot == 2 ? holder2Widget : holder1Widget;
    // A holder shows one photo: a later pair replaces the one shown before.
    delete holder->findChild<QLabel *>(QStringLiteral("photoTile"));
    auto *tile = new QLabel(holder);
    tile->setObjectName(QStringLiteral("photoTile"));
    tile->setToolTip(path);
    tile->setMinimumSize(256, 164);
    BackgroundImage::load(
        tile, [path] { return BoundedImageReader(path).readScaled(QSize(256, 164), Qt::KeepAspectRatio); },
        [tile](const QImage &image) { tile->setPixmap(QPixmap::fromImage(image)); });
    auto *layout = holder->layout() ? holder->layout() : new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tile);
}

void PendingAssets::showAssets(int count)
{
    statusLabel->setText(count >= 3 ? QStringLiteral("And %1 photos from your last login. Enjoy!").arg(count)
                                    : QStringLiteral("Enjoy!"));
    show();
    activateWindow();
    showNormal();
    raise();
}
