#pragma once

#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <type_traits>

class QMainWindow;
class QSettings;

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
// with another thread's keys.
class Settings
{
public:
    Settings() = default;

    static void initialize();

    static bool getBoolean(const QString &key, bool def);
    static int getInt(const QString &key, int def);
    static QString getString(const QString &key, const QString &def);
    // The list stored under `key`; `def` when there is none.
    static QStringList getStringList(const QString &key, const QStringList &def = QStringList());
    static qint64 getQ64(const QString &key, const QString &def);
    static void set(const QString &key, const QVariant &value);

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
    static QMutex s_lock;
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
    QString m_path;
    QSettings *m_settings = nullptr;
    QMutex m_lock;
};
