#pragma once

#include "core/singleton.h"

#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QRandomGenerator>
#include <QString>

#include <functional>

// The playlists' active flags, kept in "active.xml" in the data folder, and the photo files of the
// active playlists, from which the wallpaper engine draws at random. Where the system has a photo
// screensaver (macOS), the listed photos are mirrored into the active photos folder it shows.
// Used on the GUI thread only.
class ImageStore
{
public:
    static constexpr int kMaxFilesPerPlaylist = 1002;

    static ImageStore *getInstance();

    // The program uses getInstance(). A store of its own, on a file and with a screensaver condition
    // of the caller's choosing, serves tests of the mirror on every system.
    ImageStore(const QString &storePath, std::function<bool()> photoScreensaverAvailable);
    ~ImageStore();
    ImageStore(const ImageStore &) = delete;
    ImageStore &operator=(const ImageStore &) = delete;

    void setActive(const QString &playlist, bool active);
    bool isActive(const QString &playlist) const;
    // Leaves the file list and the mirror as they are: the caller follows with setActive.
    void clearActives();
    int activePlaylistsCount() const;
    int count() const;
    QString nextFile();

    // The list index for one random value r (0 to 2^31-1) among n files, in the single-precision
    // arithmetic the wallpaper choice has always used, clamped into the list.
    static int indexFor(quint32 r, int n);

private:
    friend class Singleton<ImageStore>;
    // The program's store: "active.xml" in the data folder, mirrored where the system has a photo
    // screensaver, with its random choice seeded from the clock.
    ImageStore();

    void readStore();
    void writeStore();
    void updateFileList();
    void copyToActive();

    QString storePath;
    QMap<QString, bool> activeFlags;
    QList<QFileInfo> fileList;
    int currentIndex = 0;
    std::function<bool()> photoScreensaverAvailable;
    QRandomGenerator random;
};
