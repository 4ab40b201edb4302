#include "cabrowserpane.h"
#include "cabrowser.h"
#include "ui_cabrowser.h"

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
#include "macos.h"
#include "playlistsdialog.h"
#include "progressdialog.h"
#include "resizer.h"
#include "settings.h"
#include "wallpapermanager.h"

#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QDebug>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>

namespace {

const QString kSelectedPlaylistKey = QStringLiteral("kSelectedPlaylist");
const QString kMoveFeedbackKey = QStringLiteral("cabrowser_move_feedback");
const QString kEmptyFlag = QStringLiteral("empty-flag");

void showNameTaken()
{
    COMessageBox::show(QStringLiteral("Playlist name!"), QStringLiteral("There is already a playlist with that name!"));
}

// True when `path` lies inside `folder` (both made absolute and clean first), so that a photo name
// from a drop or a grid item cannot reach a file of someone else.
bool isInside(const QString &path, const QString &folder)
{
    const QString cleanFolder = QDir::cleanPath(QDir(folder).absolutePath());
    const QString cleanPath = QDir::cleanPath(QDir(folder).absoluteFilePath(path));
    return cleanPath.startsWith(cleanFolder + QLatin1Char('/'));
}

QList<QUrl> urlsOfItems(const QList<QListWidgetItem *> &items)
{
    QList<QUrl> urls;
    for (const QListWidgetItem *item : items)
        urls << QUrl(item->data(CABrowser::InfoRole).toString(), QUrl::TolerantMode);
    return urls;
}

QMimeData *uriListOf(const QList<QListWidgetItem *> &items)
{
    auto *data = new QMimeData;
    data->setUrls(urlsOfItems(items));
    return data;
}

} // namespace

CAListWidget::CAListWidget(QWidget *parent)
    : QListWidget(parent)
{
}

void CAListWidget::dragMoveEvent(QDragMoveEvent *event)
{
    event->acceptProposedAction();
}

QMimeData *CAListWidget::mimeData(const QList<QListWidgetItem *> items) const
{
    return uriListOf(items);
}

CAPlayListListWidget::CAPlayListListWidget(QWidget *parent)
    : QListWidget(parent)
{
}

void CAPlayListListWidget::dragEnterEvent(QDragEnterEvent *event)
{
    event->acceptProposedAction();
    lastDragRow = -1;
}

// The tile under the pointer becomes the selected one, the target of the drop.
void CAPlayListListWidget::dragMoveEvent(QDragMoveEvent *event)
{
    event->acceptProposedAction();
    const int row = event->pos().x() / kCellWidth + horizontalScrollBar()->value();
    if (row == lastDragRow)
        return;
    lastDragRow = row;
    const QModelIndex index = model()->index(row, 0);
    if (!index.isValid())
        return;
    selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    emit selectCategory_Signal(index);
}

void CAPlayListListWidget::dragLeaveEvent(QDragLeaveEvent *) { }

void CAPlayListListWidget::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    qDebug() << "text:" << data->text();
    qDebug() << "urls:" << data->urls();
    qDebug() << "formats:" << data->formats();
    qDebug() << "imageData:" << data->imageData();
    if (!data->hasFormat(QStringLiteral("text/uri-list"))) {
        event->ignore();
        return;
    }
    lastDragRow = -1;
    event->accept();
    event->setDropAction(Qt::CopyAction);

    QList<QUrl> urls = data->urls();
    if (urls.isEmpty())
        return;
    QString path = urls.first().toLocalFile();
    // A photo dragged out of the web page: the page announced its URL before the drag, and that is
    // what counts, not the page's own drag data.
    if (path.isEmpty() && !pendingDropUrl.isEmpty()) {
        path = pendingDropUrl;
        pendingDropUrl.clear();
        urls = {QUrl(path)};
    }
    const QFileInfo info(path);
    if (!path.isEmpty() && info.isDir()) {
        if (COMessageBox::yesNo(
                QStringLiteral("Copy to Playlist."), QStringLiteral("Copy these photos to a new Playlist?"))
            == QMessageBox::Yes)
            emit addFolderToUser_Signal(info.absoluteFilePath());
        return;
    }
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    const QModelIndex target = model()->index(selected.isEmpty() ? 0 : selected.first().row(), 0);
    selectionModel()->select(target, QItemSelectionModel::ClearAndSelect);
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    emit addImagesToUser_Signal(target.data(CABrowser::InfoRole).toString(), urls);
}

