#pragma once

#include "components/catalog/caworker.h"
#include "core/singleton.h"

#include <QList>
#include <QPair>
#include <QString>

#include <atomic>

// Scans playlist folders for the photo grid: each photo, newest first, reported with its thumbnail
// and the number of the listing it belongs to.
class CALocalImagesWorkerThread : public CAWorkerThread
{
    Q_OBJECT
public:
    using CAWorkerThread::CAWorkerThread;
    ~CALocalImagesWorkerThread() override { stop(); }

    // Queues the listing `listing` of `folder`. Once a later listing is queued, an earlier one that is
    // still under way stops.
    void addFolder(const QString &folder, int listing = 0);

signals:
    void newFile_Signal(QString category, QString url, int listing);

protected:
    void run() override;

private:
    void fetchImages(const QString &folder, int listing);

    QList<QPair<QString, int>> folderQueue;
    std::atomic<int> newestListing {0};
};

class CALocalImages : public CAWorkerFacade
{
    Q_OBJECT
public:
    static CALocalImages *getInstance();

    // Makes the worker and schedules its start; later calls change nothing.
    void start();
    // Queues a scan of `folder`; dropped while there is no worker (before the first sign-in). Only the
    // newest scan's photos are reported: none of an earlier one adds to the grid a newer one fills.
    void fetchImages(const QString &folder);

signals:
    void newFile_Signal(QString category, QString url);

public slots:
    void newFile_Slot(QString category, QString url, int listing);

protected:
    CAWorkerThread *workerThread() const override { return worker; }
    void connectWorker() override;

private:
    friend class Singleton<CALocalImages>;
    CALocalImages() = default;

    CALocalImagesWorkerThread *worker = nullptr;
    int listing = 0;
};
