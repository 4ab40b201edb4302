/*
 * Turns focus and drag events on two playlist lists into signals for the chosen row. In the owner
 * list a drag move selects the row under the pointer, and the drop reads that selection to find
 * its target, so the selection links the two steps. A dropped folder is reported by its path,
 * photos together with the target row's name. Both lists report their first selected row again
 * when they gain the focus.
 */
#include "components/catalog/caownerlistview.h"

#include "components/catalog/caplaylistlistwidget.h"

#include <QDebug>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QMimeData>

namespace {

// The index a focus-in reports: the first selected one; invalid for any other event or an empty
// selection.
QModelIndex firstSelectedOnFocusIn(const QAbstractItemView *view, const QFocusEvent *event)
{
    if (event->type() != QEvent::FocusIn || !view->selectionModel())
        return QModelIndex();
    const QModelIndexList selected = view->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? QModelIndex() : selected.first();
}

// NoUpdate in the second call moves the current index without touching the selection that the
// first call has just made.
void selectAlone(QAbstractItemView *view, const QModelIndex &index)
{
    view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

} // namespace

CAOwnerListView::CAOwnerListView(QWidget *parent)
    : QListView(parent)
{
}

void CAOwnerListView::focusInEvent(QFocusEvent *event)
{
    const QModelIndex index = firstSelectedOnFocusIn(this, event);
    if (index.isValid())
        emit selectCategory_Signal(index);
}

void CAOwnerListView::dragEnterEvent(QDragEnterEvent *event)
{
    event->acceptProposedAction();
    // No row of the list is -1, so the first move after entering is handled even on the row where
    // the last drag ended.
    lastDragRow = -1;
}

void CAOwnerListView::dragMoveEvent(QDragMoveEvent *event)
{
    event->acceptProposedAction();
    // With 20-pixel rows, y = 45 gives 45 / 20 = row 2. Past the last row the model returns an
    // invalid index, and the earlier selection stays.
    const int row = event->pos().y() / kRowHeight;
    if (row == lastDragRow)
        return;
    lastDragRow = row;
    const QModelIndex index = model() ? model()->index(row, 0) : QModelIndex();
    if (!index.isValid())
        return;
    selectAlone(this, index);
    emit selectCategory_Signal(index);
}

void CAOwnerListView::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!data->hasFormat(QStringLiteral("text/uri-list"))) {
        event->ignore();
        return;
    }
    lastDragRow = -1;
    event->setDropAction(Qt::CopyAction);
    event->accept();

    const QList<QUrl> urls = data->urls();
    qDebug() << "urls:" << urls;
    if (urls.isEmpty())
        return;
    QString folder;
    // True also when the user answers No; the folder is then empty, and the drop ends here without
    // being taken for photos.
    if (CAPlayListListWidget::isFolderDrop(urls.first().toLocalFile(), &folder)) {
        if (!folder.isEmpty())
            emit addFolderToUser_Signal(folder);
        return;
    }
    if (!model())
        return;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    // With nothing selected, the photos go to the first row.
    const QModelIndex target = model()->index(selected.isEmpty() ? 0 : selected.first().row(), 0);
    // An empty list has no row to take the photos; an empty name would stand for the playlist folder.
    if (!target.isValid())
        return;
    selectAlone(this, target);
    emit addImagesToUser_Signal(target.data(Qt::DisplayRole).toString(), urls);
}

CACatalogListView::CACatalogListView(QWidget *parent)
    : QListView(parent)
{
}

void CACatalogListView::focusInEvent(QFocusEvent *event)
{
    const QModelIndex index = firstSelectedOnFocusIn(this, event);
    if (index.isValid())
        emit selectCategory_Signal(index);
}
