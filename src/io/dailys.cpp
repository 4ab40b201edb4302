/*
 * Asks the service for page one, two assets long, and unpacks its JSON reply.
 */
#include "io/dailys.h"

#include "io/networkmanager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QString>

QVariantList Dailys::requestDailys()
{
    NetworkManager network;
    QMap<QString, QString> query;
    query.insert(QStringLiteral("page"), QStringLiteral("1"));
    query.insert(QStringLiteral("per_page"), QStringLiteral("2"));
    bool ok = false;
    const QByteArray body
        = network.synchronousGet(network.getServiceUrl(), QStringLiteral("/api/v3/assets"), query, &ok);
    if (!ok)
        return {};
    // Malformed JSON gives an empty object, so the lookup yields an invalid QVariant and the type
    // check returns an empty list.
    const QVariant assets = QJsonDocument::fromJson(body).object().toVariantMap().value(QStringLiteral("assets"));
    if (assets.type() != QVariant::List)
        return {};
    return assets.toList();
}
