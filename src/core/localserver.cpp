#include "core/localserver.h"

#include <QDebug>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

namespace {
constexpr int kPollMs = 100;
}

LocalServer::LocalServer(const QString &serverName, QObject *parent)
    : QThread(parent)
    , m_serverName(serverName)
{
}

LocalServer::~LocalServer()
{
    stop();
}

void LocalServer::stop()
{
    m_stop = true;
    wait();
}

void LocalServer::run()
{
    m_server = new QLocalServer();
    // Only this user may connect: no other account can hand commands to this instance.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &LocalServer::slotNewConnection, Qt::DirectConnection);
    connect(this, &LocalServer::privateDataReceived, this, &LocalServer::slotOnData, Qt::DirectConnection);

    // A socket file left by a run that ended without closing its server would refuse every listen.
    // It is only ever looked for at this instance's own name, in a folder of this user's.
    if (QFileInfo::exists(m_serverName)) {
        if (QLocalServer::removeServer(m_serverName))
            qDebug() << "LocalServer: removed the stale socket" << m_serverName;
        else
            qWarning() << "LocalServer: cannot remove the stale socket" << m_serverName;
    }

    bool warned = false;
    while (!m_stop && !m_server->listen(m_serverName)) {
        if (!warned) {
            qWarning() << "LocalServer: cannot listen on" << m_serverName << "-" << m_server->errorString()
                       << "; trying again every" << kPollMs << "ms";
            warned = true;
        }
        QThread::msleep(kPollMs);
    }

    while (m_server->isListening() && !m_stop) {
        QThread::msleep(kPollMs);
        m_server->waitForNewConnection(kPollMs);
        for (QLocalSocket *connection : qAsConst(m_connections)) {
            if (connection->bytesAvailable() > 0 || connection->waitForReadyRead(kPollMs)) {
                const QByteArray bytes = connection->readAll();
                // The text ends at its first NUL character.
                emit privateDataReceived(QString::fromUtf8(bytes.constData()));
            }
        }
    }

    for (QLocalSocket *connection : qAsConst(m_connections))
        connection->close();
    m_server->close();
    qDeleteAll(m_connections);
    m_connections.clear();
    delete m_server;
    m_server = nullptr;
}

void LocalServer::slotNewConnection()
{
    while (QLocalSocket *connection = m_server->nextPendingConnection())
        m_connections.append(connection);
}

void LocalServer::slotOnData(QString data)
{
    if (data.contains(QLatin1String("CMD:"), Qt::CaseInsensitive))
        onCMD(data);
    else
        emit dataReceived(data);
}

void LocalServer::onCMD(QString data)
{
    if (data.mid(4) == QLatin1String("showUp"))
        emit showUp();
}
