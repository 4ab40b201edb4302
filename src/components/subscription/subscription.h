#pragma once

#include "core/singleton.h"

#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// A long-poll client of the push service's subscribe interface: one poll at a time, each carrying the
// time token of the last reply, and every pushed message turned into requests to put photo URLs on
// the desktop. A failed poll, or one answered with anything but a message list, is followed by a pause;
// polling ends for good after the third failed poll of the process.
class Subscription : public QObject
{
    Q_OBJECT

public:
    static Subscription *getInstance();

    // Polls once a second from now.
    void start();

    // The push service's base URL (scheme and host, no path); the build value unless a local run or a
    // test points it elsewhere.
    void setServiceUrl(const QUrl &url);

signals:
    void addUrlToDesktop_Signal(QString app, QString verb, QString url, QString destination);

public slots:
    void getNextMessage();
    void replyFinished(QNetworkReply *reply);

private:
    friend class Singleton<Subscription>;
    Subscription();
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;

    // False when the body is not a message list.
    bool readMessages(const QByteArray &body);

    QNetworkAccessManager *accessManager;
    QString timetoken = "0";
    int failures = 0;
    bool running = true;
    QUrl serviceUrl;
};
