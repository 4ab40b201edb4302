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

#include "io/transferlimits.h"

class QFile;
class QIODevice;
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
    // Fetches the image at `url` into `filePath`. True only when a whole, non-empty image is there now;
    // on any failure an existing file is left as it was and nothing else is left behind.
    bool synchronousGetFile(QString url, QString filePath);

    static QVariantMap parseReply(QByteArray body);

    // Removes the unfinished downloads that an interrupted run left in `folder`; the number removed.
    static int removePartialDownloads(const QString &folder);

    // The limits of this instance's JSON and text calls and of its file downloads; a new instance takes
    // TransferLimits::text() and TransferLimits::file().
    void setTextLimits(const TransferLimits &limits) { textLimits = limits; }
    void setFileLimits(const TransferLimits &limits) { fileLimits = limits; }

signals:
    void uploadProgress(qlonglong bytesSent, qlonglong bytesTotal);

private slots:
    void error(QNetworkReply::NetworkError code);
    void sslErrors(QList<QSslError> errors);

private:
    // `sink`: where the body of a successful reply goes as it arrives (a file download), instead of the
    // result.
    QByteArray call(HttpMethod method, const QString &baseUrl, const QString &path, const QByteArray &body, bool auth,
        const QMap<QString, QString> &query, QNetworkRequest *request, QFile *file, bool *ok, int redirectsFollowed,
        QIODevice *sink);

    QNetworkAccessManager *accessManager = nullptr;
    int cache;
    QUrl lastRedirectUrl;
    TransferLimits textLimits;
    TransferLimits fileLimits;
};

// Writes the request's URL and header values to the debug log, leaving out the API token.
void debugRequest(QNetworkRequest request);
