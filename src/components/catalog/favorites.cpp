#include "favorites.h"

#include "cafilegetter.h"
#include "filelocations.h"
#include "imagerecord.h"
#include "networkmanager.h"
#include "settings.h"

#include <QDebug>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPair>

QStringList Favorites::favorites;

namespace {

const QString kAlbum = QStringLiteral("/api/v3/albums/favorites");
const QString kSyncKey = QStringLiteral("kSyncFavoritesToServer");

QString favoritesFolder()
{
    FileLocations locations;
    return FileLocations::playlistFolder + "/Favorites/";
}

void putFavorite(NetworkManager &network, const QString &uuid)
{
    bool ok = false;
    network.synchronousPut(kAlbum, {{"uuid", uuid}}, &ok);
}

} // namespace

void Favorites::readFavorites()
{
    favorites.clear();
    const QFileInfoList files
        = QDir(favoritesFolder()).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &file : files) {
        ImageRecord record;
        record.setInfo(file.absoluteFilePath());
        favorites.append(record.getUuid());
    }
}

void Favorites::addFavorite(const QString &uuid)
{
    if (!favorites.contains(uuid))
        favorites.append(uuid);
    NetworkManager network(nullptr, 0);
    putFavorite(network, uuid);
}

void Favorites::removeFavorite(const QString &uuid)
{
    favorites.removeAll(uuid);
    NetworkManager network(nullptr, 0);
    bool ok = false;
    network.synchronousDelete(kAlbum, {{"uuid", uuid}}, &ok);
}

void Favorites::sync()
{
    readFavorites();
    NetworkManager network(nullptr, 0);

    if (Settings::getBoolean(kSyncKey, true)) {
        // Stored first: a failed upload is not repeated.
        Settings::set(kSyncKey, false);
        for (const QString &uuid : qAsConst(favorites))
            putFavorite(network, uuid);
        return;
    }

    bool ok = false;
    const QByteArray body = network.synchronousGet(QString(), kAlbum, &ok);
    if (!ok || body.isEmpty())
        return;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject() || !document.object().value("assets").isArray())
        return;

    QStringList toDelete = favorites;
    QList<QPair<QString, QString>> toFetch;
    const QJsonArray assets = document.object().value("assets").toArray();
    for (const QJsonValue &asset : assets) {
        const QString uuid = asset.toObject().value("uuid").toString();
        const QString url = asset.toObject().value("url").toString();
        if (favorites.contains(uuid))
            toDelete.removeAll(uuid);
        else
            toFetch.append({uuid, url});
    }

    const QString folder = favoritesFolder();
    for (const auto &fetch : qAsConst(toFetch)) {
        // The uuid becomes a file name: the service may name only a file inside the playlist.
        if (!ImageRecord::isPlainFileName(fetch.first)) {
            qWarning() << "Favorites::sync(), refused the album's uuid" << fetch.first;
            continue;
        }
        QDir().mkpath(folder);
        favorites.append(fetch.first);
        CAFileGetter::getInstance()->fetchFile("notused", fetch.second, folder + fetch.first + ".jpg", false);
    }
    for (const QString &uuid : qAsConst(toDelete)) {
        QFile::remove(folder + uuid + ".jpg");
        favorites.removeAll(uuid);
    }
}
