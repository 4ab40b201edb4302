#pragma once

#include <QImage>

#include <functional>

class QObject;
class QThreadPool;

// Pictures for the windows are decoded here, off the GUI thread: `work` runs on a small pool of its
// own and `done` gets its picture on the receiver's thread, unless the receiver has gone by then.
// Work still waiting when its receiver goes is skipped.
class BackgroundImage
{
public:
    static void load(QObject *receiver, std::function<QImage()> work, std::function<void(const QImage &)> done);

    // Two threads: enough to keep up with a grid being filled, few enough that two decodes of large
    // progressive photos (libjpeg keeps all their coefficients) are all that is in memory at once.
    static QThreadPool *pool();
};
