/*
 * After start(), next() keeps the cycle going by arming the single-shot timer again as its last
 * step, even when the pager had no address to emit.
 */
#include "components/catalog/imagewindowcontroller.h"

// The window is a member and so gets no parent, which would try to delete it.
ImageWindowController::ImageWindowController()
    : imageWindow(nullptr)
    , nextTimer(new QTimer(this))
{
    nextTimer->setObjectName(QStringLiteral("nextTimer"));
    nextTimer->setSingleShot(true);
    connect(nextTimer, &QTimer::timeout, this, &ImageWindowController::next);
    connect(this, &ImageWindowController::setUrl_Signal, this, &ImageWindowController::setUrl_Slot);
}

void ImageWindowController::start()
{
    imageWindow.showFullScreen();
    nextTimer->start(kFirstDelay);
}

void ImageWindowController::next()
{
    const QString url = assetManager.nextPictureUrl();
    if (!url.isEmpty())
        emit setUrl_Signal(url);
    nextTimer->start(kCycleInterval);
}

void ImageWindowController::setUrl_Slot(QString) { }
