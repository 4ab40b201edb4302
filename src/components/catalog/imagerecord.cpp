#include "imagerecord.h"

#include "filelocations.h"

const QString ImageRecord::kPlaylistCache = QStringLiteral("PlaylistCache");
const QString ImageRecord::kCatalogCache = QStringLiteral("CatalogCache");

namespace {

const QString kThumbnailTag = QStringLiteral("-256x144");
const QString kThumbnailSuffix = QStringLiteral("-256x144.jpg");
const QString kPreviewTag = QStringLiteral("-1024x576x");
const QString kPreviewSuffix = QStringLiteral("-1024x576x.jpg");

QString fileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// The file name up to its first dot: "a.b.jpg" is the photo "a".
QString baseNameOf(const QString &path)
{
    const QString name = fileNameOf(path);
    const int dot = name.indexOf('.');
    return dot < 0 ? name : name.left(dot);
}

QString folderNameOf(const QString &path)
{
    const int slash = path.lastIndexOf('/');
    if (slash < 0)
        return QString();
    return fileNameOf(path.left(slash));
}

QString withoutTag(const QString &name, const QString &tag)
{
    return name.contains(tag) ? name.left(name.size() - tag.size()) : name;
}

} // namespace

void ImageRecord::setInfo(const QString &info)
{
    if (info.startsWith("http://") || info.startsWith("https://")) {
        const bool preview = info.endsWith(kPreviewSuffix);
        const QString &tag = preview ? kPreviewTag : kThumbnailTag;
        const QString &suffix = preview ? kPreviewSuffix : kThumbnailSuffix;
        // Cut by length alone, as the service's URLs always carry one of the two endings.
        const QString stem = info.size() < suffix.size() ? info : info.left(info.size() - suffix.size());
        originalFilepath = stem + ".jpg";
        originalUrl = originalFilepath;
        category.clear();
        uuid = withoutTag(baseNameOf(originalFilepath), tag);
        thumbnailFilepath.clear();
    } else if (info.endsWith(kThumbnailSuffix)) {
        thumbnailFilepath = info;
        category = folderNameOf(info);
        uuid = withoutTag(baseNameOf(info), kThumbnailTag);
        // A thumbnail always names a ".jpg" photo of the playlist of the same name.
        originalFilepath = FileLocations::playlistFolder + "/" + category + "/" + uuid + ".jpg";
    } else {
        originalFilepath = info;
        category = folderNameOf(info);
        uuid = baseNameOf(info);
        thumbnailFilepath
            = FileLocations::panorellFolder + "/" + kPlaylistCache + "/" + category + "/" + uuid + kThumbnailSuffix;
    }
}

void ImageRecord::setInfo(const QString &category, const QString &uuid, const QString &url)
{
    this->category = category;
    this->uuid = uuid;
    originalUrl = url;
    originalFilepath.clear();
    thumbnailFilepath
        = FileLocations::panorellFolder + "/" + kCatalogCache + "/" + category + "/" + uuid + kThumbnailSuffix;
}

QString ImageRecord::getBasename() const
{
    return fileNameOf(originalFilepath);
}

QString ImageRecord::getUuid() const
{
    return getBasename().chopped(qMin(4, getBasename().size()));
}

bool ImageRecord::isJpg() const
{
    const int dot = originalFilepath.lastIndexOf('.');
    if (dot < 0)
        return false;
    const QString suffix = originalFilepath.mid(dot + 1);
    return suffix == QLatin1String("jpg") || suffix == QLatin1String("JPG");
}

bool ImageRecord::isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains('/')
        && !name.contains('\\') && !name.contains(QChar(0));
}
