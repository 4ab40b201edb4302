/*
 * Builds and runs the external commands for the screensaver set-up and the desktop scripts, and
 * finds the background settings window of a Linux desktop. run() logs a command and hands it to
 * the shared CommandRunner, while the two functions that return a Command leave running it to the
 * caller. Messages to the user go through one replaceable function held by confirmation(), which
 * setScreenSaverFor() and tell() both call.
 */
#include "core/macos.h"

#include "core/comessagebox.h"

#include <QCoreApplication>
#include <QDebug>
#include <QList>
#include <QPair>

namespace {

const char kPhotoChooser[] = "com.apple.ScreenSaverPhotoChooser";
const char kSlideShows[] = "com.apple.ScreenSaver.iLifeSlideShows";

void showConfirmationBox(const QString &text, const QString &informativeText)
{
    COMessageBox::show(text, informativeText);
}

// Returns a reference to a local static, so the function exists from the first use on and
// setConfirmation() can assign through it.
MacOS::Confirmation &confirmation()
{
    static MacOS::Confirmation current = showConfirmationBox;
    return current;
}

// -currentHost limits the preference to this machine. The result of run() is not looked at, so a
// failed write does not stop the ones after it.
void writeDefault(const QString &domain, const QString &key, const QString &value)
{
    MacOS::run(
        QStringLiteral("defaults"), {QStringLiteral("-currentHost"), QStringLiteral("write"), domain, key, value});
}

} // namespace

CommandResult MacOS::run(const QString &program, const QStringList &arguments)
{
    Command command;
    command.program = program;
    command.arguments = arguments;
    qDebug() << "running:" << command.commandLine();
    return CommandRunner::instance()->run(command);
}

QString MacOS::screenSaverFolder(const QString &userName)
{
    return QStringLiteral("/Users/") + userName + QStringLiteral("/Documents/Panorell/PanorellPhotos");
}

void MacOS::setScreenSaverFor(const QString &userName, bool confirm)
{
    // An empty name would give the path "/Users//Documents/...", which belongs to no user.
    if (userName.isEmpty())
        return;
    const QString folder = screenSaverFolder(userName);
    // This value is property list text that becomes a dictionary; the inner quotes keep a path
    // with a space in one piece.
    writeDefault(kPhotoChooser, "CustomFolderDict", "{identifier=\"" + folder + "\";name=PanorellPhotos;}");
    writeDefault(kPhotoChooser, "SelectedFolderPath", folder);
    writeDefault(kPhotoChooser, "LastViewedPhotoPath", QString());
    writeDefault(kPhotoChooser, "SelectedSource", "4");
    writeDefault(kPhotoChooser, "ShufflesPhotos", "1");
    writeDefault(kSlideShows, "styleKey", "Classic");
    writeDefault(kSlideShows, "SelectedSource", "3");
    writeDefault("com.apple.screensaver", "moduleDict",
        "{moduleName = iLifeSlideshows;path = "
        "\"/System/Library/Frameworks/ScreenSaver.framework/Resources/iLifeSlideshows.saver\";type = 0;}");
    if (confirm) {
        confirmation()(QStringLiteral("Screensaver set to Panorell"),
            QStringLiteral("Check playlists to include photos in your Screensaver."));
    }
}

QString MacOS::resourcesFolder()
{
    // In a bundle the executable lies in Contents/MacOS, so one step up leads to
    // Contents/Resources.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources");
}

void MacOS::runDesktopScript()
{
    run(QStringLiteral("osascript"), {resourcesFolder() + QStringLiteral("/setdesktop.scpt")});
}

void MacOS::runOpenDesktopScript()
{
    run(QStringLiteral("osascript"), {resourcesFolder() + QStringLiteral("/opendesktop.scpt")});
}

Command MacOS::startScreenSaverCommand()
{
    Command command;
    command.program = QStringLiteral("osascript");
    command.arguments = QStringList {
        QStringLiteral("-e"), QStringLiteral("tell application id \"com.apple.ScreenSaver.Engine\" to launch")};
    return command;
}

Command MacOS::desktopSettingsCommand(const QString &currentDesktop)
{
    // The desktops the desktop-picture script knows, each with its own background settings window.
    static const QList<QPair<QStringList, QStringList>> windows = {
        {{"gnome", "gnome-classic", "gnome-flashback", "ubuntu", "unity", "pop", "zorin"},
            {"gnome-control-center", "background"}},
        {{"budgie", "budgie-desktop"}, {"budgie-control-center", "background"}},
        {{"x-cinnamon", "cinnamon"}, {"cinnamon-settings", "backgrounds"}},
        {{"mate"}, {"mate-appearance-properties", "--show-page=background"}},
        {{"kde"}, {"systemsettings", "kcm_wallpaper"}},
        {{"xfce"}, {"xfdesktop-settings"}},
    };
    Command command;
    command.mode = Command::Detached;
    // Whole names are compared in lower case and the first known one wins. "ubuntu:GNOME" matches
    // at "ubuntu" and gives gnome-control-center with the argument "background"; an unknown name
    // is passed over for the next in the list.
    for (const QString &desktop : currentDesktop.toLower().split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        for (const auto &window : windows) {
            if (window.first.contains(desktop)) {
                command.program = window.second.first();
                // The rest of the list after the program; empty for xfce, whose tool takes no
                // argument.
                command.arguments = window.second.mid(1);
                return command;
            }
        }
    }
    return command;
}

void MacOS::tell(const QString &text, const QString &informativeText)
{
    confirmation()(text, informativeText);
}

MacOS::Confirmation MacOS::setConfirmation(Confirmation replacement)
{
    // Copied before the assignment below overwrites it, so the caller can later hand it back to
    // restore it.
    Confirmation previous = confirmation();
    // Calling an empty std::function throws, so an empty replacement becomes the message box.
    confirmation() = replacement ? std::move(replacement) : Confirmation(showConfirmationBox);
    return previous;
}
