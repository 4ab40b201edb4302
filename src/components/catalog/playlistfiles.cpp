/*
 * Does the disk work behind playlists: photos lie in one sub-folder per playlist, and their
 * thumbnails in a parallel tree of sub-folders under the cache. Each step returns a Result built
 * by one of the logging helpers, so the text in the log and the text handed to the caller are the
 * same. Photo steps run in a fixed order, the photo first and then the thumbnail of the name it
 * left, so that a failed step leaves a photo with its thumbnail. Deletions of single files all
 * pass through removeFileOf, which checks the path against the playlist folder or the cache. With
 * an empty cache path the thumbnail half of every step is skipped.
 */
#include "components/catalog/playlistfiles.h"

#include "components/catalog/imagerecord.h"
#include "core/clock.h"
#include "core/filelocations.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

using Result = PlaylistFiles::Result;

// Logs the line `parts` make, as the log writes them (strings quoted, the parts apart by a blank), and
// returns it with `ok`.
template<class... Parts>
Result logged(QtMsgType type, bool ok, const Parts &...parts)
{
    // The QDebug lives only for the next statement, so its text is complete in the string before
    // the trailing blank is looked for.
    QString line;
    (QDebug(&line) << ... << parts);
    // The blank QDebug leaves after the last part, which the log drops.
    if (line.endsWith(QLatin1Char(' ')))
        line.chop(1);
    if (type == QtWarningMsg)
        qWarning().noquote() << line;
    else
        qDebug().noquote() << line;
    return {ok, line};
}

// For a step that was tried and did not succeed: a warning, where a refusal is only a debug line.
// Both return ok as false.
template<class... Parts>
Result failed(const Parts &...parts)
{
    return logged(QtWarningMsg, false, parts...);
}

// A step that was not even tried, for what it was asked to touch.
template<class... Parts>
Result refused(const Parts &...parts)
{
    return logged(QtDebugMsg, false, parts...);
}

} // namespace

// An empty base folder must give an empty cache, which switches thumbnails off; joined with "/" it
// would name a folder at the root of the file system.
PlaylistFiles::PlaylistFiles()
    : PlaylistFiles(FileLocations::playlistFolder,
        FileLocations::panorellFolder.isEmpty() ? QString()
                                                : FileLocations::panorellFolder + "/" + ImageRecord::kPlaylistCache)
{
}

PlaylistFiles::PlaylistFiles(const QString &playlistFolder, const QString &thumbnailCache)
    : folder(playlistFolder)
    , cache(thumbnailCache)
{
}

QString PlaylistFiles::playlistPath(const QString &playlist) const
{
    return folder + "/" + playlist;
}

QString PlaylistFiles::photoPath(const QString &playlist, const QString &fileName) const
{
    return playlistPath(playlist) + "/" + fileName;
}

QString PlaylistFiles::thumbnailPath(const QString &path) const
{
    if (cache.isEmpty())
        return QString();
    ImageRecord record;
    record.setInfo(path);
    const QString thumbnail = record.getThumbnailFilepath();
    if (thumbnail.isEmpty())
        return QString();
    // Only the file name is taken from the record's thumbnail path; the folder is always the one
    // in this object's cache, named by the record's category.
    return cache + "/" + record.getCategory() + "/" + QFileInfo(thumbnail).fileName();
}

void PlaylistFiles::removeThumbnailOf(const QString &path) const
{
    const QString thumbnail = thumbnailPath(path);
    if (!thumbnail.isEmpty())
        removeFileOf(thumbnail, cache);
}

void PlaylistFiles::removeOrphanThumbnails(const QString &playlist) const
{
    // The name becomes part of a path whose files are deleted, so it has to be a plain name.
    if (cache.isEmpty() || !ImageRecord::isPlainFileName(playlist))
        return;
    const QString thumbnails = cache + "/" + playlist;
    // Listing through a link would offer files of a folder elsewhere for deletion.
    if (QFileInfo(thumbnails).isSymLink())
        return;
    const QFileInfoList files = QDir(thumbnails).entryInfoList({QStringLiteral("*-256x144.jpg")}, QDir::Files);
    for (const QFileInfo &file : files) {
        ImageRecord record;
        record.setInfo(file.absoluteFilePath());
        // Only a file the naming rules take for a thumbnail leads to a photo.
        if (record.getThumbnailFilepath() != file.absoluteFilePath())
            continue;
        const QString owner = photoPath(playlist, QFileInfo(record.getOriginalFilepath()).fileName());
        // The name its photo has now: a thumbnail of an earlier naming leads to a photo that is gone.
        if (thumbnailPath(owner) != file.absoluteFilePath() || !QFileInfo::exists(owner))
            removeFileOf(file.absoluteFilePath(), cache);
    }
}

bool PlaylistFiles::isFileOfSubfolder(const QString &path, const QString &root)
{
    // With root "/p", "/p/a/x.jpg" passes, because two steps up lead to "/p"; "/p/x.jpg" leads to
    // "/" and "/p/a/b/x.jpg" to "/p/a", so both fail. A path with ".." differs from its cleaned
    // form and fails as well. The comparison is of text only, and links are not resolved.
    return QDir::isAbsolutePath(path) && QDir::cleanPath(path) == path
        && QFileInfo(QFileInfo(path).path()).path() == QDir::cleanPath(root);
}