QMimeData *CAPlayListListWidget::mimeData(const QList<QListWidgetItem *> items) const
{
    return uriListOf(items);
}

// The playlist pane of the main window: the strip of playlist tiles, the photo grid of the selected
// playlist and the commands on both. A playlist is a folder of the playlist folder; the workers
// report its photos back to the slots here, on the GUI thread.

QString CABrowser::playlistPath(const QString &playlist)
{
    return FileLocations::playlistFolder + "/" + playlist;
}

QListWidgetItem *CABrowser::emptyPlaceholder()
{
    auto *item = new QListWidgetItem(QIcon(QStringLiteral(":/images/empty-playlist.png")), QString());
    item->setFlags(Qt::NoItemFlags);
    item->setData(InfoRole, kEmptyFlag);
    return item;
}

QListWidgetItem *CABrowser::playlistItem(const QString &playlist) const
{
    for (int row = 0; row < ui->playlistListWidget->count(); ++row) {
        QListWidgetItem *item = ui->playlistListWidget->item(row);
        if (item->data(InfoRole).toString() == playlist)
            return item;
    }
    return nullptr;
}

CAPlaylistItemWidget *CABrowser::playlistTile(QListWidgetItem *item) const
{
    return item ? qobject_cast<CAPlaylistItemWidget *>(ui->playlistListWidget->itemWidget(item)) : nullptr;
}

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
    store->clearActives();
    const QString selected = getSelectedCategory();
    if (!selected.isEmpty())
        store->setActive(selected, true);
}

