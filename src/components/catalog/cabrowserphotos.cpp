/*
 * Carries out what the user does to photos: adding, moving, deleting, setting as wallpaper and
 * importing a folder. A photo travels as an info string, which ImageRecord parses into its
 * playlist, file name and source. Additions go through addImageToUserFiles, which queues a
 * download for a catalog photo and hands a local one to localAddImageToUserFiles. The menu, drop
 * and delete commands work through all their photos first, gather success in one flag, then reload
 * the grid and report a failure once. Reloading comes after the loops because it clears the grid
 * and deletes its items.
 */
#include "components/catalog/cabrowser.h"
#include "ui_cabrowser.h"

#include "app/wallpapermanager.h"
#include "components/catalog/addtoplaylistdialog.h"
#include "components/catalog/cafilegetter.h"
#include "components/catalog/caplaylistitemwidget.h"
#include "components/catalog/favorites.h"
#include "components/catalog/imagerecord.h"
#include "components/catalog/imagestore.h"
#include "components/catalog/playlistfiles.h"
#include "components/catalog/resizer.h"
#include "core/analytics.h"
#include "core/comessagebox.h"
#include "core/corestate.h"
#include "core/filelocations.h"
#include "core/settings.h"
#include "core/settingskeys.h"

#include <QAction>
#include <QCursor>
#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QMenu>

// The commands of the playlist pane on photos: the photo menu of the grid and the actions of its
// tiles, and adding, moving and deleting photos. The file work itself is PlaylistFiles'.

void CABrowser::rightClickImage_Slot(QPoint pt)
{
    // The list holds pointers to items the grid owns, so they are usable only until the grid is
    // cleared. The right-clicked tile itself is not looked up: the commands act on the whole
    // selection, and without one no menu opens.
    const QList<QListWidgetItem *> selected = ui->playListImageListWidget->selectedItems();
    const QString current = Settings::get(Keys::kSelectedPlaylist);
    if (selected.isEmpty())
        return;
    qDebug() << "pt:" << pt;
    qDebug() << "globalPos:" << QCursor::pos();

    QMenu menu;
    QMenu *moveMenu = menu.addMenu(QStringLiteral("Move to"));
    // Ties each menu action to its playlist name, so the choice is resolved without reading menu
    // text back. The current playlist gets no entry, as a photo cannot be moved to where it
    // already is.
    QHash<QAction *, QString> targets;
    for (const QString &name : qAsConst(playlistNames)) {
        if (name != current)
            targets.insert(moveMenu->addAction(name), name);
    }
    menu.addSeparator();
    QAction *deleteAction = menu.addAction(QStringLiteral("Delete"));
    // The menu opens at the global cursor position, since pt is relative to the tile that was
    // clicked. The call blocks until a choice is made and returns null when the menu is dismissed.
    QAction *chosen = menu.exec(QCursor::pos());
    if (!chosen)
        return;
    if (chosen == deleteAction) {
        bool deleted = true;
        // The call stands left of && so that a failure does not stop the loop. With three photos
        // of which the second fails, the third is still deleted and the flag goes true, false,
        // false.
        for (QListWidgetItem *item : selected)
            deleted = deletePhoto(item->data(InfoRole).toString()) && deleted;
        // Must follow the loop: the reload clears the grid, which deletes the items that selected
        // points to.
        postPlaylist();
        if (!deleted)
            showPhotosNotDeleted(current);
    } else if (targets.contains(chosen)) {
        const QString target = targets.value(chosen);
        bool added = true;
        bool first = true;
        for (QListWidgetItem *item : selected) {
            // Only the first photo asks for the confirmation message, so a batch does not raise
            // one box per photo.
            added = addImageToUserFiles(target, item->data(InfoRole).toString(), false, false, first) && added;
            first = false;
        }
        postPlaylist();
        if (!added)
            showPhotosNotAdded(target);
    }
}

// Runs the command a photo tile asks for by name; an action that matches none of the four is
// ignored. The url argument holds the photo's info string, in the form deletePhoto and
// addImageToUserFiles take.
void CABrowser::photoClicked_Slot(QString channel, QString uuid, QString url, QString action)
{
    qDebug() << "CABrowser::photoClicked_Slot(), uuid: " << uuid << " url: " << url;
    if (action == QLatin1String("show")) {
        showPhotoBrowser(url);
    } else if (action == QLatin1String("wallpaper")) {
        ImageRecord record;
        record.setInfo(url);
        WallpaperManager::getInstance()->SetWallpaperFromFile(record.getOriginalFilepath());
        Analytics::wallpaper(channel, uuid, false);
    } else if (action == QLatin1String("addplaylist")) {
        AddToPlaylistDialog dialog(CoreState::mainWindow);
        for (const QString &name : qAsConst(playlistNames))
            dialog.addCategory(name);
        if (dialog.exec() == QDialog::Accepted) {
            // Copy is false, so a photo taken from another playlist is moved there rather than
            // duplicated. The reload afterwards lets the grid drop a photo that has left it.
            const bool added = addImageToUserFiles(dialog.getCategory(), url, false, false, false);
            postPlaylist();
            if (!added)
                showPhotosNotAdded(dialog.getCategory());
        }
    } else if (action == QLatin1String("delete")) {
        const bool deleted = deletePhoto(url);
        postPlaylist();
        if (!deleted)
            showPhotosNotDeleted(channel);
    }
}