Result PlaylistFiles::makeFolder(const QString &path)
{
    if (QFileInfo(path).isDir() || QDir().mkpath(path))
        return {};
    return failed("CABrowser: could not create the folder", path);
}

Result PlaylistFiles::copyFile(const QString &source, const QString &destination)
{
    // QFile::copy does not overwrite, so an existing destination counts as a failure and stays as
    // it is.
    if (QFile::copy(source, destination))
        return {};
    return failed("CABrowser: could not copy", source, "to", destination);
}

Result PlaylistFiles::moveFile(const QString &source, const QString &destination)
{
    if (!QFile::rename(source, destination))
        return failed("CABrowser: could not move", source, "to", destination);
    QFile moved(destination);
    const QDateTime now = Clock::currentDateTime();
    // The photo has already moved here, so a time that cannot be set gives a message but keeps ok
    // true; otherwise placePhoto would leave the thumbnail at the old name.
    if (!moved.open(QIODevice::ReadOnly) || !moved.setFileTime(now, QFileDevice::FileModificationTime)
        || !moved.setFileTime(now, QFileDevice::FileAccessTime))
        return logged(QtWarningMsg, true, "CABrowser: could not set the time of", destination);
    return {};
}

Result PlaylistFiles::placePhoto(const QString &source, const QString &destination, bool copy) const
{
    // No photo has the destination's name yet, so a thumbnail of that name shows another one.
    removeThumbnailOf(destination);
    if (copy || !isFileOfSubfolder(source, folder))
        return copyFile(source, destination);
    const Result moved = moveFile(source, destination);
    if (moved.ok)
        removeThumbnailOf(source);
    return moved;
}

Result PlaylistFiles::renamePlaylist(const QString &oldName, const QString &newName) const
{
    if (!QDir().rename(playlistPath(oldName), playlistPath(newName)))
        return failed("CABrowser: could not rename", playlistPath(oldName), "to", playlistPath(newName));
    if (cache.isEmpty())
        return {};
    const QString oldThumbnails = cache + "/" + oldName;
    const QString newThumbnails = cache + "/" + newName;
    // exists() follows links and is false for one whose target is gone, so isSymLink() is asked
    // too.
    if (QFileInfo::exists(newThumbnails) || QFileInfo(newThumbnails).isSymLink()) {
        if (!FileLocations::rmdir(newThumbnails))
            return logged(QtWarningMsg, true, "CABrowser: could not remove the thumbnails of", newThumbnails);
    }
    // Thumbnails that cannot be moved are deleted instead, and only when that fails too is there a
    // warning. The playlist itself has its new name by now, so ok stays true.
    if (QFileInfo::exists(oldThumbnails) && !QDir().rename(oldThumbnails, newThumbnails)
        && !FileLocations::rmdir(oldThumbnails))
        return logged(QtWarningMsg, true, "CABrowser: could not move the thumbnails of", oldThumbnails);
    return {};
}

Result PlaylistFiles::removePlaylist(const QString &playlist) const
{
    // A playlist that is a link to a folder elsewhere loses the link only; the folder is the user's.
    const QString path = playlistPath(playlist);
    const QFileInfo left(path);
    // QFileInfo caches its answers, so `left` must not be queried before rmdir has run: here it
    // tells what is still there. A playlist that was already gone thus counts as removed.
    if (!FileLocations::rmdir(path) && (left.exists() || left.isSymLink()))
        return failed("CABrowser: could not remove all of", path);
    const QString thumbnails = cache.isEmpty() ? QString() : cache + "/" + playlist;
    const QFileInfo cached(thumbnails);
    if (!thumbnails.isEmpty() && (cached.exists() || cached.isSymLink()) && !FileLocations::rmdir(thumbnails))
        return logged(QtWarningMsg, true, "CABrowser: could not remove the thumbnails of", thumbnails);
    return {};
}

Result PlaylistFiles::removePhoto(const QString &path) const
{
    const Result removed = removeFileOf(path, folder);
    // A photo that was already gone also gives ok, so its leftover thumbnail is deleted; a refused
    // or failed deletion keeps the thumbnail.
    if (removed.ok)
        removeThumbnailOf(path);
    return removed;
}

Result PlaylistFiles::removeFileOf(const QString &path, const QString &root)
{
    if (!isFileOfSubfolder(path, root))
        return refused("CABrowser: refused to delete, not a file of", root, ":", path);
    const QFileInfo file(path);
    if (!file.exists() && !file.isSymLink())
        return {};
    if (QFile::remove(path))
        return {};
    return failed("CABrowser: could not delete", path);
}

// The parameter hides the member `folder` here; placePhoto still works with the member. One failed
// photo does not stop the rest.
Result PlaylistFiles::importFolder(const QString &folder, const QString &target) const
{
    Result imported;
    QStringList lines;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &file : files) {
        const bool jpg = file.suffix() == QLatin1String("jpg") || file.suffix() == QLatin1String("JPG");
        if (!jpg)
            continue;
        const Result copied = placePhoto(file.absoluteFilePath(), target + "/" + file.fileName(), true);
        if (!copied.ok) {
            imported.ok = false;
            lines << copied.message;
        }
    }
    imported.message = lines.join(QLatin1Char('\n'));
    return imported;
}
