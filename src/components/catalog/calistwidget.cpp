#include "components/catalog/calistwidget.h"

#include "components/catalog/cabrowser.h"
#include "components/catalog/caworker.h"

#include <QDragMoveEvent>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QString>

#include <utility>

namespace {

// A grid item's info string as a URL whose path is that string, so that it comes back unchanged from
// the drop, whatever characters a file name holds ("#", "%", "?").
QUrl urlOfInfo(const QString &info)
{
    QUrl url;
    url.setPath(info, QUrl::DecodedMode);
    return url;
}

// The longest a reported photo waits for its batch. A batch is laid out with the whole grid, so the
// wait grows with the grid (a tenth of a millisecond a photo): the layouts of a fill then add up to a
// few times the grid's size, where one layout a photo would be its square.
constexpr int kFirstPhotos = 64;

int batchDelayMs(int photos)
{
    return qBound(0, photos / 10, 1000);
}

} // namespace

CAListWidget::CAListWidget(QWidget *parent)
    : QListWidget(parent)
{
    batchTimer.setSingleShot(true);
    connect(&batchTimer, &QTimer::timeout, this, &CAListWidget::insertWaiting);
    // A cleared grid (another playlist selected) takes no photo of the former one.
    connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, &CAListWidget::dropWaiting);
    // Tiles dropped at a free place in the grid follow their items.
    connect(this, &QListView::indexesMoved, this, [this] { updateTiles(true); });
}

CAListWidget::~CAListWidget()
{
    // The list widget empties its model after this class is gone.
    disconnect(model(), nullptr, this, nullptr);
    qDeleteAll(waiting);
}

QMimeData *CAListWidget::uriListOf(const QList<QListWidgetItem *> &items, QUrl (*urlOf)(const QString &))
{
    QList<QUrl> urls;
    for (const QListWidgetItem *item : items)
        urls << urlOf(item->data(CABrowser::InfoRole).toString());
    auto *data = new QMimeData;
    data->setUrls(urls);
    return data;
}

void CAListWidget::setTileMaker(TileMaker maker)
{
    makeTile = std::move(maker);
}

void CAListWidget::addPhotoItem(QListWidgetItem *item)
{
    // The first screenful shows at once.
    if (waiting.isEmpty() && count() < kFirstPhotos) {
        addItem(item);
        return;
    }
    waiting.append(item);
    if (!batchTimer.isActive())
        batchTimer.start(batchDelayMs(count()));
}

void CAListWidget::insertWaiting()
{
    // One layout follows the whole batch, on the next turn of the event loop.
    for (QListWidgetItem *item : std::exchange(waiting, {}))
        addItem(item);
}

void CAListWidget::dropWaiting()
{
    batchTimer.stop();
    qDeleteAll(std::exchange(waiting, {}));
    for (const Tile &tile : qAsConst(tiles))
        release(tile.widget);
    tiles.clear();
}

void CAListWidget::release(QWidget *tile)
{
    if (!tile)
        return;
    // A tile may be the one whose button is being handled.
    tile->hide();
    tile->deleteLater();
}

QWidget *CAListWidget::tileOf(const QModelIndex &index) const
{
    for (const Tile &tile : tiles) {
        if (tile.index == index)
            return tile.widget;
    }
    return nullptr;
}

void CAListWidget::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    for (auto it = tiles.begin(); it != tiles.end();) {
        if (it->index.row() >= start && it->index.row() <= end) {
            release(it->widget);
            it = tiles.erase(it);
        } else {
            ++it;
        }
    }
    QListWidget::rowsAboutToBeRemoved(parent, start, end);
}

void CAListWidget::updateGeometries()
{
    QListWidget::updateGeometries();
    updateTiles(true);
}

void CAListWidget::scrollContentsBy(int dx, int dy)
{
    // The view scrolls its children with it.
    QListWidget::scrollContentsBy(dx, dy);
    updateTiles(false);
}

void CAListWidget::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    QListWidget::scrollTo(index, hint);
    updateTiles(false);
}

void CAListWidget::placeTiles()
{
    for (const Tile &tile : qAsConst(tiles)) {
        if (tile.widget && tile.index.isValid())
            tile.widget->setGeometry(visualRect(tile.index));
    }
}

void CAListWidget::updateTiles(bool place)
{
    // Asking for an item's place may lay the grid out, which comes back here.
    if (!makeTile || updatingTiles)
        return;
    const QScopedValueRollback<bool> busy(updatingTiles, true);
    if (place)
        placeTiles();
    const QRect view = viewport()->rect();
    const QRect keep = view.adjusted(0, -view.height(), 0, view.height());
    for (auto it = tiles.begin(); it != tiles.end();) {
        if (!it->widget || !it->index.isValid() || !visualRect(it->index).intersects(keep)) {
            release(it->widget);
            it = tiles.erase(it);
        } else {
            ++it;
        }
    }
    if (view.isEmpty())
        return;
    // Points half a grid cell apart, the edges included, meet every item that shows in the view.
    const int stepX = qMax(1, gridSize().width() / 2);
    const int stepY = qMax(1, gridSize().height() / 2);
    for (int y = view.top();; y = qMin(y + stepY, view.bottom())) {
        for (int x = view.left();; x = qMin(x + stepX, view.right())) {
            const QModelIndex index = indexAt(QPoint(x, y));
            QListWidgetItem *item = index.isValid() ? itemFromIndex(index) : nullptr;
            if (item && !tileOf(index)
                && !item->data(CABrowser::InfoRole).toString().startsWith(CAWorkerThread::kEmptyFlag)) {
                QWidget *tile = makeTile(item);
                tile->setParent(viewport());
                tile->setGeometry(visualRect(index));
                tile->show();
                tiles.append({QPersistentModelIndex(index), tile});
            }
            if (x >= view.right())
                break;
        }
        if (y >= view.bottom())
            break;
    }
}

void CAListWidget::dragMoveEvent(QDragMoveEvent *event)
{
    event->acceptProposedAction();
}

QMimeData *CAListWidget::mimeData(const QList<QListWidgetItem *> items) const
{
    return uriListOf(items, urlOfInfo);
}
