#include "io/simplenotifications.h"

#include "core/corestate.h"
#include "core/settings.h"
#include "core/settingskeys.h"
#include "io/networkmanager.h"

#include "buildconfig.h"

#include <QDebug>
#include <QMap>
#include <QString>
#include <QTimer>

namespace {
SimpleNotifications::PageViewer &pageViewer()
{
    static SimpleNotifications::PageViewer viewer;
    return viewer;
}
} // namespace

SimpleNotifications::PageViewer SimpleNotifications::setPageViewer(PageViewer viewer)
{
    PageViewer previous = std::move(pageViewer());
    pageViewer() = std::move(viewer);
    return previous;
}

SimpleNotifications::SimpleNotifications()
    : QObject(nullptr)
{
}

SimpleNotifications::~SimpleNotifications() = default;

void SimpleNotifications::start()
{
    auto *first = new QTimer(this);
    first->setObjectName(QStringLiteral("firstPoll"));
    first->setSingleShot(true);
    connect(first, &QTimer::timeout, this, &SimpleNotifications::timer_Slot);
    first->start(kFirstPollMs);

    auto *timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("poll"));
    connect(timer, &QTimer::timeout, this, &SimpleNotifications::timer_Slot);
    timer->start(kPollIntervalMs);
}

void SimpleNotifications::timer_Slot()
{
    const QString version = QString::fromLatin1(BuildConfig::kVersion);
    const QString firstTime = QString::number(settleFirstTimeAt());
    QMap<QString, QString> query;
    query.insert(QStringLiteral("desktop_version"), version);
    query.insert(QStringLiteral("first_time_at"), firstTime);

    QByteArray body;
    QString page;
    bool ok = false;
    {
        NetworkManager network;
        page = network.getServiceUrl() + QStringLiteral("/notifications") + QStringLiteral("?desktop_version=")
            + version + QStringLiteral("&first_time_at=") + firstTime;
        body = network.synchronousGet(network.getServiceUrl(), QStringLiteral("/notifications"), query, &ok);
    }
    if (!ok || body.isEmpty())
        return;
    // Only the length tells pages apart: a page of the length seen last is taken as already shown.
    if (Settings::get(Keys::kLastNotificationSize) == body.size())
        return;
    Settings::set(Keys::kLastNotificationSize, body.size());
    if (body.size() <= kShownAboveBytes)
        return;

    const PageViewer viewer = pageViewer();
    if (!viewer) {
        qWarning() << "SimpleNotifications::timer_Slot(), no window to show the notification page in";
        return;
    }
    CoreState::showInTurn(this, [viewer, page] {
        viewer(page);
        return static_cast<QWidget *>(nullptr);
    });
}
