#pragma once

#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <type_traits>

#include <QSettings>

class QMainWindow;

// Files in QSettings' format that the program rewrites whole (the settings file, "active.xml",
// "cookies.ini"). QSettings keeps the format; the bytes reach the disk through SafeFile, so a full disk
// or a crash leaves the previous file as it was.
namespace SettingsFile {

// Larger than any settings or playlist file the program writes; cookies.ini has its own bound.
constexpr qint64 kMaxBytes = 1024 * 1024;

// The keys and values of `path`, or none when it is missing. A file over `maxBytes`, or one QSettings
// cannot parse, is set aside as "<name>.damaged" (logged) and the program starts fresh. A serialised
// value (@Variant) is dropped unread unless `allowedVariants` names its key with the type it must hold:
// the program writes no other, and decoding one (an image, say) may cost gigabytes.
QSettings::SettingsMap read(const QString &path, QSettings::Format format, qint64 maxBytes = kMaxBytes,
    const QMap<QByteArray, QByteArray> &allowedVariants = {});

// Writes `values` to `path` in `format`, whole or not at all (0600). Serialised through a scratch
// QSettings beside the target, checked by reading it back. False, and logged, when not written.
bool write(const QString &path, const QSettings::SettingsMap &values, QSettings::Format format);

// Every key of `settings` with its value.
QSettings::SettingsMap values(QSettings &settings);

} // namespace SettingsFile

// A key of the main settings file: its stored name, the type of its value and the default that a read
// gives while the key is absent. Every key is listed once, in settingskeys.h.
template<class T>
struct SettingsKey
{
    using Value = T;
    const char *name;
    T def;
};

// The program's one persistent store of preferences and small state. Every set() reaches the disk
// before it returns. One lock guards every access, so a window position group is never interleaved
// with another thread's keys. `settings` works on a private working copy beside the settings file;
// the settings file itself is only ever replaced whole (SettingsFile::write), and what is loaded stays
// in memory whatever becomes of either file.
class Settings
{
public:
    Settings() = default;

    // Loads the settings file (fileName(), or `path` for a test) once per run.
    static void initialize(const QString &path = QString());
    // The settings file the next start reads.
    static QString fileName();

    static bool getBoolean(const QString &key, bool def);
    static int getInt(const QString &key, int def);
    static QString getString(const QString &key, const QString &def);
    // The list stored under `key`; `def` when there is none.
    static QStringList getStringList(const QString &key, const QStringList &def = QStringList());
    static qint64 getQ64(const QString &key, const QString &def);
    static void set(const QString &key, const QVariant &value);
    // Removes `key`, or the group of that name with all its keys.
    static void remove(const QString &key);

    // Typed access through a key of the table, on top of the getters above. A read of an absent key
    // gives the key's default, or `def` for a read that needs another one.
    template<class T>
    static T get(const SettingsKey<T> &key)
    {
        return get(key, key.def);
    }
    template<class T>
    static T get(const SettingsKey<T> &key, const typename SettingsKey<T>::Value &def);
    template<class T>
    static void set(const SettingsKey<T> &key, const typename SettingsKey<T>::Value &value)
    {
        set(QLatin1String(key.name), QVariant::fromValue(value));
    }

    static void writePositionSettings(QMainWindow *window, const QString &group);
    static void readPositionSettings(QMainWindow *window, const QString &group);

    static void beginWriteArray(const QString &prefix);
    static void setArrayIndex(int i);
    static void endArray();
    static int beginReadArray(const QString &prefix);

    static void reset();

    static QSettings *settings;
    static bool firstTime;
    static bool saveSettingsWithQuit;

private:
    // Writes what `settings` holds to the settings file; the lock is held.
    static void publishLocked();

    static QMutex s_lock;
    static QString s_path;
};

template<class T>
T Settings::get(const SettingsKey<T> &key, const typename SettingsKey<T>::Value &def)
{
    const QString name = QLatin1String(key.name);
    if constexpr (std::is_same_v<T, bool>)
        return getBoolean(name, def);
    else if constexpr (std::is_same_v<T, int>)
        return getInt(name, def);
    else if constexpr (std::is_same_v<T, qint64>)
        return getQ64(name, QString::number(def));
    else if constexpr (std::is_same_v<T, QString>)
        return getString(name, def);
    else {
        static_assert(std::is_same_v<T, QStringList>, "a key holds bool, int, qint64, QString or QStringList");
        return getStringList(name, def);
    }
}

// A per-account store in the data folder, named after the account's uuid.
class Store
{
public:
    Store() = default;
    ~Store();

    void setUuid(const QString &uuid);
    void put(const QString &key, const QMap<QString, QVariant> &value);
    QMap<QString, QVariant> get(const QString &key);
    void remove(const QString &key);
    void reset();

private:
    void syncLocked();

    QString m_path;
    QSettings *m_settings = nullptr;
    QMutex m_lock;
};
