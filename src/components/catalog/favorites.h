#pragma once

#include <QStringList>

// The "Favorites" playlist and the account's favourites album on the service, kept equal. The list
// holds the uuids of the favourite photos (a photo's file name without ".jpg"). GUI thread only; the
// requests block it for their length.
class Favorites
{
public:
    static void readFavorites();
    // Tells the service; placing or deleting the photo file is the caller's work.
    static void addFavorite(const QString &uuid);
    static void removeFavorite(const QString &uuid);
    // The photo `uuid` of the "Favorites" playlist was deleted: it is no favourite any more, and the
    // album loses it when it is one the service knows as the album's; the user's own photo was never
    // one, and its name is not sent.
    static void photoDeleted(const QString &uuid);
    // The first run uploads the local favourites once; every later run brings the album's photos into
    // the playlist and deletes the ".jpg" photos the album has dropped. A photo the service never knew
    // as one of the album's (the user's own) is never deleted.
    static void sync();

    static QStringList favorites;

private:
    Favorites() = delete;
};
