/*
 * Sends usage events to two HTTP services: one gets base64 JSON in the query of a GET, the other a
 * form-encoded body by POST. The public event methods only choose a name and properties; post(),
 * registerUser() and postGA() do the work, and each asks allowed() before it gathers or sends
 * anything. One network manager, owned by the singleton, carries all requests. Replies are dropped
 * unread, so a failed send is neither retried nor reported.
 */
#include "core/analytics.h"

#include "buildconfig.h"
#include "core/clock.h"
#include "core/filelocations.h"
#include "core/runtime.h"
#include "core/settings.h"
#include "core/settingskeys.h"
#include "core/singleton.h"
#include "core/user.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {
// Both stay empty until setEndpoints() fills them. An empty one means the build's URL, so setting
// empty strings brings the defaults back.
QString g_mixpanelUrl;
QString g_gaUrl;

QString mixpanelUrl()
{
    return g_mixpanelUrl.isEmpty() ? QString::fromLatin1(BuildConfig::kMixpanelUrl) : g_mixpanelUrl;
}

QString gaUrl()
{
    return g_gaUrl.isEmpty() ? QString::fromLatin1(BuildConfig::kGaUrl) : g_gaUrl;
}

// One value of an application/x-www-form-urlencoded body: UTF-8, everything but letters, digits and
// "*-._" percent-encoded, a blank as "+".
QByteArray formEncoded(const QString &value)
{
    // The second argument keeps "*" as it is and the third forces "~" to be encoded. "a b+c~"
    // first becomes "a%20b%2Bc%7E" and then "a+b%2Bc%7E"; a real plus is already "%2B" by then, so
    // it cannot be mixed up with a blank.
    return QUrl::toPercentEncoding(value, "*", "~").replace("%20", "+");
}

QMap<QString, QVariant> categoryAndUuid(const QString &category, const QString &uuid)
{
    QMap<QString, QVariant> properties;
    properties.insert("category", category);
    properties.insert("uuid", uuid);
    return properties;
}
} // namespace

Analytics::Analytics(QObject *parent)
    : QObject(parent)
    , m_sender(new QNetworkAccessManager(this))
{
    connect(m_sender, &QNetworkAccessManager::finished, this, &Analytics::replyFinished);
}

Analytics::~Analytics() = default;

Analytics *Analytics::instance()
{
    return Singleton<Analytics>::instance();
}

bool Analytics::allowed()
{
    // A development machine sends nothing, whatever the setting says.
    return !Runtime::isDevMachine() && Settings::get(Keys::kSendAnalytics);
}

void Analytics::setEndpoints(const QString &mixpanelUrl, const QString &gaUrl)
{
    g_mixpanelUrl = mixpanelUrl;
    g_gaUrl = gaUrl;
}

void Analytics::replyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
}

void Analytics::crashed()
{
    post("d-crashed", {});
}

void Analytics::wallpaper(QString category, QString uuid, bool fromCatalog)
{
    QMap<QString, QVariant> properties = categoryAndUuid(category, uuid);
    properties.insert("fromCatalog", fromCatalog);
    post("d-dc-wallpaper", properties);
}

void Analytics::download(QString category, QString uuid)
{
    post("d-download", categoryAndUuid(category, uuid));
}

void Analytics::playlist(QString category, QString uuid)
{
    post("d-playlist", categoryAndUuid(category, uuid));
}

void Analytics::favorite(QString category, QString uuid)
{
    post("d-favorite", categoryAndUuid(category, uuid));
}

void Analytics::share(QString category, QString uuid, bool fromCatalog)
{
    QMap<QString, QVariant> properties = categoryAndUuid(category, uuid);
    properties.insert("fromCatalog", fromCatalog);
    post("d-share", properties);
}

void Analytics::playScreenSaver()
{
    post("d-play-screensaver", {});
}

void Analytics::dailyPhotos()
{
    post("d-daily-photos", {});
}

void Analytics::startUp()
{
    postGALifecycle("d-startup", QString());
}

void Analytics::firstTime()
{
    postGALifecycle("d-firsttime", QString());
}

