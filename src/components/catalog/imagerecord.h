#pragma once

#include <QString>

// The names of one photo: given any one of its photo path, its thumbnail path or its service URL,
// the record derives the others. These rules are the only place where photos, thumbnails and URLs
// are mapped onto each other, so every component that needs another name of a photo asks a record.
class ImageRecord
{
public:
    static const QString kPlaylistCache;
    static const QString kCatalogCache;

    ImageRecord() = default;

    void setInfo(const QString &info);
    void setInfo(const QString &category, const QString &uuid, const QString &url);

    QString getOriginalFilepath() const { return originalFilepath; }
    QString getThumbnailFilepath() const { return thumbnailFilepath; }
    QString getCategory() const { return category; }
    QString getBasename() const;
    // The file name without its last four characters: what callers use as the photo's uuid.
    QString getUuid() const;
    bool fromCatalog() const { return thumbnailFilepath.isEmpty(); }
    bool isJpg() const;
    QString getOriginalUrl() const { return originalUrl; }
    QString getThumbnailUrl() const { return thumbnailUrl; }

    // True when `name` can stand as one file or folder name inside a folder of ours: not empty, not
    // "." or "..", and free of "/", "\" and NUL. Uuids and names that come from the service or a page
    // pass this test before they become part of a path.
    static bool isPlainFileName(const QString &name);

    QString uuid;
    QString category;
    QString originalUrl;
    QString originalFilepath;
    QString thumbnailUrl;
    QString thumbnailFilepath;
};
