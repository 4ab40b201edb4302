#include "core/filelocations.h"

#include "core/safefile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString FileLocations::docsFolder;
QString FileLocations::panorellFolder;
QString FileLocations::playlistFolder;
QString FileLocations::favoritesFolder;
QString FileLocations::activeFolder;

FileLocations::FileLocations()
{
    // If the system gave no documents location, docsFolder is still empty and the next
    // construction derives the paths again.
    if (!docsFolder.isEmpty())
        return;
    docsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    panorellFolder = docsFolder + "/Panorell";
    playlistFolder = docsFolder + "/Panorell Playlist";
    favoritesFolder = playlistFolder + "/Favorites";
    activeFolder = panorellFolder + "/PanorellPhotos";
}

FileLocations::~FileLocations() = default;

void FileLocations::createStructure()
{
    // The data folder holds the log and the account's files: only the user may enter it. One the user
    // made a link to a folder elsewhere stays as it is.
    if (QFileInfo(panorellFolder).isSymLink())
        ensureExists(panorellFolder);
    else
        SafeFile::ensurePrivateFolder(panorellFolder);
    ensureExists(activeFolder);
    ensureExists(playlistFolder);
    ensureExists(favoritesFolder);
}

void FileLocations::ensureExists(const QString &path)
{
    if (!QFileInfo(path).isDir())
        QDir().mkpath(path);
}

QString FileLocations::bringToFront()
{
    return panorellFolder + "/" + "bringtofront.xml";
}

bool FileLocations::rmdir(const QString &path)
{
    // QDir takes an empty path as the current directory, whose contents would then be deleted.
    if (path.isEmpty())
        return false;
    // A link is removed as a link: the folder it points to is not ours to empty.
    if (QFileInfo(path).isSymLink())
        return QFile::remove(path);
    QDir dir(path);
    if (!dir.exists())
        return false;
    // Hidden and System bring in dot files and broken links; an entry missed here would make the
    // final rmdir fail, since it removes only empty folders.
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::DirsFirst | QDir::Name);
    for (const QFileInfo &entry : entries) {
        // isDir() is also true for a link to a folder; the recursive call then removes just the
        // link.
        const bool removed = entry.isDir() ? rmdir(entry.absoluteFilePath()) : QFile::remove(entry.absoluteFilePath());
        if (!removed)
            return false;
    }
    return dir.rmdir(dir.absolutePath());
}

QString FileLocations::cookieFolder()
{
    const QString location = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!location.isEmpty())
        return location;
    return QDir::homePath() + "/." + "Panorell";
}
