#pragma once

#include "components/catalog/caworker.h"
#include "core/singleton.h"

#include <QString>

class NetworkManager;

// Polls the service's photo list and saves the photos it names into one folder per tag inside the
// active photos folder, announcing each newly saved file.
class CADownloaderWorkerThread : public CAWorkerThread
{
    Q_OBJECT
public:
    static constexpr int kPage = 2;
    static constexpr int kPerPage = 120;
    static constexpr int kPollInterval = 3600000;
    static constexpr int kFasterPollInterval = 60000;
    // Between two assets of a page, so a page never turns into a burst of downloads.
    static constexpr int kAssetPause = 100;
    static const QString kFolderPrefix;

    using CAWorkerThread::CAWorkerThread;
    ~CADownloaderWorkerThread() override;

    // How long the worker sleeps after a poll: a minute with "kFasterUpdates", else an hour.
    static int pollInterval();

    // One poll.
    void fetch();
    // Fetches one page of assets and saves the photos not yet on disk.
    void nextPage(int page, int perPage);
    // The path of the newly saved photo; empty when it was there already, the download failed, or the
    // uuid or tag is not a plain file name.
    QString fetchFile(QString uuid, QString url, QString tag);

signals:
    void newFile_Signal(QString category, QString url);

protected:
    void run() override;

private:
    void ensureNetworkManager();

    NetworkManager *networkManager = nullptr;
};

class CADownloader : public CAWorkerFacade
{
    Q_OBJECT
public:
    static CADownloader *getInstance();

    // Makes the worker (once) and schedules its start one second later; a running worker is left alone.
    void start();

signals:
    void newFile_Signal(QString category, QString url);

public slots:
    void newFile_Slot(QString category, QString url);

protected:
    CAWorkerThread *workerThread() const override { return worker; }
    void connectWorker() override;

private:
    friend class Singleton<CADownloader>;
    CADownloader() = default;

    CADownloaderWorkerThread *worker = nullptr;
};