void CABrowser::showPhotosNotAdded(const QString &playlist)
{
    COMessageBox::show(QStringLiteral("Playlist"),
        QStringLiteral("Photo(s) could not be moved/added to your ") + playlist + QStringLiteral(" Playlist"));
}

void CABrowser::showPhotosNotDeleted(const QString &playlist)
{
    COMessageBox::show(QStringLiteral("Playlist"),
        QStringLiteral("Photo(s) could not be deleted from your ") + playlist + QStringLiteral(" Playlist"));
}

// Adding, moving and deleting photos.

bool CABrowser::addImageToUserFiles(QString category, QString info, bool copy, bool setWallpaper, bool showMessage)
{
    // Returns false only when the playlist folder cannot be made or a local photo cannot be put in
    // place. Skipped input, such as a file that is not a JPG, counts as true and raises no failure
    // message. For a catalog photo, true means the download was requested, not that the file has
    // arrived.
    ImageRecord record;
    record.setInfo(info);
    if (!record.isJpg())
        return true;
    qDebug() << "CABrowser::addImageToUserFiles(), category: " << category << " uuid: " << record.getUuid();
    const QString name = record.getBasename();
    // Both names become parts of a path below, so the check has to come before photoPath: a name
    // holding a separator could lead out of the playlist's folder.
    if (!ImageRecord::isPlainFileName(category) || !ImageRecord::isPlainFileName(name)) {
        qDebug() << "CABrowser::addImageToUserFiles(), refused, not a plain file name:" << category << name;
        return true;
    }
    const QString destination = PlaylistFiles().photoPath(category, name);
    // A photo of the same name is kept as it is: nothing is fetched, moved or announced. The
    // wallpaper is still set, from the file already there.
    if (QFileInfo::exists(destination)) {
        if (setWallpaper)
            WallpaperManager::getInstance()->SetWallpaperFromFile(destination);
        return true;
    }
    const QDir folder = QFileInfo(destination).absoluteDir();
    if (!folder.exists()) {
        if (!PlaylistFiles::makeFolder(folder.absolutePath()).ok) {
            QGuiApplication::restoreOverrideCursor();
            return false;
        }
        ImageStore::getInstance()->setActive(category, true);
        // The tile is made before the photo is placed, so setPlaylistPhoto and newFile_Slot find
        // one to put the picture on.
        newCategory_Slot(false, folder.dirName(), folder.absolutePath(), false);
    }
    bool added = true;
    if (record.fromCatalog()) {
        CAFileGetter::getInstance()->fetchFile(
            QStringLiteral("notused"), record.getOriginalUrl(), destination, setWallpaper);
        if (category == QLatin1String("Favorites"))
            Favorites::addFavorite(record.uuid);
        // The photo is announced once it is here: a download that fails is never reported as done.
        if (showMessage)
            announceOnArrival.insert(destination, category);
    } else {
        added = localAddImageToUserFiles(category, record, copy, setWallpaper, showMessage, destination);
    }
    QGuiApplication::restoreOverrideCursor();
    return added;
}

// Adds the urls one by one and goes on after a failure; the result is true only if each addition
// returned true. An empty list gives true.
bool CABrowser::addImagesToUserFiles(QString category, QList<QUrl> urls, bool copy, bool setWallpaper)
{
    bool added = true;
    bool first = true;
    for (const QUrl &url : qAsConst(urls)) {
        // A file from the file manager is copied, never moved, whatever `copy` says.
        added = addImageToUserFiles(category, infoOfUrl(url), copy || url.isLocalFile(), setWallpaper, first) && added;
        first = false;
    }
    return added;
}

QString CABrowser::infoOfUrl(const QUrl &url)
{
    if (url.isLocalFile())
        return url.toLocalFile();
    // A photo of the grid: its info string is the URL's path (see CAListWidget::mimeData).
    if (url.scheme().isEmpty())
        return url.path(QUrl::FullyDecoded);
    return url.toString();
}

