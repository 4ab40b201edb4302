#pragma once

#include <QList>
#include <QListWidget>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVector>

#include <functional>

class QDragMoveEvent;
class QMimeData;
class QString;

// The photo grid of the playlist view. Photos dragged out of it carry their info strings as URLs, so a
// drop on the playlist strip moves them into the tile's playlist.
//
// A playlist may hold ten thousand photos, so the grid keeps a photo tile (a widget with its picture
// and buttons) only for the items in view: a tile is made when its item scrolls into view and
// dropped once it is a screen away. Photos reported one by one go into the grid in batches, each laid
// out once, the batches growing with the grid.
class CAListWidget : public QListWidget
{
    Q_OBJECT
public:
    // Makes the tile of a photo item; the grid takes it over.
    using TileMaker = std::function<QWidget *(QListWidgetItem *item)>;

    explicit CAListWidget(QWidget *parent = nullptr);
    ~CAListWidget() override;

    // The drag data of `items`: a URI list of each item's CABrowser::InfoRole text as `urlOf` makes it
    // a URL. The playlist strip's drags are made the same way.
    static QMimeData *uriListOf(const QList<QListWidgetItem *> &items, QUrl (*urlOf)(const QString &));

    void setTileMaker(TileMaker maker);
    bool hasTileMaker() const { return bool(makeTile); }
    // Appends the photo item `item` with the next batch; the grid owns it from now on. Clearing the
    // grid drops the items still waiting.
    void addPhotoItem(QListWidgetItem *item);
    // Items given to addPhotoItem that are not in the grid yet.
    int waitingCount() const { return waiting.size(); }

    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

protected:
    void dragMoveEvent(QDragMoveEvent *event) override;
    QMimeData *mimeData(const QList<QListWidgetItem *> items) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;

private:
    // A tile is a child of the viewport placed over its item, not an item widget of the view: the view
    // lays the whole grid out again for each item widget set, which would also put back every tile the
    // user dropped at a free place.
    struct Tile
    {
        QPersistentModelIndex index;
        QPointer<QWidget> widget;
    };

    void insertWaiting();
    void dropWaiting();
    void placeTiles();
    // Drops the tiles a screen away from the view and makes those of the items in it; `place` first
    // puts every tile over its item, after a layout.
    void updateTiles(bool place);
    QWidget *tileOf(const QModelIndex &index) const;
    static void release(QWidget *tile);

    TileMaker makeTile;
    QList<QListWidgetItem *> waiting;
    QTimer batchTimer;
    QVector<Tile> tiles;
    bool updatingTiles = false;
};
