#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QUrl>
#include <QVariant>

class QFile;
class QNetworkAccessManager;
class QNetworkRequest;

// The blocking HTTP client of the service. Each call sends one request and waits for the whole reply in
// a nested event loop on the calling thread, so the thread keeps handling its events meanwhile. Each
// caller makes its own instance and uses it on one thread, one call at a time.
//
// The class also owns the service base URL: every construction refreshes kServiceUrl from the setting
// "kServiceUrlX", so a changed setting takes effect at the next construction anywhere in the process.
class NetworkManager : public QObject
{
    Q_OBJECT
public:
    enum HttpMethod { Get = 0, Post = 1, Put = 2, Delete = 3, Head = 4 };

    // A transfer that makes no progress for this long fails; a hung server must not hold the download
    // worker or the GUI thread forever.
    static constexpr int kTransferTimeout = 30000;
    // Replies larger than this are cut off and fail rather than fill the memory.
    static constexpr qint64 kMaxReplySize = qint64(512) * 1024 * 1024;
    // Redirects one call follows before it gives up.
    static constexpr int kMaxRedirects = 10;

    // The base URL in use. Read it through getServiceUrl(), which takes its lock.
    static QString kServiceUrl;
    static const QString kDefaultServiceUrl;

    explicit NetworkManager(QObject *parent = nullptr, int cache = 0);

    QString getServiceUrl();

    QByteArray synchronousCall(HttpMethod method, QString baseUrl, QString path, QByteArray body, bool auth,
        QMap<QString, QString> query, QNetworkRequest *request, QFile *file, bool *ok);

    QByteArray synchronousGet(QString url, QString path, bool *ok);
    QByteArray synchronousGet(QString url, QString path, QMap<QString, QString> query, bool *ok);
    QByteArray synchronousPut(QString path, QMap<QString, QVariant> map, bool *ok);
    QByteArray synchronousDelete(QString path, QMap<QString, QString> query, bool *ok);
    QByteArray synchronousPost(QString path, QMap<QString, QVariant> map, bool *ok, bool auth);
    bool synchronousGetFile(QString url, QString filePath);

    static QVariantMap parseReply(QByteArray body);

    // Limits of this instance, for callers (and tests) that need other values than the defaults.
    void setTransferTimeout(int milliseconds) { transferTimeout = milliseconds; }
    void setMaxReplySize(qint64 bytes) { maxReplySize = bytes; }

signals:
    void uploadProgress(qlonglong bytesSent, qlonglong bytesTotal);

private slots:
    void error(QNetworkReply::NetworkError code);
    void sslErrors(QList<QSslError> errors);

private:
    QByteArray call(HttpMethod method, const QString &baseUrl, const QString &path, const QByteArray &body, bool auth,
        const QMap<QString, QString> &query, QNetworkRequest *request, QFile *file, bool *ok, int redirectsFollowed);

    QNetworkAccessManager *accessManager = nullptr;
    int cache;
    QUrl lastRedirectUrl;
    int transferTimeout = kTransferTimeout;
    qint64 maxReplySize = kMaxReplySize;
};

// Writes the request's URL and header values to the debug log, leaving out the API token.
void debugRequest(QNetworkRequest request);
