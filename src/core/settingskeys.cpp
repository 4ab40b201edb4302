/*
 * Settles the time of first use: a negative stored value is replaced once by the current time.
 */
#include "core/settingskeys.h"

#include "core/clock.h"

qint64 settleFirstTimeAt()
{
    qint64 firstTimeAt = Settings::get(Keys::kFirstTimeAt);
    if (firstTimeAt < 0) {
        firstTimeAt = Clock::currentSecsSinceEpoch();
        Settings::set(Keys::kFirstTimeAt, firstTimeAt);
    }
    return firstTimeAt;
}
