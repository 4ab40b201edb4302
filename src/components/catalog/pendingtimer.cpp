/*
 * Gathers photo addresses in two slots and, once both are filled, opens the popup unless the
 * settings already name one of them as shown. Addresses come in through newFile_Slot(), while
 * start_Slot() empties the slots and arms its own timer again. The stored pair is not touched by a
 * clearing, so a photo of that pair announced again afterwards does not reopen the popup.
 */
#include "components/catalog/pendingtimer.h"

#include "apps/desktopclient/pendingassets.h"
#include "core/corestate.h"
#include "core/runtime.h"
#include "core/settings.h"
#include "core/settingskeys.h"

#include <QTimer>

PendingTimer *PendingTimer::getInstance()
{
    return Singleton<PendingTimer>::instance();
}

PendingTimer::PendingTimer()
    : clearTimer(new QTimer(this))
{
    clearTimer->setObjectName(QStringLiteral("clearTimer"));
    clearTimer->setSingleShot(true);
    connect(clearTimer, &QTimer::timeout, this, &PendingTimer::start_Slot);
}

void PendingTimer::start()
{
    clearTimer->start(Settings::firstTime ? kFirstRunDelay : kStartDelay);
}

void PendingTimer::start_Slot()
{
    firstNewPhoto.clear();
    secondNewPhoto.clear();
    clearTimer->start(Runtime::isDevMachine() ? kDevClearInterval : kClearInterval);
}

void PendingTimer::newFile_Slot(QString category, QString url)
{
    if (category != QLatin1String("Newest") || !Settings::get(Keys::kShowNewAssets))
        return;
    if (firstNewPhoto.isEmpty())
        firstNewPhoto = url;
    else if (secondNewPhoto.isEmpty())
        secondNewPhoto = url;
    if (firstNewPhoto.isEmpty() || secondNewPhoto.isEmpty())
        return;

    const QString last1 = Settings::get(Keys::kLastNewAsset1);
    const QString last2 = Settings::get(Keys::kLastNewAsset2);
    // One match is enough: with "a" stored, the pair "a" and "b" is not shown. This also stops
    // further announcements before the next clearing, as the slots then still hold the pair just
    // stored.
    for (const QString &shown : {last1, last2}) {
        if (shown == firstNewPhoto || shown == secondNewPhoto)
            return;
    }
    Settings::set(Keys::kLastNewAsset1, firstNewPhoto);
    Settings::set(Keys::kLastNewAsset2, secondNewPhoto);

    if (!popup)
        popup = new PendingAssets(CoreState::mainWindow);
    popup->addPhoto(firstNewPhoto, QString(), 1);
    popup->addPhoto(secondNewPhoto, QString(), 2);
    popup->showAssets(2);
}