void CABrowser::newCategory_Slot(bool fromCatalog, QString category, QString path, bool)
{
    if (fromCatalog || category.isEmpty())
        return;
    auto *item = new QListWidgetItem;
    item->setSizeHint(QSize(120, 120));
    item->setFlags(item->flags() | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    item->setData(InfoRole, category);
    ui->playlistListWidget->addItem(item);
    ui->playlistListWidget->setItemWidget(item, new CAPlaylistItemWidget(this, category, path));
    playlistNames.append(category);

    if (Settings::getString(kSelectedPlaylistKey, QStringLiteral("Favorites")) == category) {
        item->setSelected(true);
        ui->playlistListWidget->scrollToItem(item, QAbstractItemView::EnsureVisible);
        selectPlaylist_Slot(category);
    }
}

void CABrowser::newFile_Slot(QString category, QString url)
{
    const bool isPhoto = !url.startsWith(kEmptyFlag);
    QListWidget *grid = ui->playListImageListWidget;
    if (Settings::getString(kSelectedPlaylistKey, QString()) == category && !shownPhotos.contains(url)) {
        const int count = grid->count();
        if (isPhoto) {
            if (count == 1 && grid->item(0)->data(InfoRole).toString().startsWith(kEmptyFlag))
                grid->clear();
            shownPhotos.append(url);
            auto *item = new QListWidgetItem;
            item->setSizeHint(QSize(256, 164));
            item->setFlags(item->flags() | Qt::ItemIsSelectable | Qt::ItemIsEditable);
            item->setData(InfoRole, url);
            grid->addItem(item);
            auto *tile = new CACompositeWidget(nullptr, url, false, false);
            connect(tile, SIGNAL(photoClicked_Signal(QString, QString, QString, QString)), this,
                SLOT(photoClicked_Slot(QString, QString, QString, QString)));
            tile->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(tile, SIGNAL(customContextMenuRequested(QPoint)), this, SLOT(rightClickImage_Slot(QPoint)));
            grid->setItemWidget(item, tile);
        } else if (count == 0) {
            grid->addItem(emptyPlaceholder());
        }
    }
    if (isPhoto) {
        if (CAPlaylistItemWidget *tile = playlistTile(playlistItem(category)))
            tile->setImage(url, false);
    }
}

void CABrowser::selectPlaylist_Slot(QString playlist)
{
    ui->playlistLabel->setText(QStringLiteral("Playlist: ") + playlist);
    ui->playListImageListWidget->clear();
    shownPhotos.clear();
    Settings::set(kSelectedPlaylistKey, playlist);
    if (playlist.contains(QLatin1String("Favorites")))
        Favorites::sync();
    CALocalImages::getInstance()->fetchImages(playlistPath(playlist));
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
    for (const char *mark : {".", ":", "?", "!"})
        name.remove(QLatin1String(mark));
    // What is left empty names the playlist folder itself, which exists.
    if (name.isEmpty() || QFileInfo::exists(playlistPath(name))) {
        showNameTaken();
        return;
    }
    if (!ImageRecord::isPlainFileName(name)) {
        qDebug() << "CABrowser::addCategory_Slot(), refused, not a plain file name:" << name;
        return;
    }
    QDir().mkpath(playlistPath(name));
    ImageStore::getInstance()->setActive(name, true);
    Settings::set(kSelectedPlaylistKey, name);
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
    if (!ImageRecord::isPlainFileName(newName)) {
        qDebug() << "CABrowser::renamePlaylist_Slot(), refused, not a plain file name:" << newName;
        return;
    }
    if (QFileInfo::exists(playlistPath(newName))) {
        showNameTaken();
        return;
    }
    ui->playlistLabel->setText(QStringLiteral("Playlist: ") + newName);
    QListWidgetItem *item = getSelectedListWidgetItem();
    item->setData(InfoRole, newName);
    if (CAPlaylistItemWidget *tile = playlistTile(item))
        tile->setTitle(newName);
    renamePlaylist(oldName, newName);
    // The grid's photos still name the old folder: the playlist is shown afresh under its new name,
    // which is also the one the next listing selects.
    if (QFileInfo(playlistPath(newName)).isDir())
        postPlaylist();
}

void CABrowser::renamePlaylist(QString oldName, QString newName)
{
    if (oldName == newName || playlistNames.contains(newName))
        return;
    QDir().rename(playlistPath(oldName), playlistPath(newName));
    playlistNames.removeAll(oldName);
    playlistNames.append(newName);
    ImageStore *store = ImageStore::getInstance();
    store->setActive(newName, store->isActive(oldName));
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
    if (ImageRecord::isPlainFileName(name))
        FileLocations::rmdir(playlistPath(name));
    else
        qDebug() << "CABrowser::removeCategory_Slot(), not a plain file name, nothing deleted:" << name;
    playlistNames.removeAll(name);
    QListWidget *strip = ui->playlistListWidget;
    // The selected tile goes, which a listing selects without making it the current one.
    delete strip->takeItem(strip->row(getSelectedListWidgetItem()));
    strip->setCurrentIndex(QModelIndex());
    strip->clearSelection();
    strip->setCurrentRow(0);
    if (QListWidgetItem *first = strip->item(0))
        playlistListClicked_Slot(first);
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
        if (record.getOriginalFilepath() != kEmptyFlag)
            list << record.getOriginalFilepath();
    }
    return list;
}

void CABrowser::showPhotoBrowser_Slot()
{
    if (ui->playListImageListWidget->count() == 0)
        return;
    showPhotoBrowser(ui->playListImageListWidget->item(0)->data(InfoRole).toString());
    imageWindow->startSlideShow_Slot();
}

