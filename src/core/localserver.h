#pragma once

#include <QList>
#include <QString>
#include <QThread>

#include <atomic>

class QLocalServer;
class QLocalSocket;

// The running instance's side of the single-instance probe: a thread that listens under the server
// name and hands what later starts write to it on to the GUI thread. The server and every accepted
// connection are used on this thread only.
class LocalServer : public QThread
{
    Q_OBJECT
public:
    explicit LocalServer(const QString &serverName, QObject *parent = nullptr);
    ~LocalServer() override;

    // Sets the stop flag and waits for the thread to end.
    void stop();
    QString serverName() const { return m_serverName; }

signals:
    void dataReceived(QString data);
    void privateDataReceived(QString data);
    void showUp();

protected:
    void run() override;

private slots:
    void slotNewConnection();
    void slotOnData(QString data);

private:
    void onCMD(QString data);

    QLocalServer *m_server = nullptr;
    QList<QLocalSocket *> m_connections;
    std::atomic<bool> m_stop {false};
    const QString m_serverName;
};
