#pragma once

#include <QList>
#include <QListWidget>
#include <QModelIndex>
#include <QString>
#include <QUrl>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;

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

    // A drop whose first URL is `path`: when it names a folder, asks whether to copy its photos to a new
    // playlist and returns true, with `folder` its clean path on Yes (a folder URL may end with a
    // separator, and the playlist is named after its last part) and empty on No. False for anything
    // else. The spare owner view drops folders the same way.
    static bool isFolderDrop(const QString &path, QString *folder);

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
