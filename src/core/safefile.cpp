#include "core/safefile.h"

#include "core/singleton.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "." + the target's name + ".write-" + eight hex digits: hidden, so no lister takes it for a photo or
// a playlist, and in the target's own folder, so the rename is atomic.
QString hiddenName(const QString &fileName)
{
    return QStringLiteral(".%1.write-%2")
        .arg(fileName)
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

bool isFull(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

SafeFile::Outcome failure(const QString &path, const char *step, int error)
{
    SafeFile::Outcome outcome;
    outcome.diskFull = isFull(error);
    outcome.error = QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(error)));
    qWarning().noquote() << "SafeFile::write(), not written:" << path << "-" << outcome.error;
    if (outcome.diskFull)
        DiskSpace::reportFull(path);
    return outcome;
}

bool writeAll(int fd, const QByteArray &data, int *error)
{
    const char *from = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, from, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            *error = errno;
            return false;
        }
        if (written == 0) {
            *error = ENOSPC;
            return false;
        }
        from += written;
        left -= written;
    }
    return true;
}

void syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

namespace SafeFile {

Outcome write(const QString &path, const QByteArray &data, mode_t mode)
{
    const QFileInfo target(path);
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    const QByteArray hidden = QFile::encodeName(target.absoluteDir().filePath(hiddenName(target.fileName())));
    const QByteArray final = QFile::encodeName(target.absoluteFilePath());

    const int fd = ::open(hidden.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return failure(path, "create", errno);
    // The umask may have taken bits away; what is asked for is what the file gets.
    int error = 0;
    const char *step = nullptr;
    if (::fchmod(fd, mode) != 0) {
        error = errno;
        step = "mode";
    } else if (!writeAll(fd, data, &error)) {
        step = "write";
    } else if (::fsync(fd) != 0) {
        error = errno;
        step = "flush";
    } else {
        struct stat written
        {
        };
        if (::fstat(fd, &written) != 0) {
            error = errno;
            step = "check";
        } else if (written.st_size != data.size()) {
            error = ENOSPC;
            step = "check";
        }
    }
    if (::close(fd) != 0 && !step) {
        error = errno;
        step = "close";
    }
    if (!step && ::rename(hidden.constData(), final.constData()) != 0) {
        error = errno;
        step = "rename";
    }
    if (step) {
        ::unlink(hidden.constData());
        return failure(path, step, error);
    }
    syncFolder(folder);
    Outcome outcome;
    outcome.ok = true;
    return outcome;
}

bool ensurePrivateFolder(const QString &path, mode_t mode)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QByteArray name = QFile::encodeName(absolute);
    struct stat info
    {
    };
    if (::lstat(name.constData(), &info) != 0) {
        if (errno != ENOENT || !QDir().mkpath(QFileInfo(absolute).absolutePath())) {
            qWarning().noquote() << "SafeFile::ensurePrivateFolder(), cannot make:" << absolute;
            return false;
        }
        if (::mkdir(name.constData(), mode) != 0 && errno != EEXIST) {
            qWarning().noquote() << "SafeFile::ensurePrivateFolder(), cannot make:" << absolute << "-"
                                 << QString::fromLocal8Bit(std::strerror(errno));
            if (isFull(errno))
                DiskSpace::reportFull(absolute);
            return false;
        }
        if (::lstat(name.constData(), &info) != 0)
            return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        qWarning().noquote() << "SafeFile::ensurePrivateFolder(), refused (a link, not a folder, or not ours):"
                             << absolute;
        return false;
    }
    if ((info.st_mode & 07777) != mode && ::chmod(name.constData(), mode) != 0) {
        qWarning().noquote() << "SafeFile::ensurePrivateFolder(), cannot set its mode:" << absolute;
        return false;
    }
    return true;
}

} // namespace SafeFile

namespace {
std::atomic<bool> s_full {false};
}

DiskSpace::DiskSpace()
{
    // Its signal reaches the GUI thread's listeners whichever thread made it first.
    if (QCoreApplication::instance())
        moveToThread(QCoreApplication::instance()->thread());
}

DiskSpace *DiskSpace::instance()
{
    return Singleton<DiskSpace>::instance();
}

void DiskSpace::reportFull(const QString &path)
{
    if (s_full.exchange(true))
        return;
    qWarning().noquote() << "DiskSpace, the disk is full; first failed write:" << path;
    // Queued to whoever listens on the GUI thread; the instance itself lives on the thread that made it.
    QMetaObject::invokeMethod(
        instance(), [path] { emit instance()->diskFull_Signal(path); }, Qt::QueuedConnection);
}

bool DiskSpace::wasFull()
{
    return s_full.load();
}

// The meta-object code of DiskSpace, compiled here rather than with every other class's, so that a
// program using this file alone does not link in the whole library.
#include "moc_safefile.cpp"
