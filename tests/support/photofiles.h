#pragma once

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QString>

#include <unistd.h>

// Small files for the library's tests: real JPEGs where a thumbnail must be made, plain bytes where
// only the listing matters.
namespace PhotoFiles {

inline bool writeBytes(const QString &path, const QByteArray &bytes = QByteArray())
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline bool writeJpeg(const QString &path, const QSize &size = QSize(320, 180), QColor color = Qt::darkGreen)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image.save(path, "JPG");
}

inline bool setModified(const QString &path, const QDateTime &time)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

// Makes a folder unchangeable (no entry can be added, removed or renamed in it, nor the folder
// renamed) or changeable again. Root may change any folder it can see, so as root the folder is made
// immutable instead of read-only.
inline bool lockFolder(const QString &path, bool locked)
{
    if (::geteuid() == 0)
        return QProcess::execute("chattr", {locked ? "+i" : "-i", path}) == 0;
    return QFile::setPermissions(
        path, locked ? QFile::ReadOwner | QFile::ExeOwner : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A folder kept unchangeable for the lifetime of the object, also when a test stops early.
class LockedFolder
{
public:
    explicit LockedFolder(const QString &path)
        : path(path)
        , locked(QDir().mkpath(path) && lockFolder(path, true))
    {
    }
    ~LockedFolder()
    {
        if (locked)
            lockFolder(path, false);
    }
    LockedFolder(const LockedFolder &) = delete;
    LockedFolder &operator=(const LockedFolder &) = delete;

    const QString path;
    const bool locked;
};

} // namespace PhotoFiles
