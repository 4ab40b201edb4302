#pragma once

#include <QString>
#include <QTemporaryDir>

// A small file system of its own (a tmpfs mounted on a temporary folder), for what a nearly full disk
// does to the program's writes. Mounting needs root (CI runs as root); elsewhere isMounted() is false
// and the test skips. leaveFree(n) fills it so that exactly n pages stay free; makeRoom() gives the
// space back. Unmounted when it goes.
class SmallDisk
{
public:
    static constexpr qint64 kPage = 4096;

    explicit SmallDisk(qint64 bytes = 4 * 1024 * 1024);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isMounted() const { return m_mounted; }
    QString path() const { return m_dir.path() + "/disk"; }
    QString filePath(const QString &name) const { return path() + '/' + name; }

    // Fills the disk but for `pages` free pages (a hidden filler file); true when it got there.
    bool leaveFree(int pages);
    // Removes the filler: the disk has its room back.
    void makeRoom();
    // Free bytes as the file system reports them.
    qint64 freeBytes() const;

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

// In a test's _data(): one row per number of free pages from 0 to `most`, in a column "freePages".
void addFreePageRows(int most = 2);

// In a test function: the small disk, or a skip where it cannot be mounted.
#define SMALL_DISK_OR_SKIP(name, ...)                                                                                  \
    SmallDisk name {__VA_ARGS__};                                                                                      \
    if (!name.isMounted())                                                                                             \
        QSKIP("a tmpfs can be mounted only as root");
