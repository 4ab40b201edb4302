#include "desktoppicture.h"

#include <QCoreApplication>
#include <QStringList>

constexpr char DesktopPicture::kScriptName[];

CommandResult DesktopPicture::set(const QString &filePath)
{
#ifdef Q_OS_MACOS
    return CommandRunner::instance()->run(appleScriptCommand(filePath));
#else
    return CommandRunner::instance()->run(scriptCommand(filePath));
#endif
}

QString DesktopPicture::appleScript(const QString &filePath)
{
    QString quoted = filePath;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('"'), QLatin1String("\\\""));
    const QStringList lines = {
        QStringLiteral("tell application \"System Events\""),
        QStringLiteral("set theDesktops to a reference to every desktop"),
        QStringLiteral("repeat with x from 1 to (count theDesktops)"),
        QStringLiteral("set picture of item x of the theDesktops to \"%1\"").arg(quoted),
        QStringLiteral("end repeat"),
        QStringLiteral("end tell"),
    };
    return lines.join(QLatin1Char('\n'));
}

Command DesktopPicture::appleScriptCommand(const QString &filePath)
{
    Command command;
    command.program = QStringLiteral("osascript");
    command.arguments = QStringList {QStringLiteral("-e"), appleScript(filePath)};
    return command;
}

QString DesktopPicture::scriptPath()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kScriptName);
}

Command DesktopPicture::scriptCommand(const QString &filePath)
{
    // Run through the system shell as an interpreter of the file, so the script need not be executable
    // where it was installed; the path reaches it as $1, never as shell text.
    Command command;
    command.program = QStringLiteral("/bin/sh");
    command.arguments = QStringList {scriptPath(), filePath};
    return command;
}
