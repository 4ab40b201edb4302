#pragma once

#include <QString>

// A photo of the service as its REST replies describe it.
class Photo
{
public:
    Photo() = default;

    QString uuid;
    QString title;
    QString description;
    QString url;
    QString thumbnailUrl;
    QString authorName;
    QString location;
    QString takenAt;
};
