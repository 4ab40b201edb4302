#pragma once

#include "core/commandrunner.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// The places where the program changes the desktop system itself: the photo slideshow screensaver, the
// bundle's desktop scripts, the desktop's background settings and the activation of the application.
// Every command goes through CommandRunner. Where this system has no equivalent of an action, the
// action logs one line and runs nothing, and the question below lets the caller disable its control
// with the reason as its tool tip, so that no button silently does nothing.
class MacOS : public QObject
{
public:
    // Shows the confirmation of setScreenSaver(true) and the notice of a settings window that would not
    // open; replaced by tests.
    using Confirmation = std::function<void(const QString &text, const QString &informativeText)>;

    static void setScreenSaver(bool confirm);
    static void setDesktop();
    // Opens the system's desktop picture settings (the settings dialog's desktop button). A tool that
    // does not start is named to the user.
    static void openDesktopSettings();
    // Starts the photo slideshow screensaver now (the playlist's screensaver button).
    static void startScreenSaver();
    static void bringWindowToFront();

    // Why this system has no photo screensaver the program can point at its photos; empty when it has.
    static QString screenSaverUnavailableReason();
    // Why the desktop's background settings cannot be opened here; empty when they can.
    static QString desktopSettingsUnavailableReason();

    // The command that starts the macOS screensaver; public so that it is checked on every system.
    static Command startScreenSaverCommand();
    // The background settings window of the desktop named by `currentDesktop` (the XDG_CURRENT_DESKTOP
    // list, most specific first); an empty program when none is known for it.
    static Command desktopSettingsCommand(const QString &currentDesktop);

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

private:
    static void tell(const QString &text, const QString &informativeText);
};
