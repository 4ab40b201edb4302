#pragma once

#include "commandrunner.h"

#include <QString>

// Sets a picture file as the picture of every desktop, waiting until the system's tool is done. On
// macOS System Events does it through an AppleScript; elsewhere the script shipped beside the program
// picks the running desktop's own tool. The file path always travels as one argument of its own.
class DesktopPicture
{
public:
    static constexpr char kScriptName[] = "set-desktop-picture.sh";

    static CommandResult set(const QString &filePath);

    static Command appleScriptCommand(const QString &filePath);
    static Command scriptCommand(const QString &filePath);
    // The script beside the program.
    static QString scriptPath();
    // The AppleScript with the path in an AppleScript string literal.
    static QString appleScript(const QString &filePath);
};
