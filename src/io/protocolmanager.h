#pragma once

#include "core/singleton.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QVariant>

class QNetworkAccessManager;

// Signs the client in to the service: with the user's credentials, or by checking a saved API token.
// Each login() sends one request and returns at once; its outcome arrives later, exactly once, as
// authAttempt_Signal with a QNetworkReply::NetworkError code (0 on success) and a message. A
// successful credentials sign-in fills the account record. GUI thread only.
class ProtocolManager : public QObject
{
    Q_OBJECT
public:
    // A sign-in reply is a small JSON object; anything larger is cut off and fails.
    static constexpr qint64 kMaxReplySize = 1024 * 1024;

    static ProtocolManager *getInstance();

    void login(QString user, QString secret, bool tokenMode);
    void guestLogin();
    QNetworkReply::NetworkError parseResponse(QMap<QString, QVariant> reply);

    // Blocking credentials sign-in; the program itself never calls it.
    bool loginSynchronous(QString email, QString password);
    bool isFileExtensionSupported(QString extension) const;
    // Whether the attempt that authAttempt_Signal reports at this moment was a token check.
    bool isTokenCheckReply() const { return tokenCheckReply; }

signals:
    void authAttempt_Signal(QNetworkReply::NetworkError error, QString errorStr);

private slots:
    void loginCompleted_Slot();
    void error(QNetworkReply::NetworkError code);
    void sslErrors(QList<QSslError> errors);

private:
    friend class Singleton<ProtocolManager>;
    ProtocolManager();

    QNetworkAccessManager *accessManager;
    bool tokenMode = false;
    bool tokenCheckReply = false;
    QList<QByteArray> supportedExtensions;
};