bool CABrowser::localAddImageToUserFiles(
    QString category, ImageRecord &record, bool copy, bool setWallpaper, bool showMessage, QString destination)
{
    // The caller has already checked that destination is free and that its folder exists. A source
    // without an absolute path is not a file on this disk, so it is skipped and not counted as a
    // failure.
    const QString source = record.getOriginalFilepath();
    if (!QDir::isAbsolutePath(source)) {
        qDebug() << "CABrowser::localAddImageToUserFiles(), refused, not a local photo:" << source;
        return true;
    }
    // Only photos of the playlists are ever moved; a file from elsewhere stays where it is.
    if (!PlaylistFiles().placePhoto(source, destination, copy).ok)
        return false;
    if (showMessage)
        COMessageBox::showX(QStringLiteral("Playlist"),
            QStringLiteral("Photo(s) have been moved/added to your ") + category + QStringLiteral(" Playlist"), false,
            QLatin1String(Keys::kMoveFeedback.name));
    // The thumbnail is made from the destination, because after a move the source is gone.
    // newFile_Slot adds it to the grid if this playlist is the one shown.
    const QString thumbnail = Resizer::createThumbnail(destination);
    newFile_Slot(category, thumbnail);
    setPlaylistPhoto(category, thumbnail);
    if (setWallpaper)
        WallpaperManager::getInstance()->SetWallpaperFromFile(destination);
    return true;
}

void CABrowser::setPlaylistPhoto(QString playlist, QString thumbnail)
{
    // Does nothing when the playlist has no tile: playlistItem then returns null, which
    // playlistTile passes on.
    if (CAPlaylistItemWidget *tile = playlistTile(playlistItem(playlist)))
        tile->setImage(thumbnail, true);
}

void CABrowser::addImagesToUser_Slot(QString category, QList<QUrl> urls)
{
    // The photos are moved first; then each playlist they came from is reloaded so that it no
    // longer shows them. Urls whose category has no tile are passed over. With sources in several
    // playlists, the last one stays selected.
    const bool added = addImagesToUserFiles(category, urls, false, false);
    for (const QUrl &url : qAsConst(urls)) {
        ImageRecord record;
        record.setInfo(infoOfUrl(url));
        QListWidgetItem *item = playlistItem(record.getCategory());
        if (!item)
            continue;
        if (CAPlaylistItemWidget *tile = playlistTile(item))
            tile->clearImage();
        selectPlaylist_Slot(record.getCategory());
        ui->playlistListWidget->setCurrentItem(item);
    }
    if (!added)
        showPhotosNotAdded(category);
}

void CABrowser::addFolderToUser_Slot(QString path)
{
    const QFileInfo folder(path);
    if (!folder.isDir())
        return;
    const QString name = folder.fileName();
    if (refuseName(name, "CABrowser::addFolderToUser_Slot(),"))
        return;
    // An existing playlist is refused rather than merged into, so the import starts with a folder
    // made just before it.
    const QString target = PlaylistFiles().playlistPath(name);
    if (QFileInfo::exists(target)) {
        showNameTaken();
        return;
    }
    if (!PlaylistFiles::makeFolder(target).ok) {
        COMessageBox::show(QStringLiteral("Copy to Playlist."),
            QStringLiteral("The ") + name + QStringLiteral(" Playlist could not be created."));
        return;
    }
    // The tile appears before the import starts. The full refresh after it runs even when some
    // photos failed, so those that were copied are listed.
    newCategory_Slot(false, name, target, false);
    const bool imported = PlaylistFiles().importFolder(folder.absoluteFilePath(), target).ok;
    refreshPlaylists();
    if (!imported)
        COMessageBox::show(QStringLiteral("Copy to Playlist."),
            QStringLiteral("Some photos could not be copied to the ") + name + QStringLiteral(" Playlist."));
}

bool CABrowser::deletePhoto(QString info)
{
    ImageRecord record;
    record.setInfo(info);
    // The file goes first: if it cannot be removed, the favourites are left untouched and the
    // caller learns of the failure.
    if (!PlaylistFiles().removePhoto(record.getOriginalFilepath()).ok)
        return false;
    // Only the favourite itself leaves the album: a copy in another playlist is just a photo.
    if (record.getCategory() == QLatin1String("Favorites"))
        Favorites::photoDeleted(record.getUuid());
    return true;
}

void CABrowser::imageListDoubleClicked_Slot(QListWidgetItem *item)
{
    // Double-clicking puts a copy in the Wallpaper playlist and leaves the original in place. A
    // second double-click on the same photo finds that copy and sets it as wallpaper without
    // copying again.
    if (item && !addImageToUserFiles(QStringLiteral("Wallpaper"), item->data(InfoRole).toString(), true, true, false))
        showPhotosNotAdded(QStringLiteral("Wallpaper"));
}
