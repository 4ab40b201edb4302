#include "core/settings.h"

#include "core/cookiejar.h"
#include "core/credentialstore.h"
#include "core/filelocations.h"
#include "core/safefile.h"
#include "core/settingskeys.h"
#include "core/user.h"

#include "buildconfig.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QScreen>
#include <QStorageInfo>
#include <QStyle>

#include <algorithm>

#include <unistd.h>

namespace {

// QSettings writes the working copy anew with the umask's mode; it is set back to the user's alone (its
// folder is private as well).
void syncPrivately(QSettings *settings)
{
    settings->sync();
    QFile::setPermissions(settings->fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool isIniText(QSettings::Format format)
{
#if defined(Q_OS_MACOS) || defined(Q_OS_WIN)
    return format == QSettings::IniFormat;
#else
    return format == QSettings::IniFormat || format == QSettings::NativeFormat;
#endif
}

void setAside(const QString &path, const char *why)
{
    const QString aside = path + QStringLiteral(".damaged");
    QFile::remove(aside);
    if (QFile::rename(path, aside))
        qWarning().noquote() << "SettingsFile, set aside" << path << "as" << aside << "-" << why;
    else if (QFile::remove(path))
        qWarning().noquote() << "SettingsFile, removed" << path << "-" << why;
    else
        qWarning().noquote() << "SettingsFile, cannot set aside" << path << "-" << why;
}

// The first `count` bytes of an INI value as QSettings reads it back: quotes dropped, backslash escapes
// (octal, hex and the letters) resolved.
QByteArray unescapedStart(const QByteArray &value, int count)
{
    QByteArray out;
    int i = 0;
    auto digits = [&](int base, int most) {
        int n = 0, taken = 0;
        while (i < value.size() && taken < most) {
            bool ok = false;
            const int d = QByteArray(1, value.at(i)).toInt(&ok, base);
            if (!ok)
                break;
            n = n * base + d;
            ++i;
            ++taken;
        }
        return char(n & 0xff);
    };
    while (i < value.size() && out.size() < count) {
        const char c = value.at(i++);
        if (c == '"')
            continue;
        if (c != '\\' || i >= value.size()) {
            out += c;
            continue;
        }
        const char e = value.at(i);
        if (e == 'x') {
            ++i;
            out += digits(16, 8);
        } else if (e >= '0' && e <= '7') {
            out += digits(8, 8);
        } else {
            ++i;
            const QByteArray letters("abfnrtv"), codes("\a\b\f\n\r\t\v");
            const int at = letters.indexOf(e);
            out += at >= 0 ? codes.at(at) : e;
        }
    }
    return out;
}

// Whether `line` is "key=" a variant of the type `allowed` names for that key: the Qt 4.0 stream form
// QSettings writes, the user-type marker 127 and the type's name.
bool isAllowedVariant(const QByteArray &line, const QMap<QByteArray, QByteArray> &allowed)
{
    const int equals = line.indexOf('=');
    if (equals < 0)
        return false;
    const QByteArray key = line.left(equals).trimmed();
    if (!allowed.contains(key))
        return false;
    const QByteArray type = allowed.value(key) + '\0';
    QByteArray expected("@Variant(\0\0\0\x7f", 13);
    const quint32 length = quint32(type.size());
    expected += char(length >> 24);
    expected += char(length >> 16);
    expected += char(length >> 8);
    expected += char(length);
    expected += type;
    return unescapedStart(line.mid(equals + 1).trimmed(), expected.size()) == expected;
}

// The lines of an INI text but those holding a serialised value that `allowed` does not name.
QByteArray withoutForeignVariants(const QByteArray &text, const QMap<QByteArray, QByteArray> &allowed, int *dropped)
{
    QByteArray kept;
    kept.reserve(text.size());
    for (const QByteArray &line : text.split('\n')) {
        if (line.contains("@Variant(") && !isAllowedVariant(line, allowed)) {
            ++*dropped;
            continue;
        }
        kept += line;
        kept += '\n';
    }
    return kept;
}

// A new, empty file at `path` (what was there, a link included, removed first), with `bytes` in it.
bool freshFile(const QString &path, const QByteArray &bytes = QByteArray())
{
    QFile::remove(path);
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// Whether `bytes`, the content of `source`, reads back with `keys` keys. Read under a name of its own:
// QSettings shares what it has parsed among all its objects on one path, so a second object on `source`
// might show what the writer meant to write, not what reached the disk. The names beside a file are
// always the same ones, so QSettings' cache of parsed files keeps one entry for each, not one a write.
bool readsWhole(const QString &source, const QByteArray &bytes, QSettings::Format format, int keys)
{
    const QString check = source + QStringLiteral(".check");
    QFile::remove(check);
    const bool made = ::link(QFile::encodeName(source).constData(), QFile::encodeName(check).constData()) == 0
        || freshFile(check, bytes);
    bool whole = false;
    if (made) {
        const QSettings parsed(check, format);
        whole = parsed.status() == QSettings::NoError && parsed.allKeys().size() == keys;
    }
    QFile::remove(check);
    return whole;
}

// Copies the settings file `source`, which QSettings reports written, to `target` whole, once it has
// read back with `keys` keys: on a full disk QSettings was seen to report success for an empty file.
bool publish(const QString &source, QSettings::Format format, int keys, const QString &target)
{
    QFile file(source);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    file.close();
    if (!readsWhole(source, bytes, format, keys)) {
        qWarning().noquote() << "SettingsFile, not written:" << target << "- the new content could not be made whole";
        // QSettings does not say why; a disk that has next to no room left is the one known cause.
        if (QStorageInfo(QFileInfo(source).absolutePath()).bytesAvailable() < 1024 * 1024)
            DiskSpace::reportFull(target);
        return false;
    }
    return SafeFile::write(target, bytes).ok;
}

QString workingCopy(const QString &path)
{
    const QFileInfo info(path);
    return info.absoluteDir().filePath(QStringLiteral(".%1.work").arg(info.fileName()));
}

} // namespace

namespace SettingsFile {

QSettings::SettingsMap values(QSettings &settings)
{
    QSettings::SettingsMap map;
    const QStringList keys = settings.allKeys();
    for (const QString &key : keys)
        map.insert(key, settings.value(key));
    return map;
}

QSettings::SettingsMap read(
    const QString &path, QSettings::Format format, qint64 maxBytes, const QMap<QByteArray, QByteArray> &allowedVariants)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    if (info.size() > maxBytes) {
        setAside(path, "larger than any the program writes");
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "SettingsFile, cannot read" << path;
        return {};
    }
    const QByteArray bytes = file.read(maxBytes + 1);
    file.close();

    QString parsed = path;
    const QString scratch = info.absoluteDir().filePath(QStringLiteral(".%1.read").arg(info.fileName()));
    const auto removeScratch = qScopeGuard([&scratch] { QFile::remove(scratch); });
    int dropped = 0;
    if (isIniText(format)) {
        const QByteArray kept = withoutForeignVariants(bytes, allowedVariants, &dropped);
        if (dropped > 0) {
            qWarning().noquote() << "SettingsFile," << path << "- dropped" << dropped
                                 << "values of a type the program never writes";
            if (!freshFile(scratch, kept)) {
                qWarning().noquote() << "SettingsFile, cannot read" << path << "without them";
                return {};
            }
            parsed = scratch;
        }
    }
    QSettings reader(parsed, format);
    if (reader.status() != QSettings::NoError) {
        setAside(path, "not in the settings format");
        return {};
    }
    return values(reader);
}

bool write(const QString &path, const QSettings::SettingsMap &values, QSettings::Format format)
{
    const QFileInfo info(path);
    const QString scratch = info.absoluteDir().filePath(QStringLiteral(".%1.new").arg(info.fileName()));
    const auto removeScratch = qScopeGuard([&scratch] { QFile::remove(scratch); });
    if (!freshFile(scratch)) {
        qWarning().noquote() << "SettingsFile, not written:" << path << "- no scratch file beside it";
        return false;
    }
    {
        QSettings out(scratch, format);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            out.setValue(it.key(), it.value());
        out.sync();
    }
    return publish(scratch, format, values.size(), path);
}

} // namespace SettingsFile

QSettings *Settings::settings = nullptr;
bool Settings::firstTime = false;
bool Settings::saveSettingsWithQuit = true;
QMutex Settings::s_lock;
QString Settings::s_path;

void Settings::initialize(const QString &path)
{
    bool first = false;
    {
        QMutexLocker locker(&s_lock);
        if (!settings) {
            const QSettings::Format format = QSettings::NativeFormat;
            s_path = path.isEmpty() ? QSettings().fileName() : path;
            // The folder is the program's own where the file is an INI text; on macOS it is the user's
            // preferences folder, which the system keeps private.
            if (isIniText(format))
                SafeFile::ensurePrivateFolder(QFileInfo(s_path).absolutePath());
            const QSettings::SettingsMap loaded = SettingsFile::read(s_path, format);
            // The working copy is this run's: one left by an earlier run is not read.
            const QString work = workingCopy(s_path);
            QFile::remove(work);
            settings = new QSettings(work, format);
            for (auto it = loaded.cbegin(); it != loaded.cend(); ++it)
                settings->setValue(it.key(), it.value());
            syncPrivately(settings);
        }
        first = settings->value(QLatin1String(Keys::kFirstTime.name), Keys::kFirstTime.def).toBool();
    }
    if (first) {
        firstTime = true;
        set(Keys::kFirstTime, false);
    }
}

bool Settings::getBoolean(const QString &key, bool def)
{
    QMutexLocker locker(&s_lock);
    return settings->value(key, def).toBool();
}

int Settings::getInt(const QString &key, int def)
{
    QMutexLocker locker(&s_lock);
    // The default covers only an absent key; stored text that is no number reads as 0.
    return settings->value(key, def).toInt();
}

QString Settings::getString(const QString &key, const QString &def)
{
    QMutexLocker locker(&s_lock);
    return settings->value(key, def).toString();
}

QStringList Settings::getStringList(const QString &key, const QStringList &def)
{
    QMutexLocker locker(&s_lock);
    return settings->value(key, def).toStringList();
}

qint64 Settings::getQ64(const QString &key, const QString &def)
{
    QMutexLocker locker(&s_lock);
    // Passes through text, so the default is text too: "-1" gives -1, and text that is no number
    // gives 0.
    return settings->value(key, def).toString().toLongLong(nullptr, 10);
}

void Settings::set(const QString &key, const QVariant &value)
{
    QMutexLocker locker(&s_lock);
    settings->setValue(key, value);
    publishLocked();
}

void Settings::remove(const QString &key)
{
    QMutexLocker locker(&s_lock);
    settings->remove(key);
    publishLocked();
}

QString Settings::fileName()
{
    QMutexLocker locker(&s_lock);
    return s_path;
}

void Settings::publishLocked()
{
    // Inside an open array the keys are the array's; its endArray() writes the file.
    if (!settings->group().isEmpty()) {
        syncPrivately(settings);
        return;
    }
    // sync() reads the working copy again when it changed on disk; one that a failed write left empty
    // or short must not take the place of what is loaded.
    const QSettings::SettingsMap loaded = SettingsFile::values(*settings);
    syncPrivately(settings);
    if (settings->allKeys().size() < loaded.size()) {
        qWarning().noquote() << "Settings, the working copy read back short; kept what was loaded:"
                             << settings->fileName();
        for (auto it = loaded.cbegin(); it != loaded.cend(); ++it)
            settings->setValue(it.key(), it.value());
        syncPrivately(settings);
    }
    publish(settings->fileName(), settings->format(), settings->allKeys().size(), s_path);
}

void Settings::writePositionSettings(QMainWindow *window, const QString &group)
{
    // The window is asked before the lock is taken: the lock covers the store, never a call into others.
    const QByteArray geometry = window->saveGeometry();
    const QByteArray state = window->saveState(0);
    const bool maximized = window->isMaximized();
    const QPoint pos = window->pos();
    const QSize size = window->size();

    QMutexLocker locker(&s_lock);
    settings->beginGroup(group);
    settings->setValue("geometry", geometry);
    settings->setValue("savestate", state);
    settings->setValue("maximized", maximized);
    if (!maximized) {
        settings->setValue("pos", pos);
        settings->setValue("size", size);
    }
    settings->endGroup();
    publishLocked();
}

namespace {

// Where a window's frame goes: where it was, when that lies wholly within a present screen's available
// area; otherwise on the screen it overlapped most (the primary one when it overlaps none), moved in
// and shrunk to fit, so that no part of it, the title bar above all, is off the screen. A position saved
// on a monitor that is gone is not taken.
QRect placedFrame(const QRect &frame)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    QScreen *best = QGuiApplication::primaryScreen();
    qint64 bestArea = 0;
    for (QScreen *screen : screens) {
        const QRect available = screen->availableGeometry();
        if (available.contains(frame))
            return frame;
        const QRect overlap = available.intersected(frame);
        const qint64 area = qint64(overlap.width()) * overlap.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    if (!best)
        return frame;
    const QRect available = best->availableGeometry();
    const QSize size = frame.size().boundedTo(available.size());
    if (bestArea == 0)
        return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, available);
    QRect placed(frame.topLeft(), size);
    placed.moveLeft(qBound(available.left(), placed.left(), available.right() - size.width() + 1));
    placed.moveTop(qBound(available.top(), placed.top(), available.bottom() - size.height() + 1));
    return placed;
}

// What the window's frame adds to its size. Before the window is first shown the frame is not known (it
// is the window manager's); room for a title bar and borders is kept then.
QSize frameMargins(const QMainWindow *window)
{
    const QSize known = window->frameGeometry().size() - window->geometry().size();
    if (window->isVisible() && known.width() > 0 && known.height() > 0)
        return known;
    const int border = qMax(window->style()->pixelMetric(QStyle::PM_DefaultFrameWidth), 4);
    return QSize(2 * border, border + qMax(window->style()->pixelMetric(QStyle::PM_TitleBarHeight), 24));
}

// Puts the window's frame at `frame`.
void placeWindow(QMainWindow *window, const QRect &frame)
{
    window->resize(frame.size() - frameMargins(window));
    window->move(frame.topLeft());
}

} // namespace

void Settings::readPositionSettings(QMainWindow *window, const QString &group)
{
    // The group is read whole under the lock and applied after it: moving, resizing and showing the
    // window run its handlers, which may read settings themselves.
    QVariant geometry, state, pos, size, maximized;
    {
        QMutexLocker locker(&s_lock);
        settings->beginGroup(group);
        geometry = settings->value("geometry");
        state = settings->value("savestate");
        pos = settings->value("pos");
        size = settings->value("size");
        maximized = settings->value("maximized");
        settings->endGroup();
    }

    if (!geometry.isValid()) {
        QScreen *screen = QGuiApplication::primaryScreen();
        if (screen) {
            const QRect available = screen->availableGeometry();
            const QSize frame = (window->size() + frameMargins(window)).boundedTo(available.size());
            placeWindow(window, QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, frame, available));
        }
        return;
    }
    // An absent value stands for the window's current one.
    window->restoreGeometry(geometry.toByteArray());
    if (state.isValid())
        window->restoreState(state.toByteArray(), 0);
    const QPoint topLeft = pos.isValid() ? pos.toPoint() : window->pos();
    const QSize frame = (size.isValid() ? size.toSize() : window->size()) + frameMargins(window);
    placeWindow(window, placedFrame(QRect(topLeft, frame)));
    if (maximized.isValid() ? maximized.toBool() : window->isMaximized())
        window->showMaximized();
}

