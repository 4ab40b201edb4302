#pragma once

#include "commandrunner.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// The places where the program changes the desktop system itself: the photo slideshow screensaver, the
// bundle's desktop scripts and the activation of the application. Every command goes through
// CommandRunner and every action is fire and forget: a failure is logged there and changes nothing else.
class MacOS : public QObject
{
public:
    // Shows the confirmation of setScreenSaver(true); replaced by tests.
    using Confirmation = std::function<void(const QString &text, const QString &informativeText)>;

    static void setScreenSaver(bool confirm);
    static void setDesktop();
    // Opens the system's desktop picture settings (the settings dialog's desktop button).
    static void openDesktopSettings();
    static void bringWindowToFront();

    // Logs the command line, runs it and waits for it to end.
    static CommandResult run(const QString &program, const QStringList &arguments);

    // The macOS screensaver set-up for the given user name: the eight preference writes, then the
    // confirmation when asked. An empty user name writes nothing and confirms nothing. setScreenSaver
    // calls it on macOS; it is public so that its commands are checked on every system.
    static void setScreenSaverFor(const QString &userName, bool confirm);
    static QString screenSaverFolder(const QString &userName);
    // The bundle's Resources folder, beside the executable's folder.
    static QString resourcesFolder();
    static void runDesktopScript();
    static void runOpenDesktopScript();

    // Returns the confirmation it replaces; an empty one restores the shared message box.
    static Confirmation setConfirmation(Confirmation confirmation);
};
