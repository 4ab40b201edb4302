/*
 * Lists playlists and photos, and carries out the commands on them by changing the disk first and
 * then showing the result afresh. A listing reaches newCategory_Slot() tile by tile; the tile
 * whose name is stored in the settings is selected, and selectPlaylist_Slot() then has its photos
 * read, which arrive in newFile_Slot(). Two notions of "selected" have to agree: the stored name
 * decides which photos the grid accepts, while the strip's selected item decides what the playlist
 * commands act on. playlistNames mirrors the strip for menus and dialogs, and shownPhotos mirrors
 * the grid.
 */
#include "cabrowser.h"
#include "ui_cabrowser.h"

#include "addtoplaylistdialog.h"
#include "analytics.h"
#include "cacompositewidget.h"
#include "cafilegetter.h"
#include "calocalimages.h"
#include "caplaylistitemwidget.h"
#include "caplaylistleadimage.h"
#include "comessagebox.h"
#include "corestate.h"
#include "favorites.h"
#include "filelocations.h"
#include "imagerecord.h"
#include "imagestore.h"
#include "imagewindow.h"
#include "macos.h"
#include "playlistfiles.h"
#include "playlistsdialog.h"
#include "progressdialog.h"
#include "resizer.h"
#include "settings.h"
#include "wallpapermanager.h"

#include <QCursor>
#include <QDebug>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>

namespace {

// Holds the name of the playlist shown in the grid. It outlives the strip's items, so a rebuilt
// strip can find its selection again.
const QString kSelectedPlaylistKey = QStringLiteral("kSelectedPlaylist");
const QString kMoveFeedbackKey = QStringLiteral("cabrowser_move_feedback");
// Stands in place of a photo's info string when a playlist has no photos. It can arrive in
// newFile_Slot(), is stored in the placeholder item, and is left out of the slideshow list.
const QString kEmptyFlag = QStringLiteral("empty-flag");

void showNameTaken()
{
    COMessageBox::show(QStringLiteral("Playlist name!"), QStringLiteral("There is already a playlist with that name!"));
}

} // namespace

// The playlist pane of the main window: the strip of playlist tiles, the photo grid of the selected
// playlist and the commands on both. A playlist is a folder of the playlist folder; the workers
// report its photos back to the slots here, on the GUI thread.

QListWidgetItem *CABrowser::emptyPlaceholder()
{
    auto *item = new QListWidgetItem(QIcon(QStringLiteral(":/images/empty-playlist.png")), QString());
    // Without flags the item cannot be selected, so the right-click commands, which work on
    // selected items, do not get to see it.
    item->setFlags(Qt::NoItemFlags);
    item->setData(InfoRole, kEmptyFlag);
    return item;
}

QListWidgetItem *CABrowser::playlistItem(const QString &playlist) const
{
    for (int row = 0; row < ui->playlistListWidget->count(); ++row) {
        QListWidgetItem *item = ui->playlistListWidget->item(row);
        // The name is read from the item data because the item has no text of its own; the tile
        // widget on top of it shows the title.
        if (item->data(InfoRole).toString() == playlist)
            return item;
    }
    return nullptr;
}

// Accepts null and passes it on, so that a lookup can be chained as
// playlistTile(playlistItem(name)) with one check at the end.
CAPlaylistItemWidget *CABrowser::playlistTile(QListWidgetItem *item) const
{
    return item ? qobject_cast<CAPlaylistItemWidget *>(ui->playlistListWidget->itemWidget(item)) : nullptr;
}

// Names and tiles are emptied together because newCategory_Slot() adds to both; clearing just one
// would leave duplicates or missing names. The lister then refills them.
void CABrowser::refreshPlaylists()
{
    playlistNames.clear();
    ui->playlistListWidget->clear();
    CAPlaylistLeadImage::getInstance()->fetchPlaylistLeadFolder(FileLocations::playlistFolder);
}

void CABrowser::refreshPlaylist(QString)
{
    CAPlaylistLeadImage::getInstance()->fetchPlaylistLeadFolder(FileLocations::playlistFolder);
}

