#include "core/settings.h"

#include "core/credentialstore.h"
#include "core/filelocations.h"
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
#include <QScreen>
#include <QSettings>
#include <QStyle>

QSettings *Settings::settings = nullptr;
bool Settings::firstTime = false;
bool Settings::saveSettingsWithQuit = true;
QMutex Settings::s_lock;

void Settings::initialize()
{
    bool first = false;
    {
        QMutexLocker locker(&s_lock);
        if (!settings)
            settings = new QSettings();
        if (settings->status() == QSettings::FormatError)
            qWarning() << "Settings::initialize(), the settings file could not be read:" << settings->fileName();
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
    return settings->value(key, def).toString().toLongLong(nullptr, 10);
}

void Settings::set(const QString &key, const QVariant &value)
{
    QMutexLocker locker(&s_lock);
    settings->setValue(key, value);
    settings->sync();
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
    settings->sync();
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

void Settings::beginWriteArray(const QString &prefix)
{
    QMutexLocker locker(&s_lock);
    settings->beginWriteArray(prefix);
}

void Settings::setArrayIndex(int i)
{
    QMutexLocker locker(&s_lock);
    settings->setArrayIndex(i);
}

void Settings::endArray()
{
    QMutexLocker locker(&s_lock);
    settings->endArray();
    settings->sync();
}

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
        settings->sync();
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

    QFile::remove(FileLocations::cookieFolder() + "/cookies.ini");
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
    if (QFile::exists(unnamed) && !QFile::exists(m_path))
        QFile::rename(unnamed, m_path);
    delete m_settings;
    m_settings = new QSettings(m_path, QSettings::NativeFormat);
}

void Store::put(const QString &key, const QMap<QString, QVariant> &value)
{
    QMutexLocker locker(&m_lock);
    if (!m_settings)
        return;
    m_settings->setValue(key, value);
    m_settings->sync();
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
    m_settings->sync();
}

void Store::reset()
{
    QMutexLocker locker(&m_lock);
    if (!m_settings)
        return;
    m_settings->clear();
    m_settings->sync();
}
