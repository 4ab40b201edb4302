#include "components/catalog/cafilegetter.h"

#include "components/catalog/imagerecord.h"
#include "core/filelocations.h"
#include "io/networkmanager.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

void CAFileGetterWorkerThread::addFetchFile(
    const QString &tag, const QString &url, const QString &filename, bool setWallpaper)
{
    const FetchRecord record {tag, url, filename, setWallpaper};
    post([&] {
        if (url.contains("-256x144"))
            thumbnailQueue.append(record);
        else
            photoQueue.append(record);
    });
}

void CAFileGetterWorkerThread::run()
{
    if (!networkManager) {
        networkManager = new NetworkManager(nullptr, 50);
        removePartialDownloads();
    }
    do
        fetch();
    while (pause(kPassInterval));
    // Only reached when a test stops the worker: the manager belongs to this thread.
    delete networkManager;
    networkManager = nullptr;
}

void CAFileGetterWorkerThread::removePartialDownloads()
{
    // Only this worker downloads into the playlists, and it has not begun yet: every unfinished download
    // there is one that an earlier run left. A playlist that is a link leads outside the playlist
    // folder, where nothing is deleted.
    FileLocations locations;
    const QFileInfoList playlists
        = QDir(FileLocations::playlistFolder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &playlist : playlists) {
        if (!playlist.isSymLink())
            NetworkManager::removePartialDownloads(playlist.absoluteFilePath());
    }
}

bool CAFileGetterWorkerThread::takeFirst(QList<FetchRecord> &queue, FetchRecord *record)
{
    QMutexLocker locker(&lock);
    if (queue.isEmpty())
        return false;
    *record = queue.takeFirst();
    return true;
}

void CAFileGetterWorkerThread::fetch()
{
    FetchRecord record;
    if (takeFirst(thumbnailQueue, &record))
        fetchFile(record.url, record.filename, record.setWallpaper);
    if (takeFirst(photoQueue, &record) && !fetchFile(record.url, record.filename, record.setWallpaper).isEmpty()) {
        ImageRecord image;
        image.setInfo(record.filename);
        emit newFile_Signal(image.getCategory(), image.getOriginalFilepath());
    }
    emit closeProgress_Signal();
}

QString CAFileGetterWorkerThread::fetchFile(const QString &url, const QString &filename, bool setWallpaper)
{
    QString result = filename;
    if (!QFileInfo::exists(filename)) {
        QDir().mkpath(QFileInfo(filename).absolutePath());
        // The client writes the file whole or not at all, and only a whole image: a failed, empty or
        // non-image download leaves nothing that a later pass would take for a fetched photo.
        if (networkManager->synchronousGetFile(url, filename)) {
            qDebug() << "url:" << url;
            qDebug() << "filename:" << filename;
        } else {
            qDebug() << "problem getting url:" << url;
            result.clear();
        }
    }
    if (!result.isEmpty() && setWallpaper)
        emit setWallpaper_Signal(filename);
    return result;
}

CAFileGetter *CAFileGetter::getInstance()
{
    return Singleton<CAFileGetter>::instance();
}

CAFileGetter::CAFileGetter()
    : worker(new CAFileGetterWorkerThread())
{
    connectNow();
}

void CAFileGetter::start()
{
    scheduleStart();
}

void CAFileGetter::fetchFile(const QString &tag, const QString &url, const QString &filename, bool setWallpaper)
{
    worker->addFetchFile(tag, url, filename, setWallpaper);
}

void CAFileGetter::connectWorker()
{
    connect(worker, &CAFileGetterWorkerThread::newFile_Signal, this, &CAFileGetter::newFile_Slot);
    connect(worker, &CAFileGetterWorkerThread::closeProgress_Signal, this, &CAFileGetter::closeProgress_Slot);
    connect(worker, &CAFileGetterWorkerThread::setWallpaper_Signal, this, &CAFileGetter::setWallpaper_Slot);
}

void CAFileGetter::newFile_Slot(QString category, QString url)
{
    emit newFile_Signal(category, url);
}

void CAFileGetter::closeProgress_Slot()
{
    emit closeProgress_Signal();
}

void CAFileGetter::setWallpaper_Slot(QString filename)
{
    emit setWallpaper_Signal(filename);
}
