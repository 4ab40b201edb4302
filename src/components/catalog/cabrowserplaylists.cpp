/*
 * Keeps the strip of playlist tiles, the photo grid and the stored selection in step with the
 * folders on disk. selectPlaylist_Slot empties the grid, stores the name and starts a fetch;
 * photos then come in one by one through newFile_Slot, which compares each with the stored name.
 * Tiles are made in newCategory_Slot and found again by the name kept in their InfoRole data.
 * Commands change the disk first and the tiles, names and settings after it, so a failed file
 * operation leaves the pane as it was or has it reloaded.
 */
#include "components/catalog/cabrowser.h"
#include "ui_cabrowser.h"

#include "app/wallpapermanager.h"
#include "components/catalog/cacompositewidget.h"
#include "components/catalog/calistwidget.h"
#include "components/catalog/calocalimages.h"
#include "components/catalog/caplaylistitemwidget.h"
#include "components/catalog/caplaylistleadimage.h"
#include "components/catalog/favorites.h"
#include "components/catalog/imagerecord.h"
#include "components/catalog/imagestore.h"
#include "components/catalog/imagewindow.h"
#include "components/catalog/playlistfiles.h"
#include "components/catalog/playlistsdialog.h"
#include "core/analytics.h"
#include "core/comessagebox.h"
#include "core/corestate.h"
#include "core/filelocations.h"
#include "core/macos.h"
#include "core/progressdialog.h"
#include "core/settings.h"
#include "core/settingskeys.h"

#include <QDebug>
#include <QFileInfo>
#include <QIcon>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace {

// Marks a playlist without photos. The placeholder item carries it in place of an info string,
// newFile_Slot tells a report of emptiness from a photo by it, and formPlaylistUrlList leaves it
// out of the slideshow.
const QString kEmptyFlag = QStringLiteral("empty-flag");

} // namespace

// The playlist pane of the main window: the strip of playlist tiles, the photo grid of the selected
// playlist and the commands on playlists (those on photos are in cabrowserphotos.cpp). A playlist is
// a folder of the playlist folder; the workers report its photos back to the slots here, on the GUI
// thread.

QListWidgetItem *CABrowser::emptyPlaceholder()
{
    // Without item flags the placeholder can be neither selected nor dragged, so the commands on
    // selected photos do not meet it.
    auto *item = new QListWidgetItem(QIcon(QStringLiteral(":/images/empty-playlist.png")), QString());
    item->setFlags(Qt::NoItemFlags);
    item->setData(InfoRole, kEmptyFlag);
    return item;
}

QListWidgetItem *CABrowser::playlistItem(const QString &playlist) const
{
    // Finds a tile by exact, case-sensitive name; null means the strip has no such playlist.
    for (int row = 0; row < ui->playlistListWidget->count(); ++row) {
        QListWidgetItem *item = ui->playlistListWidget->item(row);
        if (item->data(InfoRole).toString() == playlist)
            return item;
    }
    return nullptr;
}

CAPlaylistItemWidget *CABrowser::playlistTile(QListWidgetItem *item) const
{
    // Accepts null, so the result of playlistItem can be passed straight in. The caller has to
    // test the result, which is also null for an item without a tile widget.
    return item ? qobject_cast<CAPlaylistItemWidget *>(ui->playlistListWidget->itemWidget(item)) : nullptr;
}

void CABrowser::refreshPlaylists()
{
    // Names and tiles are emptied together because newCategory_Slot appends a name only when it
    // makes a tile. Clearing the tiles alone would leave each name in the list twice after the
    // next listing.
    playlistNames.clear();
    ui->playlistListWidget->clear();
    CAPlaylistLeadImage::getInstance()->fetchPlaylistLeadFolder(FileLocations::playlistFolder);
}

void CABrowser::refreshPlaylist(QString)
{
    // Lists the folder again without clearing the strip: existing tiles stay, since
    // newCategory_Slot skips a playlist that already has one.
    CAPlaylistLeadImage::getInstance()->fetchPlaylistLeadFolder(FileLocations::playlistFolder);
}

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

void CABrowser::postActiveList()
{
    ImageStore *store = ImageStore::getInstance();
    // Clearing first leaves the selected playlist as the one active entry, or none when nothing is
    // selected.
    store->clearActives();
    const QString selected = getSelectedCategory();
    if (!selected.isEmpty())
        store->setActive(selected, true);
}

