#include "core/singleapplication.h"

#include "core/localserver.h"

#include <QDebug>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

constexpr char SingleApplication::kServerName[];

namespace {
constexpr int kProbeMs = 100;
}

QString SingleApplication::serverName()
{
#ifdef Q_OS_MACOS
    // The temporary folder, where a plain name would land, is the user's own here.
    return QDir::tempPath() + QLatin1Char('/') + QLatin1String(kServerName);
#else
    // The temporary folder is shared by every account; the runtime folder belongs to this user alone.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1Char('/')
        + QLatin1String(kServerName);
#endif
}

SingleApplication::SingleApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    const QString name = serverName();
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
