#pragma once

#include <QString>

// Maps a saved catalog photo to its category, the name of its "Panorell-<tag>" folder.
class ImageCache
{
public:
    ImageCache() = default;

    // The "Panorell-<tag>" folder name the path runs through, prefix kept; "All" for any other path.
    static QString parseCategory(QString path);
};
