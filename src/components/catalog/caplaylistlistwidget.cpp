#include "components/catalog/caplaylistlistwidget.h"

#include "components/catalog/cabrowser.h"
#include "components/catalog/calistwidget.h"
#include "core/comessagebox.h"

#include <QChildEvent>
#include <QDebug>
#include <QDir>
#include <QDrag>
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

void CAPlayListListWidget::setPageView(QObject *view)
{
    if (pageView)
        pageView->removeEventFilter(this);
    pageView = view;
    if (view)
        view->installEventFilter(this);
}

// The view's drag is an object it owns for the length of the drag, deleted once the drag ended, on a
// drop anywhere, Escape, or a drag the system never started.
bool CAPlayListListWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == pageView && event->type() == QEvent::ChildAdded) {
        // Announced while it is being made: only once made can it be told from any other child.
        const QPointer<QObject> child = static_cast<QChildEvent *>(event)->child();
        QMetaObject::invokeMethod(
            this,
            [this, child] {
                if (auto *drag = qobject_cast<QDrag *>(child.data()))
                    connect(drag, &QObject::destroyed, this, [this] { pendingDropUrl.clear(); });
            },
            Qt::QueuedConnection);
    }
    return QListWidget::eventFilter(watched, event);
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
    if (!pageView || event->source() != pageView)
        pendingDropUrl.clear();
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
    if (!dropData(event->mimeData(), event->source())) {
        event->ignore();
        return;
    }
    event->accept();
    event->setDropAction(Qt::CopyAction);
}

bool CAPlayListListWidget::dropData(const QMimeData *data, const QObject *source)
{
    qDebug() << "text:" << data->text();
    qDebug() << "urls:" << data->urls();
    qDebug() << "formats:" << data->formats();
    qDebug() << "imageData:" << data->imageData();
    // Announced for this drag only if the drag comes from the page.
    const QString announced = pageView && source == pageView ? pendingDropUrl : QString();
    pendingDropUrl.clear();
    if (!data->hasFormat(QStringLiteral("text/uri-list")))
        return false;
    lastDragRow = -1;

    QList<QUrl> urls = data->urls();
    if (urls.isEmpty())
        return true;
    QString path = urls.first().toLocalFile();
    // A photo dragged out of the web page: the page announced its URL before the drag, and that is
    // what counts, not the page's own drag data.
    if (path.isEmpty() && !announced.isEmpty()) {
        path = announced;
        urls = {QUrl(path)};
    }
    QString folder;
    if (isFolderDrop(path, &folder)) {
        if (!folder.isEmpty())
            emit addFolderToUser_Signal(folder);
        return true;
    }
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    const QModelIndex target = model()->index(selected.isEmpty() ? 0 : selected.first().row(), 0);
    selectionModel()->select(target, QItemSelectionModel::ClearAndSelect);
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    emit addImagesToUser_Signal(target.data(CABrowser::InfoRole).toString(), urls);
    return true;
}

QMimeData *CAPlayListListWidget::mimeData(const QList<QListWidgetItem *> items) const
{
    return CAListWidget::uriListOf(items, urlOfPlaylistName);
}
