/*
 * Makes the playlist strip a drop target and a drag source. Drag moves select the tile under the
 * pointer, and dropEvent() sends the dropped photos to the selected tile, or reports a folder for
 * a new playlist. A drop without a local file falls back on pendingDropUrl, which has to be set
 * before the drop arrives. Tiles dragged out carry their InfoRole text as URLs.
 */
#include "components/catalog/caplaylistlistwidget.h"

#include "components/catalog/cabrowser.h"
#include "components/catalog/calistwidget.h"
#include "core/comessagebox.h"

#include <QDebug>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>

namespace {

QUrl urlOfPlaylistName(const QString &name)
{
    return QUrl(name, QUrl::TolerantMode);
}

} // namespace

CAPlayListListWidget::CAPlayListListWidget(QWidget *parent)
    : QListWidget(parent)
{
}

bool CAPlayListListWidget::isFolderDrop(const QString &path, QString *folder)
{
    // Cleared first, so the caller finds an empty folder both for a path that is no folder and for
    // the answer No.
    folder->clear();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir())
        return false;
    if (COMessageBox::yesNo(QStringLiteral("Copy to Playlist."), QStringLiteral("Copy these photos to a new Playlist?"))
        == QMessageBox::Yes)
        *folder = QDir::cleanPath(info.absoluteFilePath());
    // Yes and No both end here: the drop was a folder and must not go on to be treated as photos.
    return true;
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
    // The scroll bar's value is added as a count of columns, so it has to scroll by whole items,
    // not pixels. With x = 300 and four tiles scrolled off, 300 / 118 + 4 gives row 6.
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

// Leaving the strip keeps the selected tile; the base class's handling is not run.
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
    // Empty when the first URL is not a file URL, as for a picture from a web page.
    QString path = urls.first().toLocalFile();
    // A photo dragged out of the web page: the page announced its URL before the drag, and that is
    // what counts, not the page's own drag data.
    if (path.isEmpty() && !pendingDropUrl.isEmpty()) {
        path = pendingDropUrl;
        // Cleared on use, so a later drop cannot add the same photo again.
        pendingDropUrl.clear();
        // The list is replaced as well, because the signal below sends the list and not the path.
        urls = {QUrl(path)};
    }
    QString folder;
    if (isFolderDrop(path, &folder)) {
        if (!folder.isEmpty())
            emit addFolderToUser_Signal(folder);
        return;
    }
    // The selection left by the last drag move names the target; without one, the first tile is
    // taken.
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    const QModelIndex target = model()->index(selected.isEmpty() ? 0 : selected.first().row(), 0);
    selectionModel()->select(target, QItemSelectionModel::ClearAndSelect);
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    emit addImagesToUser_Signal(target.data(CABrowser::InfoRole).toString(), urls);
}

QMimeData *CAPlayListListWidget::mimeData(const QList<QListWidgetItem *> items) const
{
    return CAListWidget::uriListOf(items, urlOfPlaylistName);
}
