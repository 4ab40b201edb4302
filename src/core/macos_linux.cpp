#include "macos.h"

#include "corestate.h"

#include <QApplication>
#include <QDebug>
#include <QWidget>

// There is no photo slideshow screensaver here that can be pointed at a folder, so nothing is set and
// nothing claims it was.
void MacOS::setScreenSaver(bool)
{
    qDebug() << "MacOS::setScreenSaver(), no photo slideshow screensaver on this system; nothing set";
}

void MacOS::setDesktop()
{
    qDebug() << "MacOS::setDesktop(), no desktop settings tool on this system; nothing set";
}

void MacOS::openDesktopSettings()
{
    qDebug() << "MacOS::openDesktopSettings(), no desktop settings tool on this system; nothing opened";
}

void MacOS::bringWindowToFront()
{
    QWidget *window = CoreState::mainWindow;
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
    window->raise();
    window->activateWindow();
}
