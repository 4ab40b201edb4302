#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class CABrowser;
class QUrl;

// The script object `native_bridge` that the main window's pages call. It carries the three calls
// the pages make and nothing else: offering the window itself would hand every page its slots and
// those of QWidget (close, hide, deleteLater, the playlist commands with their paths).
class PageBridge : public QObject
{
    Q_OBJECT
public:
    explicit PageBridge(CABrowser *browser);

    // True for a page of the service's own origin (scheme, host and port of the service base URL):
    // only such pages get the bridge.
    static bool isServicePage(const QUrl &page);

    Q_INVOKABLE QStringList loadFavorites();
    Q_INVOKABLE void photoClicked(QString channel, QString uuid, QString url, QString action);
    Q_INVOKABLE void nextDropUrl(QString url);

private:
    CABrowser *browser;
};
