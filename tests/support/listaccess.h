#pragma once

#include "components/catalog/calistwidget.h"
#include "components/catalog/caplaylistlistwidget.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPoint>

// The list widgets' drag handlers and drag data, as the views' drag and drop machinery calls them.
// They are protected: reached through pointers to members, so that no widget is cast to a class it
// is not an object of.
struct StripAccess : CAPlayListListWidget
{
    static void dragEnter(CAPlayListListWidget *strip, QDragEnterEvent *event)
    {
        (strip->*&StripAccess::dragEnterEvent)(event);
    }
    static void dragMove(CAPlayListListWidget *strip, QDragMoveEvent *event)
    {
        (strip->*&StripAccess::dragMoveEvent)(event);
    }
    static void drop(CAPlayListListWidget *strip, QDropEvent *event) { (strip->*&StripAccess::dropEvent)(event); }
    static bool dropFrom(CAPlayListListWidget *strip, const QMimeData *data, const QObject *source)
    {
        return (strip->*&StripAccess::dropData)(data, source);
    }
    static QMimeData *mimeDataOf(const CAPlayListListWidget *strip, const QList<QListWidgetItem *> &items)
    {
        return (strip->*&StripAccess::mimeData)(items);
    }
};
struct GridAccess : CAListWidget
{
    using CAListWidget::mimeData;
};

// What a drag of `items` out of the photo grid carries.
inline QMimeData *dragDataOf(const CAListWidget *grid, const QList<QListWidgetItem *> &items)
{
    return (grid->*&GridAccess::mimeData)(items);
}

// Drops `data` on the strip's viewport; returns whether the strip accepted it. A drop event made here
// comes from no drag of this program; with a `source`, the drop is that of a drag out of `source`.
inline bool drop(
    CAPlayListListWidget *strip, const QMimeData *data, QPoint pos = QPoint(10, 10), const QObject *source = nullptr)
{
    if (source)
        return StripAccess::dropFrom(strip, data, source);
    QDropEvent event(pos, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
    event.setAccepted(false);
    StripAccess::drop(strip, &event);
    return event.isAccepted() && event.dropAction() == Qt::CopyAction;
}
