#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

// Facts about the platform the program runs on and about the running process.
class Runtime
{
public:
    static QString getOS();
    static bool isMacOS();
    static bool isWindowsOS();
    // Started from inside the build tree; tested at every call, since the working directory may change.
    static bool isDevMachine();
    static QString getOSVersion();
    // The program version, the OS name and the OS version, one per line; nothing else of the machine.
    static QString getSystemInformation();
};

// The system version as "major.minor.fix" (macOS) or the release's version (Linux), in UTF-8.
class KorvaPad : public QObject
{
public:
    static QByteArray getSystemVersion();
};

class UserInformation
{
public:
    // The login name of the current user from the process environment; empty when none is found.
    static QString getUserName();
    // The same walk over a given environment ("NAME=value" entries, in order).
    static QString getUserName(const QStringList &environment);
    // How this computer is named as the source of a user's photos: "<user name>'s Mac".
    static QString photoSourceName();
    static QString photoSourceName(const QStringList &environment);
};

// Kept for the other desktop platforms; on this one they hold nothing and do nothing.
class Company
{
};

class WindowsOS
{
public:
    static void createMutex() { }
    static void checkReset() { }
};

class Constants
{
};
