#include "core/runtime.h"

#include <CoreServices/CoreServices.h>

QByteArray KorvaPad::getSystemVersion()
{
    SInt32 major = 0;
    SInt32 minor = 0;
    SInt32 fix = 0;
    if (Gestalt(gestaltSystemVersionMajor, &major) != noErr)
        major = 0;
    if (Gestalt(gestaltSystemVersionMinor, &minor) != noErr)
        minor = 0;
    if (Gestalt(gestaltSystemVersionBugFix, &fix) != noErr)
        fix = 0;
    return QByteArray::number(int(major)) + '.' + QByteArray::number(int(minor)) + '.' + QByteArray::number(int(fix));
}
