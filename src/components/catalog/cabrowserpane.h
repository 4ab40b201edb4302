#pragma once

// The list widgets of the playlist pane: the photo grid and the playlist strip.

#include <QDialog>
#include <QList>
#include <QListWidget>
#include <QModelIndex>
#include <QString>
#include <QUrl>

// The pane's dialogs, which the main window and its page bridge reach through this header.
#include "addtoplaylistdialog.h"
#include "imagewindow.h"

class QComboBox;
class QMimeData;

// The photo grid of the playlist view. Photos dragged out of it carry their info strings as URLs, so a
// drop on the playlist strip moves them into the tile's playlist.
class CAListWidget : public QListWidget
{
    Q_OBJECT
public:
    explicit CAListWidget(QWidget *parent = nullptr);

protected:
    void dragMoveEvent(QDragMoveEvent *event) override;
    QMimeData *mimeData(const QList<QListWidgetItem *> items) const override;
};

// The playlist strip along the bottom of the main window, one tile per column. It is the drop target
// for photos and folders: a drag selects the tile under the pointer, and the drop goes to the selected
// tile.
class CAPlayListListWidget : public QListWidget
{
    Q_OBJECT
public:
    // The width of one grid cell of the strip: the drag maps the pointer to a tile with it.
    static constexpr int kCellWidth = 118;

    explicit CAPlayListListWidget(QWidget *parent = nullptr);

    // The photo the web page said it is dragging; the next drop that brings no local file uses it.
    QString pendingDropUrl;
    int lastDragRow = -1;

signals:
    void addImagesToUser_Signal(QString category, QList<QUrl> urls);
    void selectCategory_Signal(QModelIndex index);
    void addFolderToUser_Signal(QString url);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    QMimeData *mimeData(const QList<QListWidgetItem *> items) const override;
};
