#include "components/catalog/imagerecord.h"

#include "core/filelocations.h"

const QString ImageRecord::kPlaylistCache = QStringLiteral("PlaylistCache");
const QString ImageRecord::kCatalogCache = QStringLiteral("CatalogCache");

namespace {

const QString kThumbnailTag = QStringLiteral("-256x144");
const QString kThumbnailSuffix = QStringLiteral("-256x144.jpg");
const QString kPreviewTag = QStringLiteral("-1024x576x");
const QString kPreviewSuffix = QStringLiteral("-1024x576x.jpg");
const QString kJpg = QStringLiteral(".jpg");

QString fileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// The file name up to its first dot: the service's "abc-256x144.jpg" is the photo "abc".
QString baseNameOf(const QString &path)
{
    const QString name = fileNameOf(path);
    const int dot = name.indexOf('.');
    return dot < 0 ? name : name.left(dot);
}

QString folderOf(const QString &path)
{
    const int slash = path.lastIndexOf('/');
    return slash < 0 ? QString() : path.left(slash);
}

QString folderNameOf(const QString &path)
{
    return folderOf(path).isEmpty() ? QString() : fileNameOf(folderOf(path));
}

QString withoutTag(const QString &name, const QString &tag)
{
    return name.contains(tag) ? name.left(name.size() - tag.size()) : name;
}

// "abc.jpg" with nothing but "abc" before the ending: the names the service gives its photos.
bool isPlainJpgName(const QString &name)
{
    return name.size() > kJpg.size() && name.endsWith(kJpg) && !name.chopped(kJpg.size()).contains('.');
}

// The thumbnail of a photo is named after the photo's file name, so that every photo of a playlist
// has a thumbnail of its own and the thumbnail leads back to exactly that photo. A photo "abc.jpg"
// keeps the name "abc-256x144.jpg" the thumbnails have always had; every other photo's thumbnail is
// its whole file name followed by "-256x144.jpg" ("a.b.jpg-256x144.jpg", "IMG_1.JPG-256x144.jpg"),
// and a file name without any dot first gets ".jpg" ("notes" gives "notes.jpg-256x144.jpg", a name
// that "notes.jpg" itself never uses). A stem without a dot is therefore always the first kind.
QString thumbnailStemOf(const QString &photoName)
{
    if (isPlainJpgName(photoName))
        return photoName.chopped(kJpg.size());
    if (!photoName.contains('.'))
        return photoName + kJpg;
    return photoName;
}

QString photoNameOf(const QString &thumbnailStem)
{
    if (!thumbnailStem.contains('.'))
        return thumbnailStem + kJpg;
    if (isPlainJpgName(thumbnailStem))
        return thumbnailStem.chopped(kJpg.size());
    return thumbnailStem;
}

QString thumbnailCache()
{
    return FileLocations::panorellFolder + "/" + ImageRecord::kPlaylistCache;
}

// A thumbnail is a file of a playlist's folder in the thumbnail cache; a photo elsewhere whose name
// ends like one ("x-256x144.jpg") is a photo all the same.
bool isThumbnailPath(const QString &path)
{
    return path.endsWith(kThumbnailSuffix) && folderOf(folderOf(path)) == thumbnailCache();
}

} // namespace

void ImageRecord::setInfo(const QString &info)
{
    if (info.startsWith("http://") || info.startsWith("https://")) {
        const bool preview = info.endsWith(kPreviewSuffix);
        const QString &tag = preview ? kPreviewTag : kThumbnailTag;
        const QString &suffix = preview ? kPreviewSuffix : kThumbnailSuffix;
        // The pages name a photo by its full address, which is the full photo's URL as it stands.
        // Any other address is cut by length alone, as the service's thumbnail and preview URLs
        // always carry one of the two endings.
        if (info.endsWith(kJpg) && !info.endsWith(kThumbnailSuffix) && !preview) {
            originalFilepath = info;
        } else {
            const QString stem = info.size() < suffix.size() ? info : info.left(info.size() - suffix.size());
            originalFilepath = stem + kJpg;
        }
        originalUrl = originalFilepath;
        category.clear();
        uuid = withoutTag(baseNameOf(originalFilepath), tag);
        thumbnailFilepath.clear();
    } else if (isThumbnailPath(info)) {
        thumbnailFilepath = info;
        category = folderNameOf(info);
        uuid = fileNameOf(info).chopped(kThumbnailSuffix.size());
        originalFilepath = FileLocations::playlistFolder + "/" + category + "/" + photoNameOf(uuid);
    } else {
        originalFilepath = info;
        category = folderNameOf(info);
        uuid = thumbnailStemOf(fileNameOf(info));
        thumbnailFilepath = thumbnailCache() + "/" + category + "/" + uuid + kThumbnailSuffix;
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
    return suffix.compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0
        || suffix.compare(QLatin1String("jpeg"), Qt::CaseInsensitive) == 0;
}

bool ImageRecord::isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains('/')
        && !name.contains('\\') && !name.contains(QChar(0));
}
