/*
 * Turns a folder path into a run of signals, one for each photo, that carry thumbnail paths.
 * CALocalImages numbers each request and queues it on the worker, which takes the queued folders
 * together, lists them and emits as it goes. The number travels with the signals, so both sides
 * can tell a superseded listing from the current one.
 */
#include "components/catalog/calocalimages.h"

#include "components/catalog/playlistfiles.h"
#include "components/catalog/resizer.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

void CALocalImagesWorkerThread::addFolder(const QString &folder, int listing)
{
    post([&] {
        folderQueue.append({folder, listing});
        newestListing = listing;
    });
}

void CALocalImagesWorkerThread::run()
{
    QList<QPair<QString, int>> taken;
    const auto hasWork = [this] { return !folderQueue.isEmpty(); };
    const auto take = [&] {
        // With listings 3, 4 and 5 queued, all three are taken together, and fetchImages then
        // returns at once for 3 and 4.
        taken = folderQueue;
        folderQueue.clear();
    };
    while (waitForWork(hasWork, take)) {
        for (const auto &folder : qAsConst(taken))
            fetchImages(folder.first, folder.second);
    }
}

void CALocalImagesWorkerThread::fetchImages(const QString &folder, int listing)
{
    if (listing != newestListing)
        return;
    // Without cleanPath, a path ending in a slash would give an empty category.
    const QString category = QFileInfo(QDir::cleanPath(folder)).fileName();
    // Before any photo is shown: no thumbnail of a photo that went may stand for one that takes its name.
    const PlaylistFiles playlists;
    // A folder elsewhere may share a playlist's name; its scan must leave that playlist's
    // thumbnails alone.
    if (QDir::cleanPath(playlists.playlistPath(category)) == QDir::cleanPath(folder))
        playlists.removeOrphanThumbnails(category);
    QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    std::stable_sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const QDateTime ta = a.lastModified();
        const QDateTime tb = b.lastModified();
        if (ta != tb)
            return ta > tb;
        // The listing comes unsorted, so equal times fall back to the name to keep the order
        // repeatable.
        return a.fileName().compare(b.fileName(), Qt::CaseSensitive) < 0;
    });

    if (files.isEmpty()) {
        emit newFile_Signal(category, kEmptyFlag, listing);
        return;
    }
    for (const QFileInfo &file : qAsConst(files)) {
        if (listing != newestListing)
            return;
        emit newFile_Signal(category, Resizer::createThumbnail(file.absoluteFilePath()), listing);
        if (!pause(10))
            return;
    }
}

CALocalImages *CALocalImages::getInstance()
{
    return Singleton<CALocalImages>::instance();
}

void CALocalImages::start()
{
    if (worker)
        return;
    worker = new CALocalImagesWorkerThread();
    scheduleStart();
}

void CALocalImages::fetchImages(const QString &folder)
{
    if (worker)
        worker->addFolder(folder, ++listing);
}

void CALocalImages::connectWorker()
{
    connect(worker, &CALocalImagesWorkerThread::newFile_Signal, this, &CALocalImages::newFile_Slot);
}

void CALocalImages::newFile_Slot(QString category, QString url, int from)
{
    // Signals already on their way when a newer request raises the number still arrive, and are
    // dropped here.
    if (from == listing)
        emit newFile_Signal(category, url);
}
