#include "components/catalog/favorites.h"

#include "components/catalog/cafilegetter.h"
#include "components/catalog/imagerecord.h"
#include "core/filelocations.h"
#include "core/settings.h"
#include "core/settingskeys.h"
#include "io/networkmanager.h"

#include <QDebug>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPair>

QStringList Favorites::favorites;

namespace {

const QString kAlbum = QStringLiteral("/api/v3/albums/favorites");

// The favourites the service knows as photos of the album: listed by it at the last synchronisation,
// or taken in by it since. Only those are deleted once the album lacks them. Every other photo of the
// folder is the user's own, moved there or lying in a folder of the user's that "Favorites" links
// to, and the synchronisation never deletes it.
QStringList fromAlbum()
{
    return Settings::get(Keys::kFavoritesFromAlbum);
}

void setFromAlbum(QStringList uuids)
{
    uuids.removeDuplicates();
    Settings::set(Keys::kFavoritesFromAlbum, uuids);
}

QString favoritesFolder()
{
    FileLocations locations;
    return FileLocations::playlistFolder + "/Favorites/";
}

// True when the service took the photo into the album, which it does only for a photo of its own.
bool putFavorite(NetworkManager &network, const QString &uuid)
{
    bool ok = false;
    network.synchronousPut(kAlbum, {{"uuid", uuid}}, &ok);
    return ok;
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
    if (putFavorite(network, uuid))
        setFromAlbum(fromAlbum() << uuid);
}

void Favorites::removeFavorite(const QString &uuid)
{
    favorites.removeAll(uuid);
    QStringList known = fromAlbum();
    if (known.removeAll(uuid) > 0)
        setFromAlbum(known);
    NetworkManager network(nullptr, 0);
    bool ok = false;
    network.synchronousDelete(kAlbum, {{"uuid", uuid}}, &ok);
}

void Favorites::photoDeleted(const QString &uuid)
{
    if (fromAlbum().contains(uuid))
        removeFavorite(uuid);
    else
        favorites.removeAll(uuid);
}

void Favorites::sync()
{
    readFavorites();
    NetworkManager network(nullptr, 0);

    if (Settings::get(Keys::kSyncFavoritesToServer)) {
        // Stored first: a failed upload is not repeated.
        Settings::set(Keys::kSyncFavoritesToServer, false);
        QStringList taken = fromAlbum();
        for (const QString &uuid : qAsConst(favorites)) {
            if (putFavorite(network, uuid))
                taken.append(uuid);
        }
        setFromAlbum(taken);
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
    QStringList album;
    const QJsonArray assets = document.object().value("assets").toArray();
    for (const QJsonValue &asset : assets) {
        const QString uuid = asset.toObject().value("uuid").toString();
        const QString url = asset.toObject().value("url").toString();
        if (ImageRecord::isPlainFileName(uuid))
            album.append(uuid);
        if (favorites.contains(uuid))
            toDelete.removeAll(uuid);
        else
            toFetch.append({uuid, url});
    }

    const QString folder = favoritesFolder();
    const QStringList known = fromAlbum();
    for (const auto &fetch : qAsConst(toFetch)) {
        // The uuid becomes a file name: the service may name only a file inside the playlist.
        if (!ImageRecord::isPlainFileName(fetch.first)) {
            qWarning() << "Favorites::sync(), refused the album's uuid" << fetch.first;
            continue;
        }
        if (!QDir().mkpath(folder))
            qWarning() << "Favorites::sync(), could not create" << folder;
        favorites.append(fetch.first);
        CAFileGetter::getInstance()->fetchFile("notused", fetch.second, folder + fetch.first + ".jpg", false);
    }
    for (const QString &uuid : qAsConst(toDelete)) {
        if (!known.contains(uuid))
            continue;
        const QString file = folder + uuid + ".jpg";
        if (QFileInfo::exists(file) && !QFile::remove(file)) {
            qWarning() << "Favorites::sync(), could not delete" << file;
            continue;
        }
        favorites.removeAll(uuid);
    }
    // What the album holds now is what a later synchronisation deletes once the album lacks it.
    setFromAlbum(album);
}
