#include "cabrowserpane.h"
#include "cabrowser.h"
#include "ui_cabrowser.h"

#include "cafilegetter.h"
#include "caplaylistleadimage.h"
#include "favorites.h"
#include "filelocations.h"
#include "imagerecord.h"
#include "imagestore.h"
#include "progressdialog.h"
#include "wallpapermanager.h"

#include <QComboBox>
#include <QDebug>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>

CAListWidget::CAListWidget(QWidget *parent)
    : QListWidget(parent)
{
}

CAPlayListListWidget::CAPlayListListWidget(QWidget *parent)
    : QListWidget(parent)
{
}

ImageWindow::ImageWindow(QWidget *parent)
    : QDialog(parent)
{
}

AddToPlaylistDialog::AddToPlaylistDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AddToPlaylistDialog"));
    setWindowTitle(QStringLiteral("Add to Playlist"));
    setWindowModality(Qt::WindowModal);
    setModal(true);
    resize(400, 300);

    auto *label = new QLabel(QStringLiteral("Add to Playlist:"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(30, 35, 121, 19);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    comboBox = new QComboBox(this);
    comboBox->setObjectName(QStringLiteral("comboBox"));
    comboBox->setGeometry(155, 30, 226, 26);
    auto *buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setGeometry(85, 255, 301, 32);
    connect(buttonBox, SIGNAL(accepted()), this, SLOT(accept()));
    connect(buttonBox, SIGNAL(rejected()), this, SLOT(reject()));
}

void AddToPlaylistDialog::addCategory(QString name)
{
    comboBox->addItem(name);
}

QString AddToPlaylistDialog::getCategory() const
{
    return comboBox->currentText();
}

// The main window's pane members in their first form: what the frame and the page bridge rely on.
// The slots left empty belong to the pane's commands and are filled there.

void CABrowser::playlistClicked_Slot() { }

void CABrowser::showPhotoBrowser_Slot() { }

void CABrowser::playScreenSaver_Slot() { }

void CABrowser::photoClicked_Slot(QString, QString, QString, QString) { }

void CABrowser::selectPlaylist_Slot(QString) { }

void CABrowser::selectionChanged(QListView *, QItemSelection, QItemSelection)
{
    postState_Slot();
}

void CABrowser::newCategory_Slot(bool fromCatalog, QString category, QString, bool)
{
    if (fromCatalog || category.isEmpty())
        return;
    auto *item = new QListWidgetItem;
    item->setSizeHint(QSize(120, 120));
    item->setFlags(item->flags() | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    item->setData(InfoRole, category);
    ui->playlistListWidget->addItem(item);
    playlistNames.append(category);
}

void CABrowser::newFile_Slot(QString, QString) { }

void CABrowser::closeProgress_Slot()
{
    ProgressDialog::getInstance()->present(false);
}

void CABrowser::setWallpaper_Slot(QString filename)
{
    WallpaperManager::getInstance()->SetWallpaperFromFile(filename);
}

void CABrowser::addImagesToUser_Slot(QString, QList<QUrl>) { }

void CABrowser::rightClickImage_Slot(QPoint) { }

void CABrowser::addFolderToUser_Slot(QString) { }

void CABrowser::imageListDoubleClicked_Slot(QListWidgetItem *item)
{
    if (item)
        addImageToUserFiles(QStringLiteral("Wallpaper"), item->data(InfoRole).toString(), true, true, false);
}

void CABrowser::itemClicked_Slot(QModelIndex mindex)
{
    ImageStore::getInstance()->setActive(
        mindex.data(Qt::DisplayRole).toString(), mindex.data(Qt::CheckStateRole).toInt() == Qt::Checked);
}

void CABrowser::addCategory_Slot() { }

void CABrowser::renamePlaylist_Slot() { }

void CABrowser::removeCategory_Slot() { }

void CABrowser::playlistListClicked_Slot(QListWidgetItem *item)
{
    if (!item)
        return;
    selectPlaylist_Slot(item->data(InfoRole).toString());
    currentPage = 2;
    showWebView(false);
}

void CABrowser::refreshPlaylists()
{
    playlistNames.clear();
    ui->playlistListWidget->clear();
    CAPlaylistLeadImage::getInstance()->fetchPlaylistLeadFolder(FileLocations::playlistFolder);
}

// Service photos only, for now: they are queued into the playlist's folder.
void CABrowser::addImageToUserFiles(QString category, QString info, bool, bool setWallpaper, bool)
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
    const QString destination = FileLocations::playlistFolder + "/" + category + "/" + name;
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
    }
    QGuiApplication::restoreOverrideCursor();
}
