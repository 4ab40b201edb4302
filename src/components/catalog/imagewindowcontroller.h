#pragma once

#include "components/catalog/assetmanager.h"
#include "components/catalog/imagewindow.h"

#include <QObject>
#include <QTimer>

// Drives a full-screen slideshow window that asks the pager for a picture every three seconds. The
// window does not show the pictures it is given.
class ImageWindowController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFirstDelay = 100;
    static constexpr int kCycleInterval = 3000;

    ImageWindowController();

    // Shows the window full screen; the first picture is asked for kFirstDelay ms later.
    void start();

signals:
    void setUrl_Signal(QString url);

public slots:
    // Asks for the next picture and schedules the next call, whatever the outcome.
    void next();
    void setUrl_Slot(QString url);

private:
    AssetManager assetManager;
    ImageWindow imageWindow;
    // Single shot: the next call is scheduled only once the current one has finished.
    QTimer *nextTimer;
};
