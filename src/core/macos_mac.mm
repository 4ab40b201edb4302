#include "macos.h"

#include "runtime.h"

#import <AppKit/AppKit.h>

void MacOS::setScreenSaver(bool confirm)
{
    setScreenSaverFor(UserInformation::getUserName(), confirm);
}

void MacOS::setDesktop()
{
    runDesktopScript();
}

void MacOS::openDesktopSettings()
{
    runOpenDesktopScript();
}

void MacOS::bringWindowToFront()
{
    [NSApp activateIgnoringOtherApps:YES];
}
