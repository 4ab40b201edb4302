#include "core/singleapplication.h"

#include "core/localserver.h"
#include "core/safefile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>

constexpr char SingleApplication::kServerName[];

namespace {
constexpr int kProbeMs = 100;

// A folder only this user can enter, for the socket: the session's runtime folder when there is one of
// this user's; else one under the user's own cache folder. Never the shared temporary folder, where
// another account may have made the name first, nor the root. Empty when neither can be had.
QString privateSocketFolder()
{
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir()
        && SafeFile::ensurePrivateFolder(runtime))
        return runtime;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        return QString();
    const QString own = cache + QStringLiteral("/runtime");
    return SafeFile::ensurePrivateFolder(own) ? own : QString();
}
} // namespace

QString SingleApplication::serverName()
{
    // Not the temporary folder: it may be shared by every account, and it is emptied at boot.
    const QString folder = privateSocketFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + QLatin1String(kServerName);
}

SingleApplication::SingleApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    const QString name = serverName();
    if (name.isEmpty()) {
        // Better a second instance than a socket that another account could reach or take.
        qWarning() << "SingleApplication: no private folder for the single-instance socket; running without it";
        return;
    }
    probeSocket = new QLocalSocket(this);
    probeSocket->connectToServer(name, QIODevice::ReadWrite);
    if (probeSocket->waitForConnected(kProbeMs)) {
        // The running instance answered: this one hands over, even if the write below fails.
        probeSocket->write("CMD:showUp");
        probeSocket->flush();
        QThread::msleep(kProbeMs);
        probeSocket->close();
        continueFlag = false;
        return;
    }
    continueFlag = true;
    serverThread = new LocalServer(name);
    serverThread->start();
    connect(serverThread, &LocalServer::showUp, this, &SingleApplication::slotShowUp);
}

SingleApplication::~SingleApplication()
{
    if (serverThread) {
        serverThread->stop();
        delete serverThread;
    }
}

void SingleApplication::slotShowUp()
{
    emit showUp();
}