// Uses the selection and not the current item: a listing selects a tile without making it current,
// so currentItem() could miss it.
QListWidgetItem *CABrowser::getSelectedListWidgetItem()
{
    const QList<QListWidgetItem *> selected = ui->playlistListWidget->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

QString CABrowser::getSelectedCategory()
{
    const QListWidgetItem *item = getSelectedListWidgetItem();
    return item ? item->data(InfoRole).toString() : QString();
}

// The old flags go first, so with no tile selected no playlist is active afterwards.
void CABrowser::postActiveList()
{
    ImageStore *store = ImageStore::getInstance();
    store->clearActives();
    const QString selected = getSelectedCategory();
    if (!selected.isEmpty())
        store->setActive(selected, true);
}

// Adds one tile to the strip. Catalog entries and empty names are ignored. The unnamed last
// argument has no effect: whether the tile gets selected depends on the stored name alone.
void CABrowser::newCategory_Slot(bool fromCatalog, QString category, QString path, bool)
{
    if (fromCatalog || category.isEmpty())
        return;
    auto *item = new QListWidgetItem;
    item->setSizeHint(QSize(120, 120));
    item->setFlags(item->flags() | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    item->setData(InfoRole, category);
    // The item has to be in the list before it can carry a widget. The list then owns both the
    // item and the tile and deletes them when it is cleared.
    ui->playlistListWidget->addItem(item);
    ui->playlistListWidget->setItemWidget(item, new CAPlaylistItemWidget(this, category, path));
    playlistNames.append(category);

    // Without a stored name the default picks Favorites. selectPlaylist_Slot() then stores that
    // name before it asks for photos, so newFile_Slot(), whose own default is empty, finds a
    // match.
    if (Settings::getString(kSelectedPlaylistKey, QStringLiteral("Favorites")) == category) {
        item->setSelected(true);
        ui->playlistListWidget->scrollToItem(item, QAbstractItemView::EnsureVisible);
        selectPlaylist_Slot(category);
    }
}

// Receives one photo, or the empty flag, for a playlist. The grid takes it if that playlist is the
// stored one and the photo is not shown yet; the strip's tile takes a photo in any case. A late
// report for a playlist the user has left therefore updates its tile without getting into the
// wrong grid.
void CABrowser::newFile_Slot(QString category, QString url)
{
    const bool isPhoto = !url.startsWith(kEmptyFlag);
    QListWidget *grid = ui->playListImageListWidget;
    if (Settings::getString(kSelectedPlaylistKey, QString()) == category && !shownPhotos.contains(url)) {
        const int count = grid->count();
        if (isPhoto) {
            // The placeholder is the sole item when the first photo comes, so a count of 1 with
            // the empty flag means it has to make room.
            if (count == 1 && grid->item(0)->data(InfoRole).toString().startsWith(kEmptyFlag))
                grid->clear();
            // Recorded before the tile is made, so that a second report of the same photo is
            // dropped by the check above.
            shownPhotos.append(url);
            auto *item = new QListWidgetItem;
            item->setSizeHint(QSize(256, 164));
            item->setFlags(item->flags() | Qt::ItemIsSelectable | Qt::ItemIsEditable);
            item->setData(InfoRole, url);
            grid->addItem(item);
            auto *tile = new CACompositeWidget(nullptr, url, false, false);
            // The argument list in SLOT picks the overload with four strings; the other
            // photoClicked_Slot() takes a path and a flag.
            connect(tile, SIGNAL(photoClicked_Signal(QString, QString, QString, QString)), this,
                SLOT(photoClicked_Slot(QString, QString, QString, QString)));
            // Without this policy the widget does not emit customContextMenuRequested, and the
            // menu would not open.
            tile->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(tile, SIGNAL(customContextMenuRequested(QPoint)), this, SLOT(rightClickImage_Slot(QPoint)));
            grid->setItemWidget(item, tile);
        } else if (count == 0) {
            // Added just to an empty grid, so an empty report can neither stand beside photos nor
            // appear twice.
            grid->addItem(emptyPlaceholder());
        }
    }
    if (isPhoto) {
        if (CAPlaylistItemWidget *tile = playlistTile(playlistItem(category)))
            tile->setImage(url, false);
    }
    // A service photo added with its message has arrived: the download queue reports it by its path.
    const auto arrived = announceOnArrival.find(url);
    // The key is the destination path that addImageToUserFiles() stored, so it matches when the
    // downloader reports that same path.
    if (arrived != announceOnArrival.end()) {
        // The name is copied because erase() makes the iterator invalid. The entry is removed so
        // that a later report of the same photo, for example when the playlist is read again, is
        // not announced once more.
        const QString playlist = arrived.value();
        announceOnArrival.erase(arrived);
        COMessageBox::showX(QStringLiteral("Success!"),
            QStringLiteral("Photo(s) have been moved to ") + playlist + QStringLiteral(" Playlist"), false,
            kMoveFeedbackKey);
    }
}

// Empties the grid and has the playlist read again. shownPhotos must be cleared with the grid, or
// the photos would be taken for duplicates. The name must be stored before fetchImages(), because
// newFile_Slot() compares against it. The strip's selection is left alone.
void CABrowser::selectPlaylist_Slot(QString playlist)
{
    ui->playlistLabel->setText(QStringLiteral("Playlist: ") + playlist);
    ui->playListImageListWidget->clear();
    shownPhotos.clear();
    Settings::set(kSelectedPlaylistKey, playlist);
    if (playlist.contains(QLatin1String("Favorites")))
        Favorites::sync();
    CALocalImages::getInstance()->fetchImages(PlaylistFiles().playlistPath(playlist));
}

// Shows the playlist and switches to the photo pane. removeCategory_Slot() also calls this
// directly, for the tile that follows a removed one.
void CABrowser::playlistListClicked_Slot(QListWidgetItem *item)
{
    if (!item)
        return;
    selectPlaylist_Slot(item->data(InfoRole).toString());
    // Set before showWebView(), which lights the Playlist toggle from it.
    currentPage = 2;
    showWebView(false);
}

void CABrowser::selectionChanged(QListView *, QItemSelection, QItemSelection)
{
    postState_Slot();
}

void CABrowser::itemClicked_Slot(QModelIndex mindex)
{
    // Takes the playlist's name from the row's text, and its active state from the check box; a
    // partly checked box counts as inactive.
    ImageStore::getInstance()->setActive(
        mindex.data(Qt::DisplayRole).toString(), mindex.data(Qt::CheckStateRole).toInt() == Qt::Checked);
}

void CABrowser::closeProgress_Slot()
{
    ProgressDialog::getInstance()->present(false);
}

void CABrowser::setWallpaper_Slot(QString filename)
{
    WallpaperManager::getInstance()->SetWallpaperFromFile(filename);
}

// Commands on playlists.

void CABrowser::addCategory_Slot()
{
    bool ok = false;
    QString name = QInputDialog::getText(
        this, QStringLiteral("Add Playlist"), QStringLiteral("Playlist:"), QLineEdit::Normal, QString(), &ok);
    if (!ok || name.isEmpty())
        return;
    // These marks are dropped before the name is compared with existing folders, so the test sees
    // the name that will be used. "Trip: 2.0!" becomes "Trip 20", and "..." becomes empty.
    for (const char *mark : {".", ":", "?", "!"})
        name.remove(QLatin1String(mark));
    const PlaylistFiles files;
    // What is left empty names the playlist folder itself, which exists.
    if (name.isEmpty() || QFileInfo::exists(files.playlistPath(name))) {
        showNameTaken();
        return;
    }
    // The name becomes a folder name, so it has to pass this check before makeFolder() sees it.
    if (!ImageRecord::isPlainFileName(name)) {
        qDebug() << "CABrowser::addCategory_Slot(), refused, not a plain file name:" << name;
        return;
    }
    if (!PlaylistFiles::makeFolder(files.playlistPath(name)).ok) {
        COMessageBox::show(QStringLiteral("Add Playlist"),
            QStringLiteral("The ") + name + QStringLiteral(" Playlist could not be created."));
        return;
    }
    ImageStore::getInstance()->setActive(name, true);
    // Stored before the strip is rebuilt, so that newCategory_Slot() selects the new playlist when
    // its tile arrives.
    Settings::set(kSelectedPlaylistKey, name);
    refreshPlaylists();
}

// Asks for the new name and checks it, then leaves the folder and the records to renamePlaylist().
// The strip is not rebuilt afterwards, so the label, the item data and the tile title are changed
// one by one.
void CABrowser::renamePlaylist_Slot()
{
    const QString oldName = getSelectedCategory();
    if (oldName.isEmpty())
        return;
    bool ok = false;
    const QString newName = QInputDialog::getText(this, QStringLiteral("Rename Playlist"),
        QStringLiteral("Change Playlist name from: ") + oldName, QLineEdit::Normal, QString(), &ok);
    if (!ok || newName.isEmpty())
        return;
    if (!ImageRecord::isPlainFileName(newName)) {
        qDebug() << "CABrowser::renamePlaylist_Slot(), refused, not a plain file name:" << newName;
        return;
    }
    if (QFileInfo::exists(PlaylistFiles().playlistPath(newName))) {
        showNameTaken();
        return;
    }
    // The tile and the label follow the folder: they change only once it has its new name.
    if (!renamePlaylist(oldName, newName)) {
        COMessageBox::show(QStringLiteral("Rename Playlist"),
            QStringLiteral("The ") + oldName + QStringLiteral(" Playlist could not be renamed to ") + newName
                + QStringLiteral("."));
        return;
    }
    ui->playlistLabel->setText(QStringLiteral("Playlist: ") + newName);
    QListWidgetItem *item = getSelectedListWidgetItem();
    // Has to happen before postPlaylist(), which takes the name to show from this item; with the
    // old name it would read a folder that is gone.
    item->setData(InfoRole, newName);
    if (CAPlaylistItemWidget *tile = playlistTile(item))
        tile->setTitle(newName);
    // The grid's photos still name the old folder: the playlist is shown afresh under its new name,
    // which is also the one the next listing selects.
    postPlaylist();
}

// The folder goes first: when that fails, the names and the flag are still untouched. Renaming to
// the same name, or to one already in the strip, returns false without touching the disk.
bool CABrowser::renamePlaylist(QString oldName, QString newName)
{
    if (oldName == newName || playlistNames.contains(newName))
        return false;
    if (!PlaylistFiles().renamePlaylist(oldName, newName).ok)
        return false;
    // The new name goes to the end of the list, so menus and dialogs show it last until the next
    // listing.
    playlistNames.removeAll(oldName);
    playlistNames.append(newName);
    ImageStore *store = ImageStore::getInstance();
    // Flags are kept by name, so the state is read under the old name and written under the new
    // one.
    store->setActive(newName, store->isActive(oldName));
    return true;
}

void CABrowser::removeCategory_Slot()
{
    const QString name = getSelectedCategory();
    if (name.isEmpty())
        return;
    if (COMessageBox::yesNo(QStringLiteral("Removing a Playlist."),
            QStringLiteral("Remove the '") + name + QStringLiteral("' Playlist and all photos in it?"))
        != QMessageBox::Yes)
        return;
    // Checked once more because the name leads to a folder that is deleted with its content. If
    // the check fails, the disk is left alone and just the tile goes.
    if (!ImageRecord::isPlainFileName(name)) {
        qDebug() << "CABrowser::removeCategory_Slot(), not a plain file name, nothing deleted:" << name;
    } else if (!PlaylistFiles().removePlaylist(name).ok) {
        // Part of it is still there: its tile stays and shows what is left.
        postPlaylist();
        COMessageBox::show(QStringLiteral("Removing a Playlist."),
            QStringLiteral("The '") + name + QStringLiteral("' Playlist could not be removed completely."));
        return;
    }
    playlistNames.removeAll(name);
    QListWidget *strip = ui->playlistListWidget;
    // The selected tile goes, which a listing selects without making it the current one.
    delete strip->takeItem(strip->row(getSelectedListWidgetItem()));
    // Selecting a row that is already current may change nothing, so the current item is reset
    // first. Row 0 then becomes both current and selected.
    strip->setCurrentIndex(QModelIndex());
    strip->clearSelection();
    strip->setCurrentRow(0);
    // setCurrentRow() does not emit itemClicked, so the slot is called by hand to fill the grid.
    // With no tile left there is nothing to show.
    if (QListWidgetItem *first = strip->item(0))
        playlistListClicked_Slot(first);
}

void CABrowser::playlistClicked_Slot()
{
    PlaylistsDialog dialog(CoreState::mainWindow, playlistNames);
    dialog.present();
}

// Gives the original file paths in the order of the grid, without the placeholder, so an empty
// playlist yields an empty list. showPhotoBrowser() looks up its start position in this list, so
// the order has to match the grid.
QStringList CABrowser::formPlaylistUrlList()
{
    QStringList list;
    for (int row = 0; row < ui->playListImageListWidget->count(); ++row) {
        ImageRecord record;
        record.setInfo(ui->playListImageListWidget->item(row)->data(InfoRole).toString());
        if (record.getOriginalFilepath() != kEmptyFlag)
            list << record.getOriginalFilepath();
    }
    return list;
}

void CABrowser::showPhotoBrowser_Slot()
{
    // An empty grid has no item 0 to read. A grid with just the placeholder passes, and
    // showPhotoBrowser() then asks the user to add photos.
    if (ui->playListImageListWidget->count() == 0)
        return;
    // Only a window that opened gets its slideshow started: toggled on a hidden window, the timer
    // would run unseen and the next Play Slideshow would stop it instead.
    if (showPhotoBrowser(ui->playListImageListWidget->item(0)->data(InfoRole).toString()))
        imageWindow->startSlideShow_Slot();
}

bool CABrowser::showPhotoBrowser(QString info)
{
    ImageRecord record;
    record.setInfo(info);
    const QStringList list = formPlaylistUrlList();
    if (list.isEmpty()) {
        COMessageBox::show(QStringLiteral("Playlists"), QStringLiteral("Please add photos to this playlist."));
        return false;
    }
    // indexOf() gives -1 for a photo that is not in the list, and qMax() turns that into 0, so the
    // window opens at the first photo.
    const int index = qMax(0, list.indexOf(record.getOriginalFilepath()));
    imageWindow->setUrls(list, index);
    imageWindow->show();
    return true;
}

void CABrowser::playScreenSaver_Slot()
{
    const QString selected = getSelectedCategory();
    // startScreenSaver() takes no playlist, so the choice goes through the settings and the store,
    // and both are written before it starts.
    Settings::set(kSelectedPlaylistKey, selected);
    postActiveList();
    // Checked after postActiveList(), because the count has to reflect the new choice and not the
    // previous one.
    if (ImageStore::getInstance()->count() == 0) {
        COMessageBox::show(QStringLiteral("Play"),
            QStringLiteral("Select at least one playlist with at least one photo to run the Screensaver."));
        return;
    }
    Analytics::playScreenSaver();
    MacOS::startScreenSaver();
}

// Works on the whole selection of the grid, not on the photo under the pointer, and shows no menu
// when nothing is selected. `pt` is relative to the clicked tile, so the menu is placed by the
// global cursor position instead.
void CABrowser::rightClickImage_Slot(QPoint pt)
{
    const QList<QListWidgetItem *> selected = ui->playListImageListWidget->selectedItems();
    const QString current = Settings::getString(kSelectedPlaylistKey, QString());
    if (selected.isEmpty())
        return;
    qDebug() << "pt:" << pt;
    qDebug() << "globalPos:" << QCursor::pos();

    QMenu menu;
    QMenu *moveMenu = menu.addMenu(QStringLiteral("Move to"));
    // Maps each action to its playlist, so the target does not have to be read back from the menu
    // text. The playlist shown now is left out, since moving a photo onto itself makes no sense.
    QHash<QAction *, QString> targets;
    for (const QString &name : qAsConst(playlistNames)) {
        if (name != current)
            targets.insert(moveMenu->addAction(name), name);
    }
    menu.addSeparator();
    QAction *deleteAction = menu.addAction(QStringLiteral("Delete"));
    QAction *chosen = menu.exec(QCursor::pos());
    if (!chosen)
        return;
    if (chosen == deleteAction) {
        // deletePhoto() stands first in the && below, so the remaining photos are still deleted
        // after one has failed; `deleted` remembers the failure.
        bool deleted = true;
        for (QListWidgetItem *item : selected)
            deleted = deletePhoto(item->data(InfoRole).toString()) && deleted;
        // Must wait until the loop is done: it clears the grid, which deletes the items that
        // `selected` points to.
        postPlaylist();
        if (!deleted)
            showPhotosNotDeleted(current);
    } else if (targets.contains(chosen)) {
        const QString target = targets.value(chosen);
        bool added = true;
        // Lets the first photo alone ask for the message, so moving ten photos does not bring up
        // ten of them.
        bool first = true;
        for (QListWidgetItem *item : selected) {
            // Takes the tile off the grid at once. The item itself stays, and its data is read in
            // the next line.
            ui->playListImageListWidget->removeItemWidget(item);
            added = addImageToUserFiles(target, item->data(InfoRole).toString(), false, false, first) && added;
            first = false;
        }
        postPlaylist();
        if (!added)
            showPhotosNotAdded(target);
    }
}

// Handles the buttons on a grid tile. Here `url` is the photo's info string and not a web address,
// and `channel` serves as the playlist name in the message about a failed deletion. The page's own
// requests go to photoClicked() instead.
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
            const bool added = addImageToUserFiles(dialog.getCategory(), url, false, false, false);
            // The photo is moved, not copied, so the playlist it came from is shown afresh whether
            // or not the move succeeded.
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
    // Decides how one photo gets into a playlist: a service photo is queued for download, a local
    // one is placed at once. Both need the destination worked out here, and the target folder is
    // made first if it is missing.
    ImageRecord record;
    record.setInfo(info);
    if (!record.isJpg())
        return true;
    qDebug() << "CABrowser::addImageToUserFiles(), category: " << category << " uuid: " << record.getUuid();
    const QString name = record.getBasename();
    // Both parts form the destination path, so both have to be plain names. A refusal returns true
    // because it is not a failed file operation, and callers then show no error.
    if (!ImageRecord::isPlainFileName(category) || !ImageRecord::isPlainFileName(name)) {
        qDebug() << "CABrowser::addImageToUserFiles(), refused, not a plain file name:" << category << name;
        return true;
    }
    const QString destination = PlaylistFiles().photoPath(category, name);
    // A file of that name is kept and not overwritten. It can still be made the wallpaper, so
    // choosing the same photo again works.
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
        // The new folder gets its tile now; otherwise newFile_Slot() would find no tile to give
        // the photo's image to.
        newCategory_Slot(false, folder.dirName(), folder.absolutePath(), false);
    }
    bool added = true;
    if (record.fromCatalog()) {
        // This queues the download and does not wait for it, so `added` stays true. The photo
        // comes back to newFile_Slot() under the destination path.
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
    // Qt ignores this when no override cursor is set, so it does no harm for callers that did not
    // set one.
    QGuiApplication::restoreOverrideCursor();
    return added;
}

bool CABrowser::addImagesToUserFiles(QString category, QList<QUrl> urls, bool copy, bool setWallpaper)
{
    // One failure is remembered in `added` while the other photos are still tried. `first` limits
    // the message to the first photo of the batch.
    bool added = true;
    bool first = true;
    for (const QUrl &url : qAsConst(urls)) {
        // A file from the file manager is copied, never moved, whatever `copy` says.
        added = addImageToUserFiles(category, infoOfUrl(url), copy || url.isLocalFile(), setWallpaper, first) && added;
        first = false;
    }
    return added;
}

// The kind of URL decides. A file URL gives its local path. A URL without a scheme gives its
// decoded path, so "a%20b.jpg" becomes "a b.jpg". Anything else is kept as its full text.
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
    const QString source = record.getOriginalFilepath();
    // A relative path would depend on the current folder, so it is refused. As with other
    // refusals, the result is true and the user sees no error.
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
            kMoveFeedbackKey);
    // Made from the destination, because after a move the source is no longer there.
    const QString thumbnail = Resizer::createThumbnail(destination);
    // No worker reports a photo placed locally, so the slot is called directly. The grid takes it
    // if the target playlist is the one shown.
    newFile_Slot(category, thumbnail);
    setPlaylistPhoto(category, thumbnail);
    if (setWallpaper)
        WallpaperManager::getInstance()->SetWallpaperFromFile(destination);
    return true;
}

