#include "imagewindow.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

ImageWindow::ImageWindow(QWidget *parent)
    : QDialog(parent)
    , imageContainer(new QLabel(this))
{
    setObjectName(QStringLiteral("ImageWindow"));
    setWindowTitle(QStringLiteral("Playlist Browser"));
    setStyleSheet(QStringLiteral("background: #000000"));
    resize(800, 600);
    imageContainer->setObjectName(QStringLiteral("imageContainer"));
    imageContainer->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(imageContainer);
}

ImageWindow::~ImageWindow() = default;

void ImageWindow::setUrls(QList<QString> urls, int index)
{
    photoUrls = urls;
    currentIndex = index;
    if (index >= 0 && index < photoUrls.size())
        setUrl(photoUrls.at(index));
}

void ImageWindow::setUrl(QString path)
{
    const QPixmap picture(path);
    imageContainer->setPixmap(
        picture.isNull() ? QPixmap() : picture.scaled(size(), Qt::KeepAspectRatio, Qt::FastTransformation));
}
