#pragma once

#include "components/catalog/caworker.h"
#include "core/singleton.h"

#include <QString>

// Lists the playlists for the playlist strip: every playlist name, then the end-of-list marker
// (an empty category and path), then each playlist's lead thumbnail, that of its newest file.
class CAPlaylistLeadImageWorkerThread : public CAWorkerThread
{
    Q_OBJECT
public:
    using CAWorkerThread::CAWorkerThread;
    ~CAPlaylistLeadImageWorkerThread() override { stop(); }

    void setPlaylistFolder(const QString &folder);
    // Asks for one listing of `folder`, numbered `listing`; requests made before a listing starts
    // merge into it, the last one's number standing.
    void requestListing(const QString &folder, int listing = 0);

signals:
    void newCategory_Signal(bool fromCatalog, QString category, QString path, bool select, int listing);
    void newFile_Signal(QString category, QString url, int listing);

protected:
    void run() override;

private:
    void fetch(const QString &folder, int listing);
    void fetchImage(const QString &folder, int listing);

    QString rootFolder;
    int requestedListing = 0;
    bool requestPending = false;
};

class CAPlaylistLeadImage : public CAWorkerFacade
{
    Q_OBJECT
public:
    static CAPlaylistLeadImage *getInstance();

    // Makes the worker and schedules its start, which asks for the first listing of the playlist
    // folder; later calls change nothing.
    void start();
    // Dropped while there is no worker (before the first sign-in). Only the newest listing is
    // reported: none of an earlier one adds to the strip a newer one fills.
    void fetchPlaylistLeadFolder(const QString &folder);

signals:
    void newCategory_Signal(bool fromCatalog, QString category, QString path, bool select);
    void newFile_Signal(QString category, QString url);

public slots:
    void newCategory_Slot(bool fromCatalog, QString category, QString path, bool select, int listing);
    void newFile_Slot(QString category, QString url, int listing);

protected:
    CAWorkerThread *workerThread() const override { return worker; }
    void connectWorker() override;
    void workerStarted() override;

private:
    friend class Singleton<CAPlaylistLeadImage>;
    CAPlaylistLeadImage() = default;

    CAPlaylistLeadImageWorkerThread *worker = nullptr;
    int listing = 0;
};