// Until endArray(), keys passed to set() fall under this prefix, in the entry chosen by
// setArrayIndex(). The lock covers each call alone, so the caller must keep the whole sequence
// free of other access to the store.
void Settings::beginWriteArray(const QString &prefix)
{
    QMutexLocker locker(&s_lock);
    settings->beginWriteArray(prefix);
}

void Settings::setArrayIndex(int i)
{
    QMutexLocker locker(&s_lock);
    // Counts from 0, while the stored entries count from 1: index 0 under "list" is written as
    // "list/1/...".
    settings->setArrayIndex(i);
}

void Settings::endArray()
{
    QMutexLocker locker(&s_lock);
    settings->endArray();
    publishLocked();
}

// Returns the number of entries, 0 for an absent array. Reading must be closed with endArray() as
// well, or later keys stay under the prefix.
int Settings::beginReadArray(const QString &prefix)
{
    QMutexLocker locker(&s_lock);
    return settings->beginReadArray(prefix);
}

void Settings::reset()
{
    {
        QMutexLocker locker(&s_lock);
        settings->clear();
        publishLocked();
    }

    FileLocations locations;
    QDir data(FileLocations::panorellFolder);
    if (data.exists()) {
        const QString active = QFileInfo(FileLocations::activeFolder).absoluteFilePath();
        const QFileInfoList entries = data.entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::DirsFirst | QDir::Name);
        for (const QFileInfo &entry : entries) {
            // The active photos folder stays, also when it is a link to a folder elsewhere. Any other
            // link goes as a link (rmdir never follows one), so nothing outside the data folder is touched.
            if (entry.absoluteFilePath() == active)
                continue;
            const bool removed = entry.isDir() ? FileLocations::rmdir(entry.absoluteFilePath())
                                               : QFile::remove(entry.absoluteFilePath());
            if (!removed)
                qWarning() << "Settings::reset(), could not remove" << entry.absoluteFilePath();
        }
    }

    CookieJar::removeStoredCookies();
    // The account record is gone with the settings; its token must not outlive it in the credential store.
    CredentialStore::remove(BuildConfig::applicationName(), User::kTokenAccount);
    saveSettingsWithQuit = false;
    QCoreApplication::quit();
}

