#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <sys/types.h>

template<class T>
class Singleton;

// Files the program rewrites and reads back later (settings, playlist flags, cookies, thumbnails, the
// desktop's picture). A new content takes the old one's place only once it is on disk whole: it is
// written to a hidden file of this user's beside the target (made with O_EXCL and O_NOFOLLOW, so never
// through a link or into another account's file), flushed to the disk, its size checked against what
// was meant, and renamed over the target. A rename replaces a link at the target as a link, so nothing
// is ever written through one. QSaveFile is not used: with one free page left it was seen to report
// success while an empty file took the old one's place.
namespace SafeFile {

constexpr mode_t kPrivateFile = 0600;
constexpr mode_t kPrivateFolder = 0700;

struct Outcome
{
    bool ok = false;
    bool diskFull = false; // ENOSPC or EDQUOT: the disk (or the user's quota) is full
    QString error; // why it failed, for the log
    explicit operator bool() const { return ok; }
};

// Writes `data` to `path` as above, the file made with `mode`. On failure the old file is untouched and
// no hidden file is left; the failure is logged and, when the disk is full, reported to DiskSpace.
Outcome write(const QString &path, const QByteArray &data, mode_t mode = kPrivateFile);

// Makes `path` (and what is missing above it) a folder that only this user can enter: a missing folder
// is made with `mode`; an existing one must be a real folder (not a link) owned by this user, and is
// set to `mode`. False, and logged, when it is not or cannot be made so.
bool ensurePrivateFolder(const QString &path, mode_t mode = kPrivateFolder);

} // namespace SafeFile

// The one place that hears of a full disk. The user is told once per run (the application object
// connects to diskFull_Signal); every failed write is logged where it happens.
class DiskSpace : public QObject
{
    Q_OBJECT
public:
    static DiskSpace *instance();

    // Called from any thread when a write failed for want of space; emits diskFull_Signal the first
    // time in a run only.
    static void reportFull(const QString &path);
    // Whether reportFull has been called in this run.
    static bool wasFull();

signals:
    void diskFull_Signal(const QString &path);

private:
    friend class Singleton<DiskSpace>;
    DiskSpace();
};
