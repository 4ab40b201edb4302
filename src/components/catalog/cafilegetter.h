#pragma once

#include "components/catalog/caworker.h"
#include "core/singleton.h"

#include <QList>
#include <QString>

class NetworkManager;

// One queued download.
struct FetchRecord
{
    QString tag;
    QString url;
    QString filename;
    bool setWallpaper = false;
};

// Fetches queued photos and thumbnails one by one with blocking requests. Every 300 ms a pass takes
// at most one thumbnail and then one photo, and ends with closeProgress_Signal.
class CAFileGetterWorkerThread : public CAWorkerThread
{
    Q_OBJECT
public:
    static constexpr int kPassInterval = 300;

    using CAWorkerThread::CAWorkerThread;
    ~CAFileGetterWorkerThread() override { stop(); }

    // Records whose URL contains "-256x144" go to the thumbnail queue, all others to the photo queue.
    void addFetchFile(const QString &tag, const QString &url, const QString &filename, bool setWallpaper);

signals:
    void newFile_Signal(QString category, QString url);
    void closeProgress_Signal();
    void setWallpaper_Signal(QString filename);

protected:
    void run() override;

private:
    void fetch();
    // Unfinished downloads that an interrupted run left in the playlists.
    void removePartialDownloads();
    bool takeFirst(QList<FetchRecord> &queue, FetchRecord *record);
    // The file name when the file is there (downloaded now or before), empty when the download failed.
    QString fetchFile(const QString &url, const QString &filename, bool setWallpaper);

    QList<FetchRecord> thumbnailQueue;
    QList<FetchRecord> photoQueue;
    NetworkManager *networkManager = nullptr;
};

class CAFileGetter : public CAWorkerFacade
{
    Q_OBJECT
public:
    static CAFileGetter *getInstance();

    // Schedules the worker's start; a running worker is left alone.
    void start();
    // May be called before the worker runs: the record waits in its queue.
    void fetchFile(const QString &tag, const QString &url, const QString &filename, bool setWallpaper);

signals:
    // A photo of the photo queue is on disk: its playlist and its local path.
    void newFile_Signal(QString category, QString url);
    void closeProgress_Signal();
    void setWallpaper_Signal(QString filename);

public slots:
    void newFile_Slot(QString category, QString url);
    void closeProgress_Slot();
    void setWallpaper_Slot(QString filename);

protected:
    CAWorkerThread *workerThread() const override { return worker; }
    void connectWorker() override;

private:
    friend class Singleton<CAFileGetter>;
    CAFileGetter();

    CAFileGetterWorkerThread *worker = nullptr;
};
