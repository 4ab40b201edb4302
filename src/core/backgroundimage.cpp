#include "core/backgroundimage.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent>

#include <atomic>
#include <memory>

namespace {

struct ImagePool : QThreadPool
{
    ImagePool()
    {
        setMaxThreadCount(2);
        // Pictures still waiting when the application object goes are dropped, and the ones under way
        // finished, while the image plug-ins are still there.
        qAddPostRoutine([] {
            BackgroundImage::pool()->clear();
            BackgroundImage::pool()->waitForDone();
        });
    }
};

} // namespace

QThreadPool *BackgroundImage::pool()
{
    // Destroyed at the end of the run, after it has waited for the decodes still under way.
    static ImagePool images;
    return &images;
}

void BackgroundImage::load(QObject *receiver, std::function<QImage()> work, std::function<void(const QImage &)> done)
{
    auto wanted = std::make_shared<std::atomic<bool>>(true);
    // The watcher is the receiver's child: gone with it, so `done` never reaches a destroyed receiver.
    auto *watcher = new QFutureWatcher<QImage>(receiver);
    QObject::connect(watcher, &QObject::destroyed, [wanted] { *wanted = false; });
    QObject::connect(watcher, &QFutureWatcher<QImage>::finished, receiver, [watcher, done = std::move(done)] {
        const QImage image = watcher->result();
        watcher->deleteLater();
        done(image);
    });
    watcher->setFuture(
        QtConcurrent::run(pool(), [wanted, work = std::move(work)] { return *wanted ? work() : QImage(); }));
}