void CABrowser::newCategory_Slot(bool fromCatalog, QString category, QString path, bool)
{
    // A playlist made here may be listed again by a listing under way: it keeps its one tile.
    if (fromCatalog || category.isEmpty() || playlistItem(category))
        return;
    auto *item = new QListWidgetItem;
    item->setSizeHint(QSize(120, 120));
    item->setFlags(item->flags() | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    item->setData(InfoRole, category);
    ui->playlistListWidget->addItem(item);
    ui->playlistListWidget->setItemWidget(item, new CAPlaylistItemWidget(this, category, path));
    playlistNames.append(category);

    // With no stored selection the Favorites tile is chosen. Comparing with the setting also
    // restores the selection after refreshPlaylists has thrown all tiles away.
    if (Settings::get(Keys::kSelectedPlaylist, QStringLiteral("Favorites")) == category) {
        item->setSelected(true);
        ui->playlistListWidget->scrollToItem(item, QAbstractItemView::EnsureVisible);
        selectPlaylist_Slot(category);
    }
}

void CABrowser::newFile_Slot(QString category, QString url)
{
    const bool isPhoto = !url.startsWith(kEmptyFlag);
    CAListWidget *grid = ui->playListImageListWidget;
    // Reports arrive while the user may have moved on, so a photo enters the grid only if its
    // playlist is still the stored selection. The second test keeps a photo that is reported twice
    // from showing twice.
    if (Settings::get(Keys::kSelectedPlaylist) == category && !isShown(url)) {
        // Items still waiting to be added count as well; otherwise the placeholder could be put
        // beside photos that are about to appear.
        const int count = grid->count() + grid->waitingCount();
        if (isPhoto) {
            if (count == 1 && grid->item(0)->data(InfoRole).toString().startsWith(kEmptyFlag))
                grid->clear();
            shownPhotos.append(url);
            shownPhotoSet.insert(url);
            auto *item = new QListWidgetItem;
            item->setSizeHint(QSize(256, 164));
            item->setFlags(item->flags() | Qt::ItemIsSelectable | Qt::ItemIsEditable);
            item->setData(InfoRole, url);
            if (!grid->hasTileMaker())
                grid->setTileMaker([this](QListWidgetItem *shown) { return makePhotoTile(shown); });
            grid->addPhotoItem(item);
        } else if (count == 0) {
            grid->addItem(emptyPlaceholder());
        }
    }
    // This stands outside the selection test: the playlist's tile gets its picture even when
    // another playlist fills the grid.
    if (isPhoto) {
        if (CAPlaylistItemWidget *tile = playlistTile(playlistItem(category)))
            tile->setImage(url, false);
    }
    // A service photo added with its message has arrived: the download queue reports it by its path.
    const auto arrived = announceOnArrival.find(url);
    if (arrived != announceOnArrival.end()) {
        const QString playlist = arrived.value();
        // The entry is erased before the message is shown, so one arrival is announced once. The
        // playlist name is copied out first because erasing invalidates the iterator.
        announceOnArrival.erase(arrived);
        COMessageBox::showX(QStringLiteral("Success!"),
            QStringLiteral("Photo(s) have been moved to ") + playlist + QStringLiteral(" Playlist"), false,
            QLatin1String(Keys::kMoveFeedback.name));
    }
}

// The tile of a grid item, made when the item comes into view.
QWidget *CABrowser::makePhotoTile(QListWidgetItem *item)
{
    auto *tile = new CACompositeWidget(nullptr, item->data(InfoRole).toString(), false, false);
    // The slot is overloaded, so qOverload names the version with four strings.
    connect(tile, &CACompositeWidget::photoClicked_Signal, this,
        qOverload<QString, QString, QString, QString>(&CABrowser::photoClicked_Slot));
    // Qt emits customContextMenuRequested only under this policy; without it a right click would
    // not reach rightClickImage_Slot.
    tile->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tile, &CACompositeWidget::customContextMenuRequested, this, &CABrowser::rightClickImage_Slot);
    return tile;
}

