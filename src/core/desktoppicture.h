#pragma once

#include "core/commandrunner.h"

#include <QString>

#include <functional>

// Sets a picture file as the picture of every desktop, waiting until the system's tool is done. On
// macOS System Events does it through an AppleScript; elsewhere the script shipped beside the program
// picks the running desktop's own tool. The file path always travels as one argument of its own.
//
// The first picture of a run that cannot be set is reported to the user, with the tool the desktop
// lacks when that is the cause; later failures of the same run are only logged.
class DesktopPicture
{
public:
    static constexpr char kScriptName[] = "set-desktop-picture.sh";
    // Receives the report's two texts; by default a message box that waits its turn (CoreState).
    using Reporter = std::function<void(const QString &text, const QString &informativeText)>;

    static CommandResult set(const QString &filePath);

    // What the user is told about a failed command: the informative text of the report.
    static QString problem(const CommandResult &result);
    // The tool the script found missing, or an empty text when something else failed.
    static QString missingTool(const CommandResult &result);
    // The package that brings that tool, as the script names it (the tool's own name when it does not).
    static QString missingPackage(const CommandResult &result);
    // Returns the reporter it replaces (an empty one restores the message box); the next failure is
    // reported again, as at the start of a run.
    static Reporter setReporter(Reporter reporter);

    static Command appleScriptCommand(const QString &filePath);
    static Command scriptCommand(const QString &filePath);
    // The script beside the program.
    static QString scriptPath();
    // The AppleScript with the path in an AppleScript string literal.
    static QString appleScript(const QString &filePath);
};
