/*
 * Implements the desktop actions for a system with XDG desktops: the screensaver and desktop
 * picture calls only log, while the background settings window is opened and the program's window
 * raised. openDesktopSettings() and desktopSettingsUnavailableReason() both take their command
 * from desktopSettings(), so the reason given and the action taken rest on the same choice.
 */
#include "core/macos.h"

#include "core/corestate.h"

#include <QApplication>
#include <QDebug>
#include <QStandardPaths>
#include <QWidget>

namespace {

// Reads the environment at each call; nothing is cached.
Command desktopSettings()
{
    return MacOS::desktopSettingsCommand(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
}

} // namespace

// There is no photo slideshow screensaver here that can be pointed at a folder, so nothing is set and
// nothing claims it was.
void MacOS::setScreenSaver(bool)
{
    qDebug() << "MacOS::setScreenSaver(), no photo slideshow screensaver on this system; nothing set";
}

void MacOS::startScreenSaver()
{
    qDebug() << "MacOS::startScreenSaver(), no photo slideshow screensaver on this system; nothing started";
}

QString MacOS::screenSaverUnavailableReason()
{
    return QStringLiteral("This system has no photo screensaver that can show your playlists.");
}

// The wallpaper engine sets the desktop picture itself, through the desktop's own tool; there is no
// folder for the desktop to follow.
void MacOS::setDesktop()
{
    qDebug() << "MacOS::setDesktop(), the desktop picture is set with each wallpaper; nothing to set up";
}

QString MacOS::desktopSettingsUnavailableReason()
{
    const Command command = desktopSettings();
    if (command.program.isEmpty()) {
        // Tells a session that names no desktop from one whose desktop is not in the table. The
        // name is shown as the variable spells it, since only a copy was lower-cased for the
        // search.
        const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
        return desktop.isEmpty()
            ? QStringLiteral("This session runs no desktop with background settings of its own.")
            : QStringLiteral("This desktop (%1) has no background settings window the program knows of.").arg(desktop);
    }
    // A known desktop does not prove that its tool is installed, so the PATH is searched as well.
    if (QStandardPaths::findExecutable(command.program).isEmpty())
        return QStringLiteral("The background settings need %1, which is not installed.").arg(command.program);
    return QString();
}

void MacOS::openDesktopSettings()
{
    const Command command = desktopSettings();
    if (command.program.isEmpty()) {
        qDebug() << "MacOS::openDesktopSettings(), no background settings window for this desktop; nothing opened";
        return;
    }
    qDebug() << "running:" << command.commandLine();
    // The start is tested here too, because a caller need not have asked for the unavailable
    // reason first. A program that starts and fails later brings no message.
    if (!CommandRunner::instance()->run(command).started()) {
        tell(QStringLiteral("The background settings could not be opened."),
            QStringLiteral("%1 did not start; is it installed?").arg(command.program));
    }
}

void MacOS::bringWindowToFront()
{
    QWidget *window = CoreState::mainWindow;
    // With no main window recorded, the first visible top-level widget stands in; with none
    // visible either, nothing happens.
    if (!window) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *candidate : windows) {
            if (candidate->isVisible()) {
                window = candidate;
                break;
            }
        }
    }
    if (!window)
        return;
    // raise() changes only the stacking order; activateWindow() asks for the keyboard focus, which
    // the window manager may refuse.
    window->raise();
    window->activateWindow();
}