// Whether `url` was shown since the last selection. A set beside the list answers at once; it is made
// anew from the list whenever the two differ, as after the selection emptied the list.
bool CABrowser::isShown(const QString &url)
{
    if (shownPhotoSet.size() != shownPhotos.size())
        shownPhotoSet = QSet<QString>(shownPhotos.begin(), shownPhotos.end());
    return shownPhotoSet.contains(url);
}

void CABrowser::selectPlaylist_Slot(QString playlist)
{
    // The setting has to be written before the fetch starts, because newFile_Slot drops photos
    // whose playlist is not the stored one. Clearing shownPhotos with the grid matters too:
    // selecting the same playlist again would otherwise find its photos already shown and leave
    // the grid empty.
    ui->playlistLabel->setText(QStringLiteral("Playlist: ") + playlist);
    ui->playListImageListWidget->clear();
    shownPhotos.clear();
    Settings::set(Keys::kSelectedPlaylist, playlist);
    if (playlist.contains(QLatin1String("Favorites")))
        Favorites::sync();
    CALocalImages::getInstance()->fetchImages(PlaylistFiles().playlistPath(playlist));
}

void CABrowser::playlistListClicked_Slot(QListWidgetItem *item)
{
    if (!item)
        return;
    selectPlaylist_Slot(item->data(InfoRole).toString());
    currentPage = 2;
    showWebView(false);
}

void CABrowser::selectionChanged(QListView *, QItemSelection, QItemSelection)
{
    postState_Slot();
}

void CABrowser::itemClicked_Slot(QModelIndex mindex)
{
    // Only Qt::Checked turns the playlist on; a partially checked box counts as off.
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

void CABrowser::showNameTaken()
{
    COMessageBox::show(QStringLiteral("Playlist name!"), QStringLiteral("There is already a playlist with that name!"));
}

bool CABrowser::refuseName(const QString &name, const char *where)
{
    // Returns true when the name is refused, after telling the user, so callers simply stop. The
    // where text goes to the log alone.
    if (ImageRecord::isPlainFileName(name))
        return false;
    qDebug() << where << "refused, not a plain file name:" << name;
    COMessageBox::show(QStringLiteral("Playlist name!"),
        QStringLiteral("A playlist name cannot be \".\" or \"..\", nor hold \"/\" or \"\\\"."));
    return true;
}

void CABrowser::addCategory_Slot()
{
    bool ok = false;
    QString name = QInputDialog::getText(
        this, QStringLiteral("Add Playlist"), QStringLiteral("Playlist:"), QLineEdit::Normal, QString(), &ok);
    if (!ok || name.isEmpty())
        return;
    // These marks are dropped from anywhere in the name, not just the end: "Trip: No.1?" becomes
    // "Trip No1". The later checks therefore see the name the folder will really get.
    for (const char *mark : {".", ":", "?", "!"})
        name.remove(QLatin1String(mark));
    const PlaylistFiles files;
    // What is left empty names the playlist folder itself, which exists.
    if (name.isEmpty() || QFileInfo::exists(files.playlistPath(name))) {
        showNameTaken();
        return;
    }
    if (refuseName(name, "CABrowser::addCategory_Slot(),"))
        return;
    if (!PlaylistFiles::makeFolder(files.playlistPath(name)).ok) {
        COMessageBox::show(QStringLiteral("Add Playlist"),
            QStringLiteral("The ") + name + QStringLiteral(" Playlist could not be created."));
        return;
    }
    ImageStore::getInstance()->setActive(name, true);
    // Stored before the refresh so that newCategory_Slot selects the new playlist as soon as it is
    // listed.
    Settings::set(Keys::kSelectedPlaylist, name);
    refreshPlaylists();
}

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
    if (refuseName(newName, "CABrowser::renamePlaylist_Slot(),"))
        return;
    // Checked before the rename so that an existing folder is not touched and the user gets the
    // more exact message.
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
    // Has to be set before the reload at the end, which reads the playlist's name from this item.
    // Left unchanged, it would fetch the folder that no longer exists.
    item->setData(InfoRole, newName);
    if (CAPlaylistItemWidget *tile = playlistTile(item))
        tile->setTitle(newName);
    // The grid's photos still name the old folder: the playlist is shown afresh under its new name,
    // which is also the one the next listing selects.
    postPlaylist();
}

