#pragma once

#include <QList>
#include <QListWidget>
#include <QModelIndex>
#include <QPointer>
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

    // The view whose page announces the photos it drags (see pendingDropUrl).
    void setPageView(QObject *view);

    // The photo the web page said it is dragging. Only a drop of a drag out of the page view that
    // brings no local file uses it; a drag from anywhere else, or the end of the page's drag, forgets it.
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
    // What a drop of `data` from the drag source `source` (null: another program) does; false when
    // the strip takes none of it.
    bool dropData(const QMimeData *data, const QObject *source);
    bool eventFilter(QObject *watched, QEvent *event) override;
    QMimeData *mimeData(const QList<QListWidgetItem *> items) const override;

private:
    QPointer<QObject> pageView;
};
