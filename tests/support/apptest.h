#pragma once

#include "apps/desktopclient/dcapplication.h"
#include "core/analytics.h"
#include "core/filelocations.h"
#include "core/settings.h"
#include "support/devservice.h"
#include "support/hermetichome.h"
#include "support/programstate.h"
#include "support/waiting.h"

#include "buildconfig.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <functional>

// The application object as a test drives it: the same object with its members in reach.
class TestApplication : public DCApplication
{
public:
    using DCApplication::armSingleShot;
    using DCApplication::DCApplication;
    using DCApplication::offerSurvey;

    using DCApplication::autoUpdate;
    using DCApplication::browser;
    using DCApplication::dailysDialog;
    using DCApplication::downloadDialog;
    using DCApplication::howlDialog;
    using DCApplication::liveWallpaperFrame;
    using DCApplication::loginDialog;
    using DCApplication::loginTriesLeft;
    using DCApplication::notifications;
    using DCApplication::quitAction;
    using DCApplication::settingsDialog;
    using DCApplication::showAction;
    using DCApplication::toldSignInNotRemembered;
    using DCApplication::toldTokenUnreadable;
    using DCApplication::trayIcon;
    using DCApplication::trayMenu;
    using DCApplication::updateOffered;
    using DCApplication::websiteAction;

    static TestApplication *instance() { return static_cast<TestApplication *>(QCoreApplication::instance()); }

    // The pending single shots to `slotName`.
    QList<QTimer *> pending(const QString &slotName) const
    {
        QList<QTimer *> timers;
        for (QTimer *timer : findChildren<QTimer *>(slotName, Qt::FindDirectChildrenOnly)) {
            if (timer->isActive())
                timers << timer;
        }
        return timers;
    }

    // Stops what a test does not want to run by itself.
    void cancel(const QString &slotName)
    {
        for (QTimer *timer : pending(slotName))
            delete timer;
    }
};

namespace AppTest {

// Answers every modal window that opens while it lives with `handler`, once per window; the handler
// closes it (or not) as the test needs.
class ModalAnswerer : public QObject
{
public:
    explicit ModalAnswerer(std::function<void(QWidget *)> handler)
        : m_handler(std::move(handler))
    {
        // A modal window open already (a dialog the test showed) is not one that opens now.
        if (QWidget *open = QApplication::activeModalWidget(); open && open->isVisible())
            m_seen << open;
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QPointer<QWidget> modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || m_seen.contains(modal))
                return;
            m_seen << modal;
            m_windows << modal->metaObject()->className();
            m_handler(modal);
            // A check that failed in the handler returned before it answered: the window is closed, so
            // the failure is reported now rather than as a test that waits for ever.
            if (QTest::currentTestFailed() && modal && modal->isVisible()) {
                if (auto *dialog = qobject_cast<QDialog *>(modal.data()))
                    dialog->reject();
                else
                    modal->close();
            }
        });
        m_timer.start(20);
    }

    QStringList windows() const { return m_windows; }

private:
    std::function<void(QWidget *)> m_handler;
    QTimer m_timer;
    QList<QPointer<QWidget>> m_seen;
    QStringList m_windows;
};

// The folders and settings store that start-up prepares before the application object starts.
inline void prepareProgramState()
{
    QCoreApplication::setOrganizationDomain(BuildConfig::kServiceDomain);
    QCoreApplication::setOrganizationName(BuildConfig::kOrganizationName);
    QCoreApplication::setApplicationName(BuildConfig::applicationName());
    TestSupport::prepareFoldersAndSettings();
}

} // namespace AppTest

namespace AppTest {
// The stand-in, started and made the service of the settings, as quiet as a sequence of sign-ins needs:
// no update offer, no notification page (one this short is never shown), analytics reported to it, and
// past the first run's one-time favourites upload, so every successful sign-in reads the album.
inline bool startQuietService(DevService &dev)
{
    if (!dev.start())
        return false;
    dev.pointSettingsAt();
    Analytics::setEndpoints(dev.urlString(), dev.urlString());
    Settings::set("kSyncFavoritesToServer", false);
    return dev.setCurrentVersion(BuildConfig::kVersion) && dev.setNotificationSize(8);
}

// The application object is the test's QApplication; a second instance of it would only hand over.
inline bool prepare(TestApplication &app)
{
    if (!app.shouldContinue())
        return false;
    prepareProgramState();
    // startup() schedules the welcome tour, which would run modally in the middle of these tests; the
    // tour has tests of its own.
    Settings::set("kShowWelcomeScreen", false);
    return true;
}
} // namespace AppTest

// In place of PANORELL_TEST_MAIN: the application object is the test's QApplication.
#define PANORELL_APP_TEST_MAIN(TestObject) PANORELL_TEST_MAIN_WITH(TestApplication, TestObject, AppTest::prepare)