void Analytics::login()
{
    postGALifecycle("d-login", QString());
}

void Analytics::post(QString event, QMap<QString, QVariant> properties)
{
    instance();
    if (!allowed())
        return;

    // The same id goes out as "cid" in postGA() and as "$distinct_id" in registerUser(), so a
    // user's events and profile carry one key.
    const QString analyticsId = User::getDefault()->getMixPanelId();
    // insert() replaces an entry with the same key, so an event must not use the names added here
    // for properties of its own. The map came by value, and the caller's stays unchanged.
    properties.insert("token", QString::fromLatin1(BuildConfig::kMixpanelToken));
    properties.insert("distinct_id", analyticsId);
    properties.insert("os", Runtime::getOS());
    properties.insert("osv", Runtime::getOSVersion());
    properties.insert("appv", QString::fromLatin1(BuildConfig::kVersion));

    QVariantMap message;
    message.insert("event", event);
    message.insert("properties", properties);
    // The seconds are cut to 32 unsigned bits and then widened for the JSON number: values up to
    // 4294967295 pass unchanged, and 4294967296 would become 0.
    message.insert("time", qint64(quint32(Clock::currentSecsSinceEpoch())));
    message.insert("distinct_id", analyticsId);
    sendMixpanel("/track", message);
}

void Analytics::registerUser(User *user)
{
    instance();
    // The null test has to come before isGuest(), which is called through the pointer.
    if (!allowed() || !user || user->isGuest())
        return;

    FileLocations locations;
    // Counts the folders right inside the playlist folder, one per playlist; loose files do not
    // count, and a missing folder gives 0.
    const int playlists = QDir(FileLocations::playlistFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).count();

    QVariantMap profile;
    profile.insert("$first_name", user->getFirstName());
    profile.insert("$last_name", user->getLastName());
    profile.insert("$email", user->getEmail());
    profile.insert("appv", QString::fromLatin1(BuildConfig::kVersion));
    // The count is sent as text, so three playlists go out as "3".
    profile.insert("playlists", QString::number(playlists));
    profile.insert("calendar", Settings::get(Keys::kEnable));

    QVariantMap message;
    message.insert("$set", profile);
    message.insert("$token", QString::fromLatin1(BuildConfig::kMixpanelToken));
    message.insert("$distinct_id", user->getMixPanelId());
    message.insert("$ip", QStringLiteral("0.0.0.0"));
    sendMixpanel("/engage", message);
}

void Analytics::sendMixpanel(const QString &path, const QVariantMap &message)
{
    // A JSON object keeps its members sorted by name, which is the order the services are sent.
    const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(message)).toJson(QJsonDocument::Indented);

    // Base64 of the standard alphabet goes into the query as it is: plus and slash are not escaped.
    QUrl url(mixpanelUrl() + path);
    url.setQuery(QStringLiteral("data=") + QString::fromLatin1(json.toBase64()), QUrl::StrictMode);
    // The returned reply need not be kept: the manager's finished signal brings it to
    // replyFinished(), which disposes of it.
    instance()->m_sender->get(QNetworkRequest(url));
}

void Analytics::postGA(QString category, QString action, QString label)
{
    instance();
    if (!allowed())
        return;

    // Each variable value is encoded by itself, so "a&b" in a label goes out as "a%26b" and cannot
    // start a new field. startUp() ends up with "&ec=d-lifecycle&ea=d-startup&el=&ev=0": an empty
    // label keeps its field.
    const QByteArray body = "v=1&tid=" + formEncoded(QString::fromLatin1(BuildConfig::kGaTrackingId))
        + "&cid=" + formEncoded(User::getDefault()->getMixPanelId()) + "&t=event&ec=" + formEncoded(category)
        + "&ea=" + formEncoded(action) + "&el=" + formEncoded(label) + "&ev=0";

    QNetworkRequest request(QUrl(gaUrl() + "/collect"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain"));
    instance()->m_sender->post(request, body);
}

void Analytics::postGALifecycle(QString action, QString label)
{
    postGA("d-lifecycle", action, label);
}
