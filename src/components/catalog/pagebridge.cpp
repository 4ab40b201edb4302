#include "pagebridge.h"

#include "cabrowser.h"
#include "networkmanager.h"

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
        NetworkManager network;
        serviceUrl = network.getServiceUrl();
    }
    const QUrl service(serviceUrl, QUrl::TolerantMode);
    if (!page.isValid() || page.host().isEmpty() || service.host().isEmpty())
        return false;
    const auto defaultPort = [](const QUrl &url) { return url.scheme() == QLatin1String("https") ? 443 : 80; };
    return page.scheme() == service.scheme() && page.host().compare(service.host(), Qt::CaseInsensitive) == 0
        && page.port(defaultPort(page)) == service.port(defaultPort(service));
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
