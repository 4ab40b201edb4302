#pragma once

#include "components/catalog/caworker.h"
#include "core/singleton.h"

#include <QStringList>

// Scans playlist folders for the photo grid: each photo, newest first, reported with its thumbnail.
class CALocalImagesWorkerThread : public CAWorkerThread
{
    Q_OBJECT
public:
    using CAWorkerThread::CAWorkerThread;
    ~CALocalImagesWorkerThread() override { stop(); }

    void addFolder(const QString &folder);

signals:
    void newFile_Signal(QString category, QString url);

protected:
    void run() override;

private:
    void fetchImages(const QString &folder);

    QStringList folderQueue;
};

class CALocalImages : public CAWorkerFacade
{
    Q_OBJECT
public:
    static CALocalImages *getInstance();

    // Makes the worker and schedules its start; later calls change nothing.
    void start();
    // Queues a scan of `folder`; dropped while there is no worker (before the first sign-in).
    void fetchImages(const QString &folder);

signals:
    void newFile_Signal(QString category, QString url);

public slots:
    void newFile_Slot(QString category, QString url);

protected:
    CAWorkerThread *workerThread() const override { return worker; }
    void connectWorker() override;

private:
    friend class Singleton<CALocalImages>;
    CALocalImages() = default;

    CALocalImagesWorkerThread *worker = nullptr;
};
