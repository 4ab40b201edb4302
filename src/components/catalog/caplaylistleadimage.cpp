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

void CAPlaylistLeadImageWorkerThread::requestListing(const QString &folder, int listing)
{
    post([&] {
        rootFolder = folder;
        requestedListing = listing;
        requestPending = true;
    });
}

void CAPlaylistLeadImageWorkerThread::run()
{
    QString folder;
    int listing = 0;
    const auto hasWork = [this] { return requestPending; };
    const auto take = [&] {
        folder = rootFolder;
        listing = requestedListing;
        requestPending = false;
    };
    while (waitForWork(hasWork, take))
        fetch(folder, listing);
}

void CAPlaylistLeadImageWorkerThread::fetch(const QString &folder, int listing)
{
    // Announced under the folder's full name, the name its lead thumbnail, the scanner, the playlist
    // store and the pane's commands use, so a playlist whose name holds a dot still pairs up.
    for (const QFileInfo &playlist : playlistFolders(folder))
        emit newCategory_Signal(false, playlist.fileName(), playlist.absoluteFilePath(), false, listing);
    emit newCategory_Signal(false, QString(), QString(), false, listing);
    fetchImage(folder, listing);
}

void CAPlaylistLeadImageWorkerThread::fetchImage(const QString &folder, int listing)
{
    for (const QFileInfo &playlist : playlistFolders(folder)) {
        const QString category = playlist.fileName();
        const QFileInfoList files
            = QDir(playlist.absoluteFilePath()).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Time);
        if (files.isEmpty()) {
            emit newFile_Signal(category, kEmptyFlag, listing);
            continue;
        }
        emit newFile_Signal(category, Resizer::createThumbnail(files.first().absoluteFilePath()), listing);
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
        worker->requestListing(folder, ++listing);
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

void CAPlaylistLeadImage::newCategory_Slot(bool fromCatalog, QString category, QString path, bool select, int from)
{
    if (from == listing)
        emit newCategory_Signal(fromCatalog, category, path, select);
}

void CAPlaylistLeadImage::newFile_Slot(QString category, QString url, int from)
{
    if (from == listing)
        emit newFile_Signal(category, url);
}
