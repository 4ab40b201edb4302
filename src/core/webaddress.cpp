/*
 * Sorts addresses before they are used. isWeb() is the base test: isLink() widens it to mail
 * links, sameOrigin() turns down a pair unless both pass it, and openLink() hands on only what
 * isLink() accepts.
 */
#include "core/webaddress.h"

#include <QDebug>
#include <QDesktopServices>
#include <QUrl>

namespace WebAddress {

bool isWeb(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool isLink(const QUrl &url)
{
    return isWeb(url) || (url.isValid() && url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0);
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    if (!isWeb(a) || !isWeb(b))
        return false;
    // An https address without a port therefore matches one with port 443, but not one with 8443.
    const auto port
        = [](const QUrl &url) { return url.port(url.scheme().toLower() == QLatin1String("https") ? 443 : 80); };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && port(a) == port(b);
}

bool openLink(const QUrl &url)
{
    if (!isLink(url)) {
        // The scheme only: the rest of such an address may name a local file.
        qDebug() << "WebAddress: a link of the scheme" << url.scheme() << "is not opened";
        return false;
    }
    return QDesktopServices::openUrl(url);
}

} // namespace WebAddress
