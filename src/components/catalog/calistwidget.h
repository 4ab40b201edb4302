#pragma once

#include <QList>
#include <QListWidget>
#include <QUrl>

class QDragMoveEvent;
class QMimeData;
class QString;

// The photo grid of the playlist view. Photos dragged out of it carry their info strings as URLs, so a
// drop on the playlist strip moves them into the tile's playlist.
class CAListWidget : public QListWidget
{
    Q_OBJECT
public:
    explicit CAListWidget(QWidget *parent = nullptr);

    // The drag data of `items`: a URI list of each item's CABrowser::InfoRole text as `urlOf` makes it
    // a URL. The playlist strip's drags are made the same way.
    static QMimeData *uriListOf(const QList<QListWidgetItem *> &items, QUrl (*urlOf)(const QString &));

protected:
    void dragMoveEvent(QDragMoveEvent *event) override;
    QMimeData *mimeData(const QList<QListWidgetItem *> items) const override;
};
