/*
 * Writes the desktop entry that starts the program at log-in. ensureEntry() does the file work: it
 * looks for an entry by name, makes the folder if needed and writes the bytes that entry() builds,
 * with the program path passed through execValue(). It takes the folder as a parameter; folder()
 * supplies the user's own.
 */
#include "core/xdgautostart.h"

#include "buildconfig.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

QString XdgAutostart::folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QString XdgAutostart::entryFileName()
{
    // The application name, as the settings store has it; the application object does not exist yet.
    return BuildConfig::applicationName() + QStringLiteral(".desktop");
}

// The order of the two passes matters: a $ in the path becomes \$ and then \\$ in the file, and a
// single backslash ends up as four. A % is only doubled.
QString XdgAutostart::execValue(const QString &program)
{
    // The argument is quoted as the desktop-entry format asks (", `, $ and \ escaped inside the quotes,
    // % doubled), then the value is escaped as every string value is, which is undone first on reading.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');

    QString value;
    for (const QChar c : qAsConst(quoted)) {
        if (c == QLatin1Char('\\'))
            value += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            value += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            value += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            value += QStringLiteral("\\r");
        else
            value += c;
    }
    return value;
}

QByteArray XdgAutostart::entry(const QString &program)
{
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=") + QString::fromUtf8(BuildConfig::kDisplayName) + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + execValue(program) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

XdgAutostart::Outcome XdgAutostart::ensureEntry(const QString &folder, const QString &program)
{
    const QString path = folder + QLatin1Char('/') + entryFileName();
    // Only the name is checked, not the content, so an entry that holds another program path stays
    // as it is.
    if (QFileInfo::exists(path))
        return AlreadyPresent;
    if (!QDir().mkpath(folder)) {
        qWarning() << "LoginItemX: cannot create the autostart folder" << folder;
        return Failed;
    }
    // QSaveFile writes to a temporary file that commit() renames, so a failed write leaves no
    // partial entry at path.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(entry(program)) < 0 || !file.commit()) {
        qWarning() << "LoginItemX: cannot write" << path << "-" << file.errorString();
        return Failed;
    }
    return Written;
}
