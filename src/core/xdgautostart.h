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
    // The program that an entry's Exec value starts (its first argument, unquoted); empty when the
    // value names none.
    static QString execProgram(const QString &value);
    // Writes the entry into folder, in one piece, unless one of its name is already there that the user
    // disabled ("Hidden=true"), that starts this program, or that starts another program that exists
    // (the user may have pointed it there): a second start changes nothing. An enabled entry whose
    // program is gone (the program moved) is written anew.
    static Outcome ensureEntry(const QString &folder, const QString &program);
};
