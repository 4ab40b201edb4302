#include "components/catalog/imagewindow.h"
#include "ui_imagewindow.h"

#include "core/backgroundimage.h"
#include "core/boundedimagereader.h"

#include <QImage>
#include <QPixmap>
#include <QTimer>

namespace {

const char kStartPicture[]
    = "background-image: url(:/images/btn_playlist_start_slideshow.png);background-repeat: no-repeat;border: none;";
const char kStopPicture[]
    = "background-image: url(:/images/btn_playlist_stop_slideshow.png);background-repeat: no-repeat;border: none;";

} // namespace

ImageWindow::ImageWindow(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_ImageWindow)
{
    ui->setupUi(this);
    setSizeGripEnabled(true);
    connect(ui->stopStartButton, &QPushButton::clicked, this, &ImageWindow::startSlideShow_Slot);
    connect(ui->previousButton, &QPushButton::clicked, this, &ImageWindow::previous_Slot);
    connect(ui->nextButton, &QPushButton::clicked, this, &ImageWindow::next_Slot);
    connect(ui->closeButton, &QPushButton::clicked, this, &ImageWindow::close);
}

ImageWindow::~ImageWindow()
{
    // The timer has no parent, so a slideshow still running at the end goes with the window here.
    delete slideTimer;
    delete ui;
}

void ImageWindow::setUrls(QList<QString> urls, int index)
{
    int width = 1024;
    int height = 576;
    const int parentWidth = parentWidget() ? parentWidget()->width() : width;
    if (parentWidth < 1024) {
        width = int(parentWidth * 0.9);
        height = int(width * 0.5625);
    }
    setFixedSize(width, height);
    ui->imageContainer->resize(width, height);

    currentIndex = index;
    photoUrls = urls;
    if (index >= 0 && index < photoUrls.size())
        setUrl(photoUrls.at(index));
    postState();
}

// The photo is read in the background at the size of the window; the one shown before stays until it
// comes, and only the photo asked for last is shown.
void ImageWindow::setUrl(QString path)
{
    const QSize box = size();
    const int request = ++shownRequest;
    BackgroundImage::load(
        ui->imageContainer, [path, box] { return BoundedImageReader(path).readScaled(box, Qt::KeepAspectRatio); },
        [this, request](const QImage &image) {
            if (request != shownRequest)
                return;
            if (image.isNull())
                ui->imageContainer->clear();
            else
                ui->imageContainer->setPixmap(QPixmap::fromImage(image));
        });
}

void ImageWindow::postState()
{
    ui->previousButton->show();
    ui->nextButton->show();
    ui->stopStartButton->show();
    ui->stopStartButton->setStyleSheet(QLatin1String(slideTimer ? kStopPicture : kStartPicture));
    if (photoUrls.size() < 2) {
        ui->previousButton->hide();
        ui->nextButton->hide();
        ui->stopStartButton->hide();
    }
}

void ImageWindow::startSlideShow_Slot()
{
    if (!slideTimer) {
        slideTimer = new QTimer;
        connect(slideTimer, &QTimer::timeout, this, &ImageWindow::play_Slot);
        slideTimer->start(kSlideInterval);
        postState();
    } else {
        stopSlideShow();
    }
}

void ImageWindow::play_Slot()
{
    next_Slot();
}

void ImageWindow::next_Slot()
{
    ++currentIndex;
    if (currentIndex >= photoUrls.size())
        currentIndex = 0;
    if (currentIndex < photoUrls.size())
        setUrl(photoUrls.at(currentIndex));
}

void ImageWindow::previous_Slot()
{
    if (currentIndex <= 0)
        currentIndex = photoUrls.size() - 1;
    else
        --currentIndex;
    if (currentIndex >= 0 && currentIndex < photoUrls.size())
        setUrl(photoUrls.at(currentIndex));
}

void ImageWindow::close()
{
    stopSlideShow();
    QDialog::close();
}

void ImageWindow::reject()
{
    stopSlideShow();
    QDialog::reject();
}

// The button shows the start picture again, so that a window shown anew does not offer to stop a
// slideshow that no longer runs.
void ImageWindow::stopSlideShow()
{
    if (!slideTimer)
        return;
    slideTimer->stop();
    delete slideTimer;
    slideTimer = nullptr;
    postState();
}
