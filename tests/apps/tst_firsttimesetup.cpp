#include "support/apptest.h"

#include "apps/desktopclient/firsttimesetup.h"
#include "apps/desktopclient/onboarding.h"
#include "components/catalog/imagestore.h"
#include "core/analytics.h"
#include "support/commandrecorder.h"
#include "support/devservice.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QWidget>

namespace {

// The lines the program logs while it lives.
class LogCatcher
{
public:
    LogCatcher()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&LogCatcher::handler);
    }
    ~LogCatcher() { qInstallMessageHandler(m_previous); }

    int count(const QString &pattern) const { return s_lines.filter(QRegularExpression(pattern)).size(); }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message) { s_lines << message; }
    static QStringList s_lines;
    QtMessageHandler m_previous;
};
QStringList LogCatcher::s_lines;

QTimer *pendingTour(FirstTimeSetup &setup)
{
    QTimer *timer = setup.findChild<QTimer *>("show_Slot");
    return timer && timer->isActive() ? timer : nullptr;
}

} // namespace

class TestFirstTimeSetup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstStartActsOnceLaterStartsDoNot();
    void tourFollowsItsSetting_data();
    void tourFollowsItsSetting();

private:
    int firstTimeReports();
    // Waits until the reports sent so far have reached the stand-in.
    void flushReports();

    DevService dev;
    bool firstStart = false; // as the settings store found it, before any function set it
};

void TestFirstTimeSetup::initTestCase()
{
    AppTest::prepareProgramState();
    firstStart = Settings::firstTime;
    QVERIFY2(dev.start(), qPrintable(dev.errorString()));
    dev.pointSettingsAt();
    Analytics::setEndpoints(dev.urlString(), dev.urlString());
}

int TestFirstTimeSetup::firstTimeReports()
{
    int count = 0;
    for (const DevRequest &request : dev.requests("/collect"))
        count += request.body.contains("ea=d-firsttime") ? 1 : 0;
    return count;
}

void TestFirstTimeSetup::flushReports()
{
    const int logins = dev.requestCount("/collect");
    Analytics::login();
    QVERIFY(dev.waitForRequests("/collect", logins + 1));
}

void TestFirstTimeSetup::firstStartActsOnceLaterStartsDoNot()
{
    // The hermetic home is new, so this process is the program's first start on this account.
    QVERIFY(firstStart);
    QWidget mainWindow;
    ImageStore *store = ImageStore::getInstance();
    QVERIFY(!store->isActive("Favorites"));

    for (const bool first : {true, false}) {
        Settings::firstTime = first;
        store->setActive("Favorites", false);
        dev.clearRequests();
        CommandRecorder recorder;
        LogCatcher log;

        FirstTimeSetup setup;
        setup.initialize(&mainWindow);
        flushReports();

        const int times = first ? 1 : 0;
        QCOMPARE(firstTimeReports(), times);
        QCOMPARE(store->isActive("Favorites"), first);
        // The flag is on disk, where the wallpaper engine of the next start reads it.
        QCOMPARE(ImageStore(FileLocations::panorellFolder + "/active.xml", [] { return false; }).isActive("Favorites"),
            first);
#ifdef Q_OS_MACOS
        // The screensaver's eight preference writes without a confirmation, then the desktop script.
        QStringList programs;
        for (const QStringList &line : recorder.lines())
            programs << line.first();
        QCOMPARE(programs, first ? QStringList(8, "defaults") + QStringList {"osascript"} : QStringList());
#else
        // This system has neither tool; each action says so once and runs nothing.
        QCOMPARE(recorder.lines(), QList<QStringList>());
        QCOMPARE(log.count("^MacOS::setScreenSaver\\(\\), no photo slideshow"), times);
        QCOMPARE(log.count("^MacOS::setDesktop\\(\\), "), times);
#endif

        // The tour is due 3000 ms after every start, first or not.
        QTimer *timer = pendingTour(setup);
        QVERIFY(timer);
        QVERIFY(timer->isSingleShot());
        QCOMPARE(timer->interval(), 3000);
        timer->stop();
    }
}

void TestFirstTimeSetup::tourFollowsItsSetting_data()
{
    QTest::addColumn<bool>("show");
    QTest::addColumn<int>("nexts"); // clicks on Next before the tour is ended
    QTest::addColumn<bool>("closeWindow"); // ended by closing its window rather than by Close
    QTest::newRow("off") << false << 0 << false;
    QTest::newRow("on, Next to the end") << true << 4 << false;
    QTest::newRow("on, window closed on page 2") << true << 1 << true;
}

void TestFirstTimeSetup::tourFollowsItsSetting()
{
    QFETCH(bool, show);
    QFETCH(int, nexts);
    QFETCH(bool, closeWindow);
    Settings::firstTime = false;
    Settings::set("kShowWelcomeScreen", show);
    QWidget mainWindow;
    mainWindow.show();

    QPointer<QWidget> tour;
    QString endedOn;
    AppTest::ModalAnswerer answerer([&](QWidget *window) {
        tour = window;
        QCOMPARE(window->parentWidget(), nullptr);
        auto *next = window->findChild<QPushButton *>("nextPushButton");
        QVERIFY(next);
        for (int i = 0; i < nexts; ++i) {
            endedOn = next->text();
            QTest::mouseClick(next, Qt::LeftButton);
        }
        if (closeWindow) {
            endedOn = next->text();
            window->close();
        }
    });

    FirstTimeSetup setup;
    setup.initialize(&mainWindow);
    QTimer *timer = pendingTour(setup);
    QVERIFY(timer);
    // Due now rather than in 3000 ms; the modal tour runs inside this wait and ends there.
    QPointer<QTimer> fired(timer);
    timer->start(0);
    QTRY_VERIFY(!fired);

    QCOMPARE(answerer.windows(), show ? QStringList {"Onboarding"} : QStringList());
    if (show) {
        QCOMPARE(endedOn, closeWindow ? QString("Next") : QString("Close"));
        // Destroyed once it has ended.
        QVERIFY(!tour);
    }
}

PANORELL_TEST_MAIN(TestFirstTimeSetup)
#include "tst_firsttimesetup.moc"
