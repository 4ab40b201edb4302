#include "components/catalog/calistwidget.h"

#include "components/catalog/cabrowser.h"

#include <QDragMoveEvent>
#include <QMimeData>
#include <QString>

namespace {

// A grid item's info string as a URL whose path is that string, so that it comes back unchanged from
// the drop, whatever characters a file name holds ("#", "%", "?").
QUrl urlOfInfo(const QString &info)
{
    QUrl url;
    url.setPath(info, QUrl::DecodedMode);
    return url;
}

} // namespace

CAListWidget::CAListWidget(QWidget *parent)
    : QListWidget(parent)
{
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

void CAListWidget::dragMoveEvent(QDragMoveEvent *event)
{
    event->acceptProposedAction();
}

QMimeData *CAListWidget::mimeData(const QList<QListWidgetItem *> items) const
{
    return uriListOf(items, urlOfInfo);
}
