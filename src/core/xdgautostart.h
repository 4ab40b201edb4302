#pragma once

#include <QByteArray>
#include <QString>

// The XDG autostart entry that starts the program at log-in on free desktops.
class XdgAutostart
{
public:
    enum Outcome { Written, AlreadyPresent, Failed };

    // The user's autostart folder ($XDG_CONFIG_HOME/autostart).
    static QString folder();
    static QString entryFileName();
    // The Exec value that runs exactly this program file, whatever characters its path holds.
    static QString execValue(const QString &program);
    static QByteArray entry(const QString &program);
    // Writes the entry into folder, in one piece, unless a file of its name is already there: the user
    // may have edited or disabled it, and a second start must change nothing.
    static Outcome ensureEntry(const QString &folder, const QString &program);
};
