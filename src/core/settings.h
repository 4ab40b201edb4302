#pragma once

#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

class QMainWindow;
class QSettings;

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
    // The list stored under `key`; empty when there is none.
    static QStringList getStringList(const QString &key);
    static qint64 getQ64(const QString &key, const QString &def);
    static void set(const QString &key, const QVariant &value);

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