// Does nothing for a playlist without a tile.
void CABrowser::setPlaylistPhoto(QString playlist, QString thumbnail)
{
    if (CAPlaylistItemWidget *tile = playlistTile(playlistItem(playlist)))
        tile->setImage(thumbnail, true);
}

void CABrowser::addImagesToUser_Slot(QString category, QList<QUrl> urls)
{
    // Handles photos dropped on a playlist. `copy` is false, so photos from the grid are moved,
    // while files from the file manager are still copied by addImagesToUserFiles().
    const bool added = addImagesToUserFiles(category, urls, false, false);
    for (const QUrl &url : qAsConst(urls)) {
        ImageRecord record;
        record.setInfo(infoOfUrl(url));
        // This is the playlist the photo came from, not the target. It may have lost the photo, so
        // it is shown afresh; a source that has no tile in the strip is skipped.
        QListWidgetItem *item = playlistItem(record.getCategory());
        if (!item)
            continue;
        if (CAPlaylistItemWidget *tile = playlistTile(item))
            tile->clearImage();
        selectPlaylist_Slot(record.getCategory());
        // Keeps the strip's selection in step with the grid, since rename, remove and the screen
        // saver act on the selected tile. With photos from several playlists the last one stays
        // shown.
        ui->playlistListWidget->setCurrentItem(item);
    }
    if (!added)
        showPhotosNotAdded(category);
}

