#pragma once

#include <QString>

// Where the program keeps its files. The first construction fixes the paths from the documents
// location; they do not change for the rest of the run.
class FileLocations
{
public:
    FileLocations();
    virtual ~FileLocations();

    static void createStructure();
    static void ensureExists(const QString &path);
    static QString bringToFront();
    // Removes the folder `path` with everything in it; a `path` that is a link is removed as a link.
    // True only when all of it is gone.
    static bool rmdir(const QString &path);

    // The folder from which the cookie jar reads "cookies.ini" and to which it writes it.
    static QString cookieFolder();

    static QString docsFolder;
    static QString panorellFolder;
    static QString playlistFolder;
    static QString favoritesFolder;
    static QString activeFolder;
};
