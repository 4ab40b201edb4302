/*
 * Asks the service for a page of assets at intervals, saves the photos that are missing on disk
 * and passes each new path on. The worker does the blocking requests on its own thread, and the
 * facade only starts it and relays its signal. The files themselves record what has been fetched,
 * so no other list is kept between polls or runs.
 */
#include "components/catalog/cadownloader.h"

#include "components/catalog/imagerecord.h"
#include "core/filelocations.h"
#include "core/settings.h"
#include "core/settingskeys.h"
#include "io/networkmanager.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

const QString CADownloaderWorkerThread::kFolderPrefix = QStringLiteral("Panorell-");

// stop() has to come first, so that the thread no longer uses the manager when it is deleted.
CADownloaderWorkerThread::~CADownloaderWorkerThread()
{
    stop();
    // Only set here when the calls were made without the thread (run() deletes its own).
    delete networkManager;
}

// Read again for each pause, so a changed setting applies once the current wait is over.
int CADownloaderWorkerThread::pollInterval()
{
    return Settings::get(Keys::kFasterUpdates) ? kFasterPollInterval : kPollInterval;
}

// The manager is made on first use and not in the constructor, so that it belongs to the thread
// that makes the requests.
void CADownloaderWorkerThread::ensureNetworkManager()
{
    if (!networkManager)
        networkManager = new NetworkManager(nullptr, 50);
}

void CADownloaderWorkerThread::run()
{
    // The first poll happens at once; the wait comes after it.
    do {
        ensureNetworkManager();
        nextPage(kPage, kPerPage);
    } while (pause(pollInterval()));
    // Only reached when the worker is stopped (in a test): the manager belongs to this thread.
    delete networkManager;
    // Keeps the destructor from deleting the manager a second time and lets another run create a
    // new one.
    networkManager = nullptr;
}

void CADownloaderWorkerThread::fetch()
{
    ensureNetworkManager();
    nextPage(kPage, kPerPage);
}

void CADownloaderWorkerThread::nextPage(int page, int perPage)
{
    ensureNetworkManager();
    bool ok = false;
    const QByteArray body = networkManager->synchronousGet(networkManager->getServiceUrl(),
        QStringLiteral("/api/v3/assets"),
        {{QStringLiteral("page"), QString::number(page)}, {QStringLiteral("per_page"), QString::number(perPage)}}, &ok);
    // A failed request ends this poll only; run() tries again after the usual interval.
    if (!ok)
        return;

    // A reply without "assets" gives an empty list, and the loop does nothing.
    const QVariantList assets = NetworkManager::parseReply(body).value(QStringLiteral("assets")).toList();
    for (const QVariant &asset : assets) {
        const QVariantMap assetMap = asset.toMap();
        qDebug() << "assetMap:" << assetMap;
        const QString uuid = assetMap.value(QStringLiteral("uuid")).toString();
        const QString url = assetMap.value(QStringLiteral("url")).toString();
        const QString tag = assetMap.value(QStringLiteral("tag")).toString();
        if (!uuid.isEmpty() && !url.isEmpty() && !tag.isEmpty()) {
            qDebug() << "uuid:" << uuid;
            qDebug() << "url:" << url;
            qDebug() << "tag:" << tag;
            const QString path = fetchFile(uuid, url, tag);
            if (!path.isEmpty())
                emit newFile_Signal(tag, path);
        }
        // A false result means the worker is being stopped, so the rest of the page is dropped.
        // The pause also follows assets already on disk: a full page of 120 takes at least 120 ×
        // 100 ms = 12 seconds.
        if (!pause(kAssetPause))
            return;
    }
}

QString CADownloaderWorkerThread::fetchFile(QString uuid, QString url, QString tag)
{
    // Both names come from the service and become parts of a path.
    if (!ImageRecord::isPlainFileName(uuid) || !ImageRecord::isPlainFileName(tag)) {
        qWarning() << "CADownloaderWorkerThread::fetchFile(), refused a photo named" << uuid << "with tag" << tag;
        return QString();
    }
    // For the tag "sunset" and the uuid "a1" the file is a1.jpg in the folder named kFolderPrefix
    // + "sunset".
    const QString folder = FileLocations::activeFolder + "/" + kFolderPrefix + tag;
    const QString file = folder + "/" + uuid + ".jpg";
    // A photo already saved returns an empty path, so nextPage does not announce it again.
    if (QFileInfo::exists(file))
        return QString();
    ensureNetworkManager();
    QDir().mkpath(folder);
    // An empty reply counts as a success but writes nothing; only a file that is there is announced.
    return networkManager->synchronousGetFile(url, file) && QFileInfo::exists(file) ? file : QString();
}

CADownloader *CADownloader::getInstance()
{
    return Singleton<CADownloader>::instance();
}

void CADownloader::start()
{
    if (!worker)
        worker = new CADownloaderWorkerThread();
    scheduleStart();
}

// The signal is emitted on the worker's thread, so Qt queues the call and the slot runs on the
// facade's own thread.
void CADownloader::connectWorker()
{
    connect(worker, &CADownloaderWorkerThread::newFile_Signal, this, &CADownloader::newFile_Slot);
}

void CADownloader::newFile_Slot(QString category, QString url)
{
    emit newFile_Signal(category, url);
}
