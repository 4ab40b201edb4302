#include "components/catalog/imagestore.h"

#include "components/catalog/imagerecord.h"
#include "core/clock.h"
#include "core/filelocations.h"
#include "core/runtime.h"
#include "core/settings.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <cmath>

namespace {

const QString kArray = QStringLiteral("imagestore");

QSettings::Format storeFormat()
{
    // On Windows the native format is the registry, and the path would name a key there instead of
    // a file.
    return Runtime::isWindowsOS() ? QSettings::IniFormat : QSettings::NativeFormat;
}

QString programStorePath()
{
    FileLocations locations;
    return FileLocations::panorellFolder + "/" + "active.xml";
}

} // namespace

ImageStore *ImageStore::getInstance()
{
    return Singleton<ImageStore>::instance();
}

ImageStore::ImageStore()
    : ImageStore(programStorePath(), Runtime::isMacOS)
{
    // A store made with the other constructor keeps the generator's fixed default seed, so its
    // draws repeat from run to run.
    random.seed(quint32(Clock::currentDateTime().time().msec()));
    for (int i = 0; i < 3; ++i)
        random.generate();
}

ImageStore::ImageStore(const QString &storePath, std::function<bool()> photoScreensaverAvailable)
    : storePath(storePath)
    , photoScreensaverAvailable(std::move(photoScreensaverAvailable))
{
    readStore();
}

ImageStore::~ImageStore() = default;

void ImageStore::readStore()
{
    // The array as QSettings keeps it: "imagestore/size", then "imagestore/<i>/path" and ".../active"
    // from 1. A damaged or oversized file has been set aside by the read; the flags start empty.
    const QSettings::SettingsMap stored = SettingsFile::read(storePath, storeFormat());
    const int size = qMin(stored.value(kArray + "/size").toInt(), stored.size());
    for (int i = 1; i <= size; ++i) {
        const QString element = QStringLiteral("%1/%2/").arg(kArray).arg(i);
        const QString path = stored.value(element + "path").toString();
        if (path.isEmpty())
            continue;
        activeFlags.insert(path, stored.value(element + "active", true).toBool());
    }
    updateFileList();
}

void ImageStore::writeStore()
{
    QSettings::SettingsMap stored;
    int i = 0;
    for (auto it = activeFlags.cbegin(); it != activeFlags.cend(); ++it) {
        const QString element = QStringLiteral("%1/%2/").arg(kArray).arg(++i);
        stored.insert(element + "path", it.key());
        stored.insert(element + "active", it.value());
    }
    stored.insert(kArray + "/size", i);
    // Not written (logged, and a full disk told): the flags stay in memory and go with the next change.
    SettingsFile::write(storePath, stored, storeFormat());
}

void ImageStore::updateFileList()
{
    fileList.clear();
    for (auto it = activeFlags.cbegin(); it != activeFlags.cend(); ++it) {
        if (!it.value())
            continue;
        // The names come from "active.xml"; one that is not a plain folder name would list, and
        // mirror, files from outside the playlist folder.
        if (!ImageRecord::isPlainFileName(it.key())) {
            qWarning() << "ImageStore: ignored playlist name" << it.key();
            continue;
        }
        const QDir folder(FileLocations::playlistFolder + "/" + it.key());
        const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        // A folder of 1500 photos gives its first 1002 by name; a missing folder gives none.
        fileList.append(files.mid(0, kMaxFilesPerPlaylist));
    }
    // An empty list is mirrored too, which empties the active photos folder.
    if (photoScreensaverAvailable && photoScreensaverAvailable())
        copyToActive();
}

void ImageStore::copyToActive()
{
    const QDir active(FileLocations::activeFolder);
    // The old files go first, so that photos of playlists no longer active disappear; nothing but
    // copies may be kept in this folder.
    const QFileInfoList old = active.entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &file : old) {
        if (!QFile::remove(file.absoluteFilePath()))
            qWarning() << "ImageStore: could not delete" << file.absoluteFilePath();
    }
    // QFile::copy never overwrites, so of two photos of one name the first listed stays.
    for (const QFileInfo &file : qAsConst(fileList)) {
        const QString copy = active.absoluteFilePath(file.fileName());
        if (!QFile::exists(copy) && !QFile::copy(file.absoluteFilePath(), copy))
            qWarning() << "ImageStore: could not copy" << file.absoluteFilePath() << "to" << copy;
    }
}

void ImageStore::setActive(const QString &playlist, bool active)
{
    activeFlags.insert(playlist, active);
    writeStore();
    updateFileList();
}

bool ImageStore::isActive(const QString &playlist) const
{
    return activeFlags.value(playlist, false);
}

void ImageStore::clearActives()
{
    for (auto it = activeFlags.begin(); it != activeFlags.end(); ++it)
        it.value() = false;
    writeStore();
}

int ImageStore::activePlaylistsCount() const
{
    int n = 0;
    for (bool flag : activeFlags)
        n += flag ? 1 : 0;
    return n;
}

int ImageStore::count() const
{
    return fileList.size();
}

// With n = 4, r = 2^30 scales to 0.5 * 4 and gives index 2, while r = 2^31-1 gives 4, which the
// clamp turns into 3. n must be at least 1; nextFile() returns before the call when the list is
// empty.
int ImageStore::indexFor(quint32 r, int n)
{
    // In single precision the largest r rounds up to 2^31 and would give n.
    const float scaled = float(r) * std::ldexp(1.0f, -31) * float(n);
    const int i = int(scaled);
    return qBound(0, i, n - 1);
}

QString ImageStore::nextFile()
{
    const int n = fileList.size();
    if (n == 0)
        return QString();
    // bounded() excludes its argument, so r stays within the 0 to 2^31-1 that indexFor() expects.
    currentIndex = indexFor(random.bounded(quint32(2147483648u)), n);
    return fileList.at(currentIndex).absoluteFilePath();
}
