#pragma once

#include <QString>

// The file work of the playlist pane: where playlists and their photos lie, and the steps that make,
// copy, move, rename and delete them. Each step checks what it did, logs what failed and returns it,
// so that the pane shows only what is on disk. Deleting never follows a link and never reaches
// outside the folder it cleans.
class PlaylistFiles
{
public:
    // What one step came to. `message` is the line the step logged: why it failed, or what went wrong
    // beside a success; empty when nothing did.
    struct Result
    {
        bool ok = true;
        QString message;
    };

    // The playlists of the program's playlist folder, their thumbnails in the program's thumbnail cache.
    PlaylistFiles();
    // The playlists of `playlistFolder`; with an empty `thumbnailCache` no thumbnail is touched.
    explicit PlaylistFiles(const QString &playlistFolder, const QString &thumbnailCache = QString());

    QString playlistPath(const QString &playlist) const;
    QString photoPath(const QString &playlist, const QString &fileName) const;
    // The thumbnail the photo `path` of a playlist has in the cache; empty without a cache.
    QString thumbnailPath(const QString &path) const;

    // Puts the photo `source` at `destination`. Only photos of the playlists are ever moved: with
    // `copy`, or for a file from elsewhere, it is copied. A thumbnail left at the destination's name
    // by an earlier photo goes first, and a moved photo's thumbnail goes with it, so the next
    // thumbnail of either name is made from the photo that has it now.
    Result placePhoto(const QString &source, const QString &destination, bool copy) const;
    // The playlist's thumbnails follow it to its new name; thumbnails an earlier playlist of that name
    // left behind go.
    Result renamePlaylist(const QString &oldName, const QString &newName) const;
    // Removes the playlist's folder (a link to a folder elsewhere as a link) and its thumbnails; fails
    // when part of the folder is still there.
    Result removePlaylist(const QString &playlist) const;
    // Deletes the thumbnails of the playlist that no photo of it owns: those of photos that went
    // while nobody looked, and those of an earlier naming.
    void removeOrphanThumbnails(const QString &playlist) const;
    // Deletes the photo `path` of a playlist (see removeFileOf), and then its thumbnail.
    Result removePhoto(const QString &path) const;

    // Creates the folder `path` when it is not there.
    static Result makeFolder(const QString &path);
    // Deletes the file `path` of a sub-folder of `root`; a link is deleted as the link it is. A file
    // that is not there counts as deleted; a path outside is refused and counts as a failure.
    static Result removeFileOf(const QString &path, const QString &root);
    // Copies the ".jpg" and ".JPG" photos of `folder` into `target`, a playlist; fails when any could
    // not be copied, with a line for each.
    Result importFolder(const QString &folder, const QString &target) const;

private:
    // True when `path` is a clean absolute path of a file right inside a sub-folder of `root`: a photo
    // of a playlist, or a thumbnail in a playlist's folder of the thumbnail cache. A path that climbs
    // out with "..", or a name from a drop that points elsewhere, is none.
    static bool isFileOfSubfolder(const QString &path, const QString &root);
    static Result copyFile(const QString &source, const QString &destination);
    // The moved photo takes the current time: the scanner lists the newest first, so it leads its new
    // playlist.
    static Result moveFile(const QString &source, const QString &destination);
    // Deletes the thumbnail of the photo `path`, which is not or no longer its own.
    void removeThumbnailOf(const QString &path) const;

    QString folder;
    QString cache;
};
