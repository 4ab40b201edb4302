/*
 * Works on the text of the path alone: "/x/Panorell-Sea/a.jpg" gives "Panorell-Sea", while
 * "/x/Panorell-a.jpg", with no slash after the match, gives "All".
 */
#include "components/catalog/imagecache.h"

QString ImageCache::parseCategory(QString path)
{
    const int start = path.indexOf(QLatin1String("Panorell-"));
    if (start < 0)
        return QStringLiteral("All");
    const QString rest = path.mid(start);
    const int separator = rest.indexOf(QLatin1Char('/'));
    return separator < 0 ? QStringLiteral("All") : rest.left(separator);
}
