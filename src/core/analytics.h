#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

class QNetworkAccessManager;
class QNetworkReply;
class User;

// Usage reports to the two analytics services: events and the user profile to Mixpanel, lifecycle
// events to Google Analytics. Each report is one request that is sent and forgotten; nothing is sent
// while the user has turned analytics off ("kSendAnalytics") or the program runs from a developer tree.
// Every operation is static and is called on the GUI thread.
class Analytics : public QObject
{
    Q_OBJECT

public:
    explicit Analytics(QObject *parent = nullptr);
    ~Analytics() override;

    // Usage events.
    static void crashed();
    static void wallpaper(QString category, QString uuid, bool fromCatalog);
    static void download(QString category, QString uuid);
    static void playlist(QString category, QString uuid);
    static void favorite(QString category, QString uuid);
    static void share(QString category, QString uuid, bool fromCatalog);
    static void playScreenSaver();
    static void dailyPhotos();

    // Lifecycle events.
    static void startUp();
    static void firstTime();
    static void login();

    static void post(QString event, QMap<QString, QVariant> properties);
    static void registerUser(User *user);
    static void postGA(QString category, QString action, QString label);
    static void postGALifecycle(QString action, QString label);

    // Where the reports go: the build's endpoints until a test points them at its own server. Each
    // is a base URL without a trailing slash; an empty text restores the build's value.
    static void setEndpoints(const QString &mixpanelUrl, const QString &gaUrl);

public slots:
    void replyFinished(QNetworkReply *reply);

private:
    static Analytics *instance();
    static bool allowed();
    static void sendMixpanel(const QString &path, const QVariantMap &message);

    QNetworkAccessManager *m_sender;
};
