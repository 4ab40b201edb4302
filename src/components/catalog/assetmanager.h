#pragma once

#include <QString>
#include <QVariantList>

#include <memory>

class NetworkManager;

// Pages through the service's photo list and fetches one picture at a time. Blocking: each call waits
// for its replies on the calling thread.
class AssetManager
{
public:
    AssetManager();
    ~AssetManager();
    AssetManager(const AssetManager &) = delete;
    AssetManager &operator=(const AssetManager &) = delete;

    // The "assets" list of one page; empty when the request fails or the reply holds no list.
    QVariantList fetchPage(int page, int count);
    // Fetches the picture of the first asset of page `page` into the program's cache and returns its
    // path; empty when the page request fails, no asset names a URL, or the download fails.
    QString nextPictureUrl();

    // Where nextPictureUrl() puts the picture.
    static QString picturePath();

private:
    std::unique_ptr<NetworkManager> networkManager;
    int page = 1;
};
