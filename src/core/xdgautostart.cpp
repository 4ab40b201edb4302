#include "core/xdgautostart.h"

#include "core/safefile.h"

#include "buildconfig.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

QString XdgAutostart::execProgram(const QString &value)
{
    // The string value's escapes first, then the first argument's quoting, as execValue writes them.
    QString unescaped;
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            unescaped += c;
            continue;
        }
        const QChar next = value.at(++i);
        if (next == QLatin1Char('n'))
            unescaped += QLatin1Char('\n');
        else if (next == QLatin1Char('t'))
            unescaped += QLatin1Char('\t');
        else if (next == QLatin1Char('r'))
            unescaped += QLatin1Char('\r');
        else if (next == QLatin1Char('s'))
            unescaped += QLatin1Char(' ');
        else
            unescaped += next;
    }
    QString program;
    const QString text = unescaped.trimmed();
    if (text.startsWith(QLatin1Char('"'))) {
        int i = 1;
        for (; i < text.size() && text.at(i) != QLatin1Char('"'); ++i) {
            if (text.at(i) == QLatin1Char('\\') && i + 1 < text.size())
                ++i;
            program += text.at(i);
        }
        if (i == text.size())
            return QString();
    } else {
        program = text.section(QLatin1Char(' '), 0, 0);
    }
    return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

namespace {

// An entry larger than this is none that a person or this program wrote.
constexpr qint64 kMaxEntryBytes = 65536;

// Whether the entry at `path` is to be left as it is for `program`.
bool keepEntry(const QString &path, const QString &program)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxEntryBytes)
        return true;
    bool inMain = false;
    bool hidden = false;
    QString exec;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMain)
            continue;
        const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
        const QString value = line.section(QLatin1Char('='), 1).trimmed();
        // GNOME's own switch turns an entry off with the second key.
        if (key == QLatin1String("Hidden") && value == QLatin1String("true"))
            hidden = true;
        else if (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false"))
            hidden = true;
        else if (key == QLatin1String("Exec"))
            exec = value;
    }
    if (hidden || exec == XdgAutostart::execValue(program))
        return true;
    const QFileInfo started(XdgAutostart::execProgram(exec));
    return started.isAbsolute() && started.isFile() && started.isExecutable();
}

} // namespace

XdgAutostart::Outcome XdgAutostart::ensureEntry(const QString &folder, const QString &program)
{
    const QString path = folder + QLatin1Char('/') + entryFileName();
    const QFileInfo present(path);
    if (present.exists() || present.isSymLink()) {
        if (keepEntry(path, program))
            return AlreadyPresent;
        qDebug() << "LoginItemX: the autostart entry starts a program that is gone; it now starts" << program;
    }
    if (!QDir().mkpath(folder)) {
        qWarning() << "LoginItemX: cannot create the autostart folder" << folder;
        return Failed;
    }
    // A link at the entry's place is replaced, never written through.
    const SafeFile::Outcome written = SafeFile::write(path, entry(program), 0644);
    if (!written) {
        qWarning() << "LoginItemX: cannot write" << path << "-" << written.error;
        return Failed;
    }
    return Written;
}
