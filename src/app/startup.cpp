#include "app/startup.h"

#include "app/logger.h"
#include "apps/desktopclient/dcapplication.h"
#include "core/analytics.h"
#include "core/filelocations.h"
#include "core/loginitem.h"
#include "core/runtime.h"
#include "core/settings.h"
#include "core/settingskeys.h"
#include "core/user.h"
#include "io/networkmanager.h"

#include "buildconfig.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

bool Startup::crashedAtStart = false;

namespace {

// A session that ends (log-out, shutdown, a supervisor's SIGTERM) is asked to quit through the event
// loop, so the quit handler still runs and the run is not taken for a crash at the next start.
int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(g_signalPipe[1], &byte, 1);
}

void quitOnTerminationSignals(QCoreApplication *app)
{
    // Close-on-exec: every command the program runs would otherwise inherit both ends.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
        char byte;
        [[maybe_unused]] auto got = ::read(g_signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

} // namespace

int runProgram(int argc, char **argv)
{
    LoginItemX::init();
    {
        FileLocations locations;
        FileLocations::createStructure();
    }
    // The log is emptied only once this process knows it is the running instance (macStart): a second
    // start that hands over must leave the running instance's log intact.
    Logger::getInstance()->hold();
    if (!Runtime::isDevMachine())
        qInstallMessageHandler(messageHandler);
    initializeQt();
    initializeApp();
    return macStart(argc, argv);
}

void initializeQt()
{
    qDebug() << "Qt:" << qVersion();
    Q_INIT_RESOURCE(images);
    QCoreApplication::setOrganizationDomain(BuildConfig::kServiceDomain);
    QCoreApplication::setOrganizationName(BuildConfig::kOrganizationName);
    QCoreApplication::setApplicationName(BuildConfig::applicationName());
    QCoreApplication::setApplicationVersion(BuildConfig::kVersion);
    // The name windows and message boxes carry; the settings keep the application name above.
    QGuiApplication::setApplicationDisplayName(QString::fromUtf8(BuildConfig::kDisplayName));
    // The working folder is not added to the library paths: a start from a folder that someone else
    // controls would load plug-ins from it. The platform plug-in comes from the program's own "PlugIns"
    // folder (macStart), the others from Qt's paths.
    qDebug() << "working dir:" << QDir::currentPath();
}

void initializeApp()
{
    Settings::initialize();
    User::getDefault()->read();

    QString url = Settings::get(Keys::kServiceUrlX);
    if (url == QLatin1String(BuildConfig::kFormerDefaultServiceUrl)) {
        url = NetworkManager::kDefaultServiceUrl;
        Settings::set(Keys::kServiceUrlX, url);
    }
    qDebug() << "server:" << url;

    // The report waits until this process knows it is the running instance: a second start that hands
    // over must not take the marker of the instance that is running now for a crash.
    Startup::crashedAtStart = Settings::get(Keys::kCrashed);
}

QString Startup::executableDir(const char *argv0)
{
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (!self.isEmpty())
        return QFileInfo(self).absolutePath();
    return QFileInfo(QFile::decodeName(argv0)).absolutePath();
}

QString Startup::pluginPath(const QString &executableDir)
{
    QDir dir(executableDir);
    dir.cdUp();
    dir.cd(QStringLiteral("PlugIns"));
    return dir.absolutePath();
}

QList<QByteArray> Startup::extendedArguments(int argc, char **argv, const QString &executableDir)
{
    QList<QByteArray> args;
    for (int i = 0; i < argc; ++i)
        args << QByteArray(argv[i]);
    args << QByteArray("-platformpluginpath") << pluginPath(executableDir).toLocal8Bit();
    return args;
}

void Startup::reportCrashAndMarkRunning()
{
    if (crashedAtStart) {
        qDebug() << "Startup, the previous run ended without quitting: reported";
        crashedAtStart = false;
        Settings::set(Keys::kCrashed, false);
        Analytics::crashed();
    }
    Settings::set(Keys::kCrashed, true);
}

int macStart(int argc, char **argv)
{
    // The copies live until the process ends: QApplication keeps pointers into them.
    static QList<QByteArray> arguments;
    static QVector<char *> argvPointers;
    arguments = Startup::extendedArguments(argc, argv, Startup::executableDir(argc > 0 ? argv[0] : ""));
    argvPointers.clear();
    for (QByteArray &arg : arguments)
        argvPointers << arg.data();
    argvPointers << nullptr;
    static int extendedArgc;
    extendedArgc = arguments.size();

    int result = 0;
    {
        DCApplication app(extendedArgc, argvPointers.data());
        if (!app.shouldContinue()) {
            qDebug() << "found another version of me";
            Logger::getInstance()->discard();
            pullOtherInstanceToFront();
            return 0;
        }
        Logger::getInstance()->open();
        quitOnTerminationSignals(&app);
        Startup::reportCrashAndMarkRunning();
        app.startup();
        result = app.exec();
    }
    return result;
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    // Through the local 8-bit encoding and back, so the text ends at its first NUL.
    const QString text = QString::fromLocal8Bit(msg.toLocal8Bit().constData());
    Logger::getInstance()->outputMessage(type, context, text);
    if (type == QtFatalMsg)
        abort();
}

void pullOtherInstanceToFront()
{
    FileLocations locations;
    QFile file(FileLocations::bringToFront());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write("pull to front\n");
}
