/*
 * Lists the subfolders of a playlist folder on a worker thread, and then a lead thumbnail for
 * each. requestListing() stores the folder and sets a flag under the lock; run() takes both
 * together and walks the folder twice, so the names are out before the thumbnail work begins. The
 * facade asks for the first listing itself once its worker has been started, and relays the
 * worker's signals under the same names.
 */
#include "components/catalog/caplaylistleadimage.h"

#include "components/catalog/resizer.h"
#include "core/filelocations.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Sorted by name without regard to case, so "alps" comes before "Beach". Both passes read the disk
// through this function, so a folder created between them can get a thumbnail signal without
// having been announced.
QFileInfoList playlistFolders(const QString &root)
{
    return QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

} // namespace

// Sets no request flag and wakes nothing, so it starts no listing by itself; a request still
// pending will use the new folder.
void CAPlaylistLeadImageWorkerThread::setPlaylistFolder(const QString &folder)
{
    QMutexLocker locker(&lock);
    rootFolder = folder;
}

void CAPlaylistLeadImageWorkerThread::requestListing(const QString &folder)
{
    post([&] {
        rootFolder = folder;
        // A flag, not a queue: requests for A and then B made before the worker takes them give
        // one listing, of B.
        requestPending = true;
    });
}

void CAPlaylistLeadImageWorkerThread::run()
{
    QString folder;
    const auto hasWork = [this] { return requestPending; };
    const auto take = [&] {
        folder = rootFolder;
        requestPending = false;
    };
    while (waitForWork(hasWork, take))
        fetch(folder);
}

void CAPlaylistLeadImageWorkerThread::fetch(const QString &folder)
{
    // Announced under the folder's full name, the name its lead thumbnail, the scanner, the playlist
    // store and the pane's commands use, so a playlist whose name holds a dot still pairs up.
    for (const QFileInfo &playlist : playlistFolders(folder))
        emit newCategory_Signal(false, playlist.fileName(), playlist.absoluteFilePath(), false);
    emit newCategory_Signal(false, QString(), QString(), false);
    fetchImage(folder);
}

void CAPlaylistLeadImageWorkerThread::fetchImage(const QString &folder)
{
    for (const QFileInfo &playlist : playlistFolders(folder)) {
        const QString category = playlist.fileName();
        // QDir::Time puts the newest file first, so first() is the one modified last.
        const QFileInfoList files
            = QDir(playlist.absoluteFilePath()).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Time);
        if (files.isEmpty()) {
            emit newFile_Signal(category, kEmptyFlag);
            continue;
        }
        emit newFile_Signal(category, Resizer::createThumbnail(files.first().absoluteFilePath()));
        // Once stop() is called, the remaining playlists get no thumbnail signal.
        if (!pause(10))
            return;
    }
}

CAPlaylistLeadImage *CAPlaylistLeadImage::getInstance()
{
    return Singleton<CAPlaylistLeadImage>::instance();
}

void CAPlaylistLeadImage::start()
{
    if (worker)
        return;
    worker = new CAPlaylistLeadImageWorkerThread();
    scheduleStart();
}

void CAPlaylistLeadImage::fetchPlaylistLeadFolder(const QString &folder)
{
    if (worker)
        worker->requestListing(folder);
}

void CAPlaylistLeadImage::connectWorker()
{
    connect(worker, &CAPlaylistLeadImageWorkerThread::newCategory_Signal, this, &CAPlaylistLeadImage::newCategory_Slot);
    connect(worker, &CAPlaylistLeadImageWorkerThread::newFile_Signal, this, &CAPlaylistLeadImage::newFile_Slot);
}

// Comes after the signals are connected, so the results of this first listing reach the facade's
// receivers.
void CAPlaylistLeadImage::workerStarted()
{
    FileLocations locations;
    fetchPlaylistLeadFolder(FileLocations::playlistFolder);
}

void CAPlaylistLeadImage::newCategory_Slot(bool fromCatalog, QString category, QString path, bool select)
{
    emit newCategory_Signal(fromCatalog, category, path, select);
}

void CAPlaylistLeadImage::newFile_Slot(QString category, QString url)
{
    emit newFile_Signal(category, url);
}
