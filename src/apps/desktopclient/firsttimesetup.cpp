#include "apps/desktopclient/firsttimesetup.h"

#include "apps/desktopclient/onboarding.h"
#include "components/catalog/imagestore.h"
#include "core/analytics.h"
#include "core/corestate.h"
#include "core/macos.h"
#include "core/settings.h"
#include "core/settingskeys.h"

#include <QTimer>

// The tour is a window of its own rather than a child of the main window, so it is not hidden with it.
void FirstTimeSetup::initialize(QWidget *)
{
    if (Settings::firstTime) {
        Analytics::firstTime();
        MacOS::setScreenSaver(false);
        MacOS::setDesktop();
        ImageStore::getInstance()->setActive("Favorites", true);
    }

    // Named after its slot so that the pending tour can be found and its delay read.
    auto *timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("show_Slot"));
    timer->setSingleShot(true);
    timer->setInterval(kWelcomeDelayMs);
    connect(timer, &QTimer::timeout, this, &FirstTimeSetup::show_Slot);
    connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);
    timer->start();
}

void FirstTimeSetup::show_Slot()
{
    if (!Settings::get(Keys::kShowWelcomeScreen))
        return;
    // After whatever else opened by itself at start (an update offer, a notice), not on top of it.
    CoreState::showInTurn(this, [] {
        Onboarding tour(nullptr);
        tour.initialize();
        tour.exec();
        return static_cast<QWidget *>(nullptr);
    });
}
