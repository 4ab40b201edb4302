#include "core/loginitem.h"

#include "core/xdgautostart.h"

#include <QDebug>
#include <QFile>

void LoginItemX::init()
{
    // The program file itself, not argv[0]: a start through a relative path or a symbolic link must
    // still find the program at the next log-in.
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (program.isEmpty()) {
        qWarning() << "LoginItemX: cannot tell where the program file is; no autostart entry";
        return;
    }
    XdgAutostart::ensureEntry(XdgAutostart::folder(), program);
}
