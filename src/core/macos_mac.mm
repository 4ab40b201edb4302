#include "core/macos.h"

#include "core/runtime.h"

#include <QDebug>

#import <AppKit/AppKit.h>

void MacOS::setScreenSaver(bool confirm)
{
    setScreenSaverFor(UserInformation::getUserName(), confirm);
}

void MacOS::startScreenSaver()
{
    qDebug() << QStringLiteral("osascript -e 'tell application id \"com.apple.ScreenSaver.Engine\" to launch'");
    CommandRunner::instance()->run(startScreenSaverCommand());
}

QString MacOS::screenSaverUnavailableReason()
{
    return QString();
}

void MacOS::setDesktop()
{
    runDesktopScript();
}

QString MacOS::desktopSettingsUnavailableReason()
{
    return QString();
}

void MacOS::openDesktopSettings()
{
    runOpenDesktopScript();
}

void MacOS::bringWindowToFront()
{
    [NSApp activateIgnoringOtherApps:YES];
}
