/*
 * Mounts a tmpfs of a given size and controls its free space with one filler file. The mount
 * result gates both filling and unmounting, so a failed mount leaves an inert object.
 */
#include "support/smalldisk.h"

#include <QTest>

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
const char kFiller[] = "/.filler";
}

SmallDisk::SmallDisk(qint64 bytes)
{
    if (!m_dir.isValid() || !QDir(m_dir.path()).mkdir("disk"))
        return;
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    m_mounted
        = ::mount("tmpfs", QFile::encodeName(path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData())
        == 0;
}

SmallDisk::~SmallDisk()
{
    // Runs before m_dir is destroyed, so the temporary folder is removed only after the mount is
    // detached from it.
    if (m_mounted)
        ::umount2(QFile::encodeName(path()).constData(), MNT_DETACH);
}

qint64 SmallDisk::freeBytes() const
{
    struct statvfs info
    {
    };
    if (::statvfs(QFile::encodeName(path()).constData(), &info) != 0)
        return -1;
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

bool SmallDisk::leaveFree(int pages)
{
    if (!m_mounted)
        return false;
    const QByteArray filler = QFile::encodeName(path() + kFiller);
    // O_TRUNC empties an earlier filler, so repeated calls don't add up.
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Fill to the last page, then give back exactly the pages asked for.
    const QByteArray block(int(kPage), 'f');
    qint64 size = 0;
    while (::write(fd, block.constData(), size_t(block.size())) == block.size())
        size += block.size();
    // With 1000 blocks written and 2 pages wanted, 998 * 4096 = 4087808 bytes stay; asking for
    // more pages than were written goes negative and fails.
    const qint64 keep = size - qint64(pages) * kPage;
    const bool ok = keep >= 0 && ::ftruncate(fd, keep) == 0;
    ::close(fd);
    return ok && freeBytes() == qint64(pages) * kPage;
}

void SmallDisk::makeRoom()
{
    QFile::remove(path() + kFiller);
}

void addFreePageRows(int most)
{
    QTest::addColumn<int>("freePages");
    // Inclusive: most = 2 gives rows 0, 1 and 2.
    for (int pages = 0; pages <= most; ++pages)
        QTest::addRow("%d pages free", pages) << pages;
}