void CABrowser::showPhotoBrowser(QString info)
{
    ImageRecord record;
    record.setInfo(info);
    const QStringList list = formPlaylistUrlList();
    if (list.isEmpty()) {
        COMessageBox::show(QStringLiteral("Playlists"), QStringLiteral("Please add photos to this playlist."));
        return;
    }
    const int index = qMax(0, list.indexOf(record.getOriginalFilepath()));
    imageWindow->setUrls(list, index);
    imageWindow->show();
}

void CABrowser::playScreenSaver_Slot()
{
    const QString selected = getSelectedCategory();
    Settings::set(kSelectedPlaylistKey, selected);
    postActiveList();
    if (ImageStore::getInstance()->count() == 0) {
        COMessageBox::show(QStringLiteral("Play"),
            QStringLiteral("Select at least one playlist with at least one photo to run the Screensaver."));
        return;
    }
    Analytics::playScreenSaver();
    MacOS::startScreenSaver();
}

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
        for (QListWidgetItem *item : selected)
            deletePhoto(item->data(InfoRole).toString());
    } else if (targets.contains(chosen)) {
        bool first = true;
        for (QListWidgetItem *item : selected) {
            ui->playListImageListWidget->removeItemWidget(item);
            addImageToUserFiles(targets.value(chosen), item->data(InfoRole).toString(), false, false, first);
            first = false;
        }
    } else {
        return;
    }
    postPlaylist();
}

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
            addImageToUserFiles(dialog.getCategory(), url, false, false, false);
            postPlaylist();
        }
    } else if (action == QLatin1String("delete")) {
        deletePhoto(url);
        postPlaylist();
    }
}

// Adding, moving and deleting photos.

void CABrowser::addImageToUserFiles(QString category, QString info, bool copy, bool setWallpaper, bool showMessage)
{
    ImageRecord record;
    record.setInfo(info);
    if (!record.isJpg())
        return;
    qDebug() << "CABrowser::addImageToUserFiles(), category: " << category << " uuid: " << record.getUuid();
    const QString name = record.getBasename();
    if (!ImageRecord::isPlainFileName(category) || !ImageRecord::isPlainFileName(name)) {
        qDebug() << "CABrowser::addImageToUserFiles(), refused, not a plain file name:" << category << name;
        return;
    }
    const QString destination = playlistPath(category) + "/" + name;
    if (QFileInfo::exists(destination)) {
        if (setWallpaper)
            WallpaperManager::getInstance()->SetWallpaperFromFile(destination);
        return;
    }
    const QDir folder = QFileInfo(destination).absoluteDir();
    if (!folder.exists()) {
        QDir().mkpath(folder.absolutePath());
        ImageStore::getInstance()->setActive(category, true);
        newCategory_Slot(false, folder.dirName(), folder.absolutePath(), false);
    }
    if (record.fromCatalog()) {
        CAFileGetter::getInstance()->fetchFile(
            QStringLiteral("notused"), record.getOriginalUrl(), destination, setWallpaper);
        if (category == QLatin1String("Favorites"))
            Favorites::addFavorite(record.uuid);
        if (showMessage)
            COMessageBox::showX(QStringLiteral("Success!"),
                QStringLiteral("Photo(s) have been moved to ") + category + QStringLiteral(" Playlist"), false,
                kMoveFeedbackKey);
    } else {
        localAddImageToUserFiles(category, record, copy, setWallpaper, showMessage, destination);
    }
    QGuiApplication::restoreOverrideCursor();
}

void CABrowser::addImagesToUserFiles(QString category, QList<QUrl> urls, bool copy, bool setWallpaper)
{
    bool first = true;
    for (const QUrl &url : qAsConst(urls)) {
        addImageToUserFiles(category, url.toString(), copy, setWallpaper, first);
        first = false;
    }
}