bool CABrowser::renamePlaylist(QString oldName, QString newName)
{
    // Nothing in memory changes until the folder is renamed, so false leaves the names as they
    // were. The new name goes to the end of the list: renaming A to D in A, B, C gives B, C, D.
    if (oldName == newName || playlistNames.contains(newName))
        return false;
    if (!PlaylistFiles().renamePlaylist(oldName, newName).ok)
        return false;
    playlistNames.removeAll(oldName);
    playlistNames.append(newName);
    ImageStore *store = ImageStore::getInstance();
    store->setActive(newName, store->isActive(oldName));
    return true;
}

void CABrowser::removeCategory_Slot()
{
    const QString name = getSelectedCategory();
    if (name.isEmpty())
        return;
    // Anything but an explicit Yes, such as closing the box, keeps the playlist.
    if (COMessageBox::yesNo(QStringLiteral("Removing a Playlist."),
            QStringLiteral("Remove the '") + name + QStringLiteral("' Playlist and all photos in it?"))
        != QMessageBox::Yes)
        return;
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
    strip->setCurrentIndex(QModelIndex());
    strip->clearSelection();
    // Selecting a row from code does not count as a click, so playlistListClicked_Slot is called
    // by hand below to load that playlist and store its name.
    strip->setCurrentRow(0);
    if (QListWidgetItem *first = strip->item(0)) {
        playlistListClicked_Slot(first);
        return;
    }
    // The last playlist went: nothing is selected, and nothing of it is shown.
    ui->playlistLabel->setText(QStringLiteral("Playlists:"));
    // No later selection will empty the grid here, so grid, list of shown photos and setting are
    // cleared by hand. With the setting gone, newCategory_Slot falls back to Favorites.
    ui->playListImageListWidget->clear();
    shownPhotos.clear();
    Settings::remove(QLatin1String(Keys::kSelectedPlaylist.name));
}

void CABrowser::playlistClicked_Slot()
{
    PlaylistsDialog dialog(CoreState::mainWindow, playlistNames);
    dialog.present();
}

QStringList CABrowser::formPlaylistUrlList()
{
    QStringList list;
    for (int row = 0; row < ui->playListImageListWidget->count(); ++row) {
        ImageRecord record;
        record.setInfo(ui->playListImageListWidget->item(row)->data(InfoRole).toString());
        // An empty playlist's grid still holds the placeholder, so without this test the list
        // would have one entry and showPhotoBrowser would not see that it is empty.
        if (record.getOriginalFilepath() != kEmptyFlag)
            list << record.getOriginalFilepath();
    }
    return list;
}

void CABrowser::showPhotoBrowser_Slot()
{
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
    // False tells the caller that the window was not opened; showPhotoBrowser_Slot relies on this
    // before starting the slideshow.
    if (list.isEmpty()) {
        COMessageBox::show(QStringLiteral("Playlists"), QStringLiteral("Please add photos to this playlist."));
        return false;
    }
    // indexOf gives -1 for a photo that is not in the grid, which qMax turns into 0, so the window
    // opens on the first photo.
    const int index = qMax(0, list.indexOf(record.getOriginalFilepath()));
    imageWindow->setUrls(list, index);
    imageWindow->show();
    return true;
}

void CABrowser::playScreenSaver_Slot()
{
    const QString selected = getSelectedCategory();
    Settings::set(Keys::kSelectedPlaylist, selected);
    // Has to come before the count below, which should reflect the playlist selected now rather
    // than those active earlier.
    postActiveList();
    if (ImageStore::getInstance()->count() == 0) {
        COMessageBox::show(QStringLiteral("Play"),
            QStringLiteral("Select at least one playlist with at least one photo to run the Screensaver."));
        return;
    }
    Analytics::playScreenSaver();
    MacOS::startScreenSaver();
}

void CABrowser::postPlaylist()
{
    // Reloads the selected playlist after its files changed, and does nothing when none is
    // selected. The tile's picture is cleared first because it may show a photo that is gone; the
    // photos reported by the new fetch supply another.
    QListWidgetItem *item = getSelectedListWidgetItem();
    if (!item)
        return;
    if (CAPlaylistItemWidget *tile = playlistTile(item))
        tile->clearImage();
    selectPlaylist_Slot(item->data(InfoRole).toString());
}
