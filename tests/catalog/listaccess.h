#pragma once

#include "calistwidget.h"
#include "caplaylistlistwidget.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPoint>

// The list widgets' drag handlers and drag data, as the views' drag and drop machinery calls them.
struct StripAccess : CAPlayListListWidget
{
    using CAPlayListListWidget::dragEnterEvent;
    using CAPlayListListWidget::dragMoveEvent;
    using CAPlayListListWidget::dropEvent;
    using CAPlayListListWidget::mimeData;
};
struct GridAccess : CAListWidget
{
    using CAListWidget::mimeData;
};

inline StripAccess *access(CAPlayListListWidget *strip)
{
    return static_cast<StripAccess *>(strip);
}

// What a drag of `items` out of the photo grid carries.
inline QMimeData *dragDataOf(CAListWidget *grid, const QList<QListWidgetItem *> &items)
{
    return static_cast<GridAccess *>(grid)->mimeData(items);
}

// Drops `data` on the strip's viewport; returns whether the strip accepted it.
inline bool drop(CAPlayListListWidget *strip, const QMimeData *data, QPoint pos = QPoint(10, 10))
{
    QDropEvent event(pos, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
    event.setAccepted(false);
    access(strip)->dropEvent(&event);
    return event.isAccepted() && event.dropAction() == Qt::CopyAction;
}
