#include "core/runtime.h"

#include "buildconfig.h"

#include <QFile>
#include <QProcess>

QString Runtime::getOS()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("MacOS");
#else
    return QStringLiteral("Linux");
#endif
}

bool Runtime::isMacOS()
{
#ifdef Q_OS_MACOS
    return true;
#else
    return false;
#endif
}

bool Runtime::isWindowsOS()
{
    return false;
}

bool Runtime::isDevMachine()
{
    // Relative to the working directory, not to the program file.
    return QFile::exists(QStringLiteral("../../../main.o"));
}

QString Runtime::getOSVersion()
{
    QString version = QStringLiteral("unknown");
    const QByteArray system = KorvaPad::getSystemVersion();
    // An empty answer leaves "unknown", so the version line of getSystemInformation() is not
    // blank.
    if (!system.isEmpty())
        version = QString::fromUtf8(system);
    return version;
}

QString Runtime::getSystemInformation()
{
    return QLatin1String(BuildConfig::kVersion) + QLatin1Char('\n') + getOS() + QLatin1Char('\n') + getOSVersion()
        + QLatin1Char('\n');
}

QString UserInformation::getUserName()
{
    return getUserName(QProcess::systemEnvironment());
}

QString UserInformation::getUserName(const QStringList &environment)
{
    static const QString user = QStringLiteral("USER=");
    static const QString userName = QStringLiteral("USERNAME=");
    // The first match in list order wins, whichever of the two names it has. The "=" in the prefix
    // keeps "USER=" from matching "USERNAME=ann".
    for (const QString &entry : environment) {
        if (entry.startsWith(user))
            return entry.mid(user.size());
        if (entry.startsWith(userName))
            return entry.mid(userName.size());
    }
    return QString();
}

QString UserInformation::photoSourceName()
{
    return photoSourceName(QProcess::systemEnvironment());
}

QString UserInformation::photoSourceName(const QStringList &environment)
{
    const QString user = getUserName(environment);
    return (user.isEmpty() ? QStringLiteral("Korva Desktop") : user) + QStringLiteral("'s Mac");
}
