#include "core/runtime.h"

#include <QSysInfo>

// Qt reads the version from the OS release file (/etc/os-release, then /usr/lib/os-release) and says
// "unknown" when the release names none.
QByteArray KorvaPad::getSystemVersion()
{
    return QSysInfo::productVersion().toUtf8();
}
