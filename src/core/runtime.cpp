#include "runtime.h"

#include <QFile>

bool Runtime::isDevMachine()
{
    return QFile::exists(QStringLiteral("../../../main.o"));
}