Store::~Store()
{
    delete m_settings;
}

void Store::setUuid(const QString &uuid)
{
    QMutexLocker locker(&m_lock);
    FileLocations locations;
    m_path = FileLocations::panorellFolder + "/" + uuid + ".xml";
    const QString unnamed = FileLocations::panorellFolder + "/.xml";
    // A store opened with an empty uuid is named ".xml". The first account without a file of its
    // own takes it over: for "ab1" it becomes "ab1.xml". This must precede the opening below,
    // which would otherwise start from an empty file.
    if (QFile::exists(unnamed) && !QFile::exists(m_path))
        QFile::rename(unnamed, m_path);
    // Deleting the previous QSettings writes out its pending changes; on the first call the
    // pointer is null and nothing happens.
    delete m_settings;
    // On Linux the native format is INI text, despite the ".xml" ending.
    m_settings = new QSettings(m_path, QSettings::NativeFormat);
}

void Store::syncLocked()
{
    m_settings->sync();
    // The account's own data: the user's to read alone. QSettings keeps a file's mode when it rewrites it.
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void Store::put(const QString &key, const QMap<QString, QVariant> &value)
{
    QMutexLocker locker(&m_lock);
    if (!m_settings)
        return;
    m_settings->setValue(key, value);
    syncLocked();
}

QMap<QString, QVariant> Store::get(const QString &key)
{
    QMutexLocker locker(&m_lock);
    return m_settings ? m_settings->value(key).toMap() : QMap<QString, QVariant>();
}

void Store::remove(const QString &key)
{
    QMutexLocker locker(&m_lock);
    if (!m_settings)
        return;
    m_settings->remove(key);
    syncLocked();
}

void Store::reset()
{
    QMutexLocker locker(&m_lock);
    if (!m_settings)
        return;
    m_settings->clear();
    syncLocked();
}