void CABrowser::localAddImageToUserFiles(
    QString category, ImageRecord &record, bool copy, bool setWallpaper, bool showMessage, QString destination)
{
    const QString source = record.getOriginalFilepath();
    if (source.startsWith(QLatin1String("file://"))) {
        QFile::copy(QUrl(source).toLocalFile(), destination);
    } else if (!QDir::isAbsolutePath(source)) {
        qDebug() << "CABrowser::localAddImageToUserFiles(), refused, not a local photo:" << source;
        return;
    } else if (copy || !isInside(source, FileLocations::playlistFolder)) {
        // Only photos of the playlists are ever moved; a file from elsewhere stays where it is.
        QFile::copy(source, destination);
    } else if (QFile::rename(source, destination)) {
        // The scanner lists the newest first, so a moved photo leads its new playlist.
        QFile moved(destination);
        if (moved.open(QIODevice::ReadOnly)) {
            const QDateTime now = QDateTime::currentDateTime();
            moved.setFileTime(now, QFileDevice::FileModificationTime);
            moved.setFileTime(now, QFileDevice::FileAccessTime);
        }
    }
    if (showMessage)
        COMessageBox::showX(QStringLiteral("Playlist"),
            QStringLiteral("Photo(s) have been moved/added to your ") + category + QStringLiteral(" Playlist"), false,
            kMoveFeedbackKey);
    const QString thumbnail = Resizer::createThumbnail(destination);
    newFile_Slot(category, thumbnail);
    setPlaylistPhoto(category, thumbnail);
    if (setWallpaper)
        WallpaperManager::getInstance()->SetWallpaperFromFile(destination);
}

void CABrowser::setPlaylistPhoto(QString playlist, QString thumbnail)
{
    if (CAPlaylistItemWidget *tile = playlistTile(playlistItem(playlist)))
        tile->setImage(thumbnail, true);
}

void CABrowser::addImagesToUser_Slot(QString category, QList<QUrl> urls)
{
    addImagesToUserFiles(category, urls, false, false);
    for (const QUrl &url : qAsConst(urls)) {
        ImageRecord record;
        record.setInfo(url.toString());
        QListWidgetItem *item = playlistItem(record.getCategory());
        if (!item)
            continue;
        if (CAPlaylistItemWidget *tile = playlistTile(item))
            tile->clearImage();
        selectPlaylist_Slot(record.getCategory());
        ui->playlistListWidget->setCurrentItem(item);
    }
}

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
    const QFileInfoList files
        = QDir(folder.absoluteFilePath()).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    const QString target = playlistPath(name);
    if (QFileInfo::exists(target)) {
        showNameTaken();
        return;
    }
    QDir().mkpath(target);
    newCategory_Slot(false, name, target, false);
    for (const QFileInfo &file : files) {
        if (file.suffix() == QLatin1String("jpg") || file.suffix() == QLatin1String("JPG"))
            QFile::copy(file.absoluteFilePath(), target + "/" + file.fileName());
    }
    refreshPlaylists();
}

void CABrowser::deletePhoto(QString info)
{
    ImageRecord record;
    record.setInfo(info);
    Favorites::removeFavorite(record.uuid);
    const QString cache = FileLocations::panorellFolder + "/" + ImageRecord::kPlaylistCache;
    const QPair<QString, QString> files[]
        = {{record.getOriginalFilepath(), FileLocations::playlistFolder}, {record.getThumbnailFilepath(), cache}};
    for (const auto &file : files) {
        if (isInside(file.first, file.second))
            QFile::remove(file.first);
        else if (!file.first.isEmpty())
            qDebug() << "CABrowser::deletePhoto(), refused, not a file of the playlists:" << file.first;
    }
}

void CABrowser::postPlaylist()
{
    QListWidgetItem *item = getSelectedListWidgetItem();
    if (!item)
        return;
    if (CAPlaylistItemWidget *tile = playlistTile(item))
        tile->clearImage();
    selectPlaylist_Slot(item->data(InfoRole).toString());
}

void CABrowser::imageListDoubleClicked_Slot(QListWidgetItem *item)
{
    if (item)
        addImageToUserFiles(QStringLiteral("Wallpaper"), item->data(InfoRole).toString(), true, true, false);
}
