#pragma once

#include "components/catalog/cacompositewidget.h"
#include "components/catalog/cuclickablelabel.h"

#include <QList>
#include <QListWidget>
#include <QPixmap>

// The grid's items that lie in its viewport, found from the top left one on.
inline QList<QListWidgetItem *> itemsInView(QListWidget *grid)
{
    QList<QListWidgetItem *> shown;
    const QRect view = grid->viewport()->rect();
    QListWidgetItem *first = grid->itemAt(QPoint(4, 4));
    for (int row = first ? grid->row(first) : grid->count(); row < grid->count(); ++row) {
        QListWidgetItem *item = grid->item(row);
        if (!grid->visualItemRect(item).intersects(view))
            break;
        shown << item;
    }
    return shown;
}

// True when each tile in view shows a picture of `size`.
inline bool viewShows(QListWidget *grid, const QSize &size, int *pictures)
{
    const QList<QListWidgetItem *> shown = itemsInView(grid);
    int count = 0;
    for (QListWidgetItem *item : shown) {
        auto *tile = qobject_cast<CACompositeWidget *>(grid->itemWidget(item));
        const CUClickableLabel *label = tile ? tile->findChild<CUClickableLabel *>() : nullptr;
        const QPixmap *pixmap = label ? label->pixmap() : nullptr;
        if (pixmap && pixmap->size() == size)
            ++count;
    }
    *pictures = count;
    return !shown.isEmpty() && count == shown.size();
}