// Turns a dropped folder into a playlist of the same name: "/photos/Beach" becomes "Beach". An
// existing playlist is not merged with it but reported as a taken name. Something that is not a
// folder is ignored.
void CABrowser::addFolderToUser_Slot(QString path)
{
    const QFileInfo folder(path);
    if (!folder.isDir())
        return;
    const QString name = folder.fileName();
    if (!ImageRecord::isPlainFileName(name)) {
        qDebug() << "CABrowser::addFolderToUser_Slot(), refused, not a plain file name:" << name;
        return;
    }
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
    newCategory_Slot(false, name, target, false);
    const bool imported = PlaylistFiles::importFolder(folder.absoluteFilePath(), target).ok;
    // Runs even when part of the import failed, so that the strip shows the photos that did
    // arrive. The message comes after it.
    refreshPlaylists();
    if (!imported)
        COMessageBox::show(QStringLiteral("Copy to Playlist."),
            QStringLiteral("Some photos could not be copied to the ") + name + QStringLiteral(" Playlist."));
}

bool CABrowser::deletePhoto(QString info)
{
    // One info string leads to three things: the uuid for the favourites, the photo itself and its
    // thumbnail. The views are not touched, so callers can delete several photos and call
    // postPlaylist() once.
    ImageRecord record;
    record.setInfo(info);
    Favorites::removeFavorite(record.getUuid());
    const bool deleted = PlaylistFiles().removePhoto(record.getOriginalFilepath()).ok;
    // A thumbnail left behind is only a stale file of the cache; the photo is what counts.
    PlaylistFiles::removeFileOf(
        record.getThumbnailFilepath(), FileLocations::panorellFolder + "/" + ImageRecord::kPlaylistCache);
    return deleted;
}

void CABrowser::postPlaylist()
{
    // Without a selected tile there is nothing to show. Otherwise the grid is cleared and filled
    // again, so grid items held by a caller are no longer valid after this call.
    QListWidgetItem *item = getSelectedListWidgetItem();
    if (!item)
        return;
    if (CAPlaylistItemWidget *tile = playlistTile(item))
        tile->clearImage();
    selectPlaylist_Slot(item->data(InfoRole).toString());
}

// Double-clicking a photo makes it the wallpaper. It is copied into the Wallpaper playlist, so it
// stays where it was; if that playlist already has it, the existing file is set again.
void CABrowser::imageListDoubleClicked_Slot(QListWidgetItem *item)
{
    if (item && !addImageToUserFiles(QStringLiteral("Wallpaper"), item->data(InfoRole).toString(), true, true, false))
        showPhotosNotAdded(QStringLiteral("Wallpaper"));
}
