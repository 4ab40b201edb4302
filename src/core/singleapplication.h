#pragma once

#include <QApplication>

class LocalServer;
class QLocalSocket;

// Only one instance runs per user; the constructor finds out whether this one is it. A later start
// tells the running one "CMD:showUp" over a local socket that only this user can reach.
class SingleApplication : public QApplication
{
    Q_OBJECT
public:
    static constexpr char kServerName[] = "com.panorell.muravel";

    // argc by reference: QApplication keeps a reference to it for the life of the object.
    SingleApplication(int &argc, char **argv);
    ~SingleApplication() override;

    bool shouldContinue() const { return continueFlag; }

    // Where the server listens: a socket in a folder of this user's alone (the runtime folder, or one
    // under the user's cache folder without it), so that no other account on the machine can reach
    // this instance or be taken for it. Empty when there is no such folder.
    static QString serverName();

signals:
    void showUp();

private slots:
    void slotShowUp();

private:
    QLocalSocket *probeSocket = nullptr;
    LocalServer *serverThread = nullptr;
    bool continueFlag = true;
};
