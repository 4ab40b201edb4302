#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// The maker of the playlists' 256x144 thumbnails. It runs on the GUI thread and on the scanner and
// lister threads at once; the thumbnail files are all they share.
class Resizer
{
public:
    Resizer() = default;

    // The thumbnail path of the photo at `path`, after making the thumbnail when there is none that is
    // whole and made from the photo as it is now (the thumbnail notes the size and modification time of
    // its photo). When the photo cannot be read or the thumbnail cannot be written, the path is returned
    // all the same, and no thumbnail of another photo is left there.
    static QString createThumbnail(const QString &path);

    // The thumbnail of the photo info string `info` (a photo or its thumbnail file) scaled into `box`
    // with `mode`, made first when it is missing; null when there is none to be had. It decodes, so it
    // runs on a worker thread, never on the GUI thread.
    static QImage thumbnailImage(const QString &info, const QSize &box, Qt::AspectRatioMode mode);
};
