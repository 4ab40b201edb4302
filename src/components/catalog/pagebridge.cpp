/*
 * Passes each page call straight on to the browser window, which is also the bridge's QObject
 * parent and deletes it, so the bridge needs no cleanup of its own.
 */
#include "components/catalog/pagebridge.h"

#include "components/catalog/cabrowser.h"
#include "core/webaddress.h"
#include "io/networkmanager.h"

#include <QUrl>

PageBridge::PageBridge(CABrowser *browser)
    : QObject(browser)
    , browser(browser)
{
    setObjectName(QStringLiteral("native_bridge"));
}

bool PageBridge::isServicePage(const QUrl &page)
{
    QString serviceUrl;
    {
        // The address is asked for anew on each call, and the manager is gone before the
        // comparison.
        NetworkManager network;
        serviceUrl = network.getServiceUrl();
    }
    return WebAddress::sameOrigin(page, QUrl(serviceUrl, QUrl::TolerantMode));
}

QStringList PageBridge::loadFavorites()
{
    return browser->loadFavorites();
}

void PageBridge::photoClicked(QString channel, QString uuid, QString url, QString action)
{
    browser->photoClicked(channel, uuid, url, action);
}

void PageBridge::nextDropUrl(QString url)
{
    browser->nextDropUrl(url);
}
