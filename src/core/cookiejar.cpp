/*
 * Holds the web view's cookies in memory, decides which new ones to accept, and keeps them on
 * disk. Cookies and the three host lists live in the cookie file, the two policies in the
 * application's settings. The file is read on first use: queries and setters call loadIfNeeded()
 * before touching the state. Changes only notify the AutoSaver, which later calls save() by name,
 * so a page setting many cookies does not cause a write for each.
 */
#include "core/cookiejar.h"

#include "core/autosaver.h"
#include "core/clock.h"
#include "core/filelocations.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QMetaEnum>
#include <QSettings>
#include <QWebSettings>

#include <algorithm>

namespace {
// Written ahead of the list and compared on reading. Raising it makes lists stored under the old
// number read back as empty.
const quint32 kCookieListVersion = 23;

// QSettings stores the list as a variant and needs these stream operators to convert it, so both
// load() and save() call this first. The static makes the registration happen once.
void registerCookieListType()
{
    static const bool registered = [] {
        qRegisterMetaTypeStreamOperators<QList<QNetworkCookie>>("QList<QNetworkCookie>");
        return true;
    }();
    Q_UNUSED(registered)
}

bool privateBrowsing()
{
    return QWebSettings::globalSettings()->testAttribute(QWebSettings::PrivateBrowsingEnabled);
}

bool containsHost(const QStringList &sortedHosts, const QString &host)
{
    return std::binary_search(sortedHosts.constBegin(), sortedHosts.constEnd(), host);
}

QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

// Policies are stored by enumerator name, so renumbering the enum does not change saved settings,
// but renaming an enumerator does. A missing or unknown name gives the fallback.
template<typename Enum>
Enum policyFromName(const QString &name, Enum fallback)
{
    bool ok = false;
    const int value = QMetaEnum::fromType<Enum>().keyToValue(name.toLatin1().constData(), &ok);
    return ok ? static_cast<Enum>(value) : fallback;
}

template<typename Enum>
QString policyName(Enum value)
{
    return QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(value));
}
} // namespace

QDataStream &operator<<(QDataStream &stream, const QList<QNetworkCookie> &list)
{
    stream << kCookieListVersion;
    stream << quint32(list.size());
    for (const QNetworkCookie &cookie : list)
        stream << cookie.toRawForm(QNetworkCookie::Full);
    return stream;
}

QDataStream &operator>>(QDataStream &stream, QList<QNetworkCookie> &list)
{
    // Cleared before the version check, so an unknown version leaves an empty list and not the
    // caller's old content.
    list.clear();

    quint32 version = 0;
    stream >> version;
    if (version != kCookieListVersion)
        return stream;

    quint32 count = 0;
    stream >> count;
    // The count comes from the file; the stream's end, not the count, bounds the work.
    for (quint32 i = 0; i < count && !stream.atEnd(); ++i) {
        QByteArray value;
        stream >> value;
        const QList<QNetworkCookie> parsed = QNetworkCookie::parseCookies(value);
        if (parsed.isEmpty() && !value.isEmpty())
            qWarning() << "CookieJar: Unable to parse saved cookie:" << value;
        list += parsed;
    }
    return stream;
}

CookieJar::CookieJar(QObject *parent)
    : QNetworkCookieJar(parent)
    , m_saver(new AutoSaver(this))
{
}

// The order matters: clear() marks a change, and the flush then writes the emptied list. The flush
// has to happen here, because the saver is a child deleted only in the QObject destructor, when
// save() of this class can no longer be called.
CookieJar::~CookieJar()
{
    if (m_keepCookies == KeepUntilExit)
        clear();
    m_saver->saveIfNeccessary();
}

QString CookieJar::cookieFile()
{
    return FileLocations::cookieFolder() + "/cookies.ini";
}

void CookieJar::loadIfNeeded() const
{
    // Reading the file is the one thing a const query may have to do first.
    if (!m_loaded)
        const_cast<CookieJar *>(this)->load();
}

void CookieJar::load()
{
    if (m_loaded)
        return;
    registerCookieListType();

    QSettings cookieSettings(cookieFile(), QSettings::IniFormat);
    qDebug() << "cookies:" << cookieSettings.fileName();
    setAllCookies(qvariant_cast<QList<QNetworkCookie>>(cookieSettings.value("cookies")));

    cookieSettings.beginGroup("Exceptions");
    m_exceptionsBlock = sorted(cookieSettings.value("block").toStringList());
    m_exceptionsAllow = sorted(cookieSettings.value("allow").toStringList());
    m_exceptionsAllowForSession = sorted(cookieSettings.value("allowForSession").toStringList());
    cookieSettings.endGroup();

    // Set before loadSettings(), which calls load() again while the flag is false; the other order
    // would recurse without end.
    m_loaded = true;
    loadSettings();
}

void CookieJar::loadSettings()
{
    // The policies decide what the stored cookies become, so they are never applied to a jar whose
    // file has not been read: a later save would write the empty list over the stored cookies.
    if (!m_loaded) {
        // load() ends by calling loadSettings() again with the flag set, so the policies are
        // applied on that inner call and nothing is left to do here.
        load();
        return;
    }

    QSettings settings;
    settings.beginGroup("cookies");
    m_acceptCookies = policyFromName(
        settings.value("acceptCookies", "AcceptOnlyFromSitesNavigatedTo").toString(), AcceptOnlyFromSitesNavigatedTo);
    m_keepCookies = policyFromName(settings.value("keepCookiesUntil", "KeepUntilExpire").toString(), KeepUntilExpire);
    settings.endGroup();

    // Empties only the memory; no save is scheduled, so the file keeps its cookies until the next
    // save.
    if (m_keepCookies == KeepUntilExit)
        setAllCookies(QList<QNetworkCookie>());

    emit cookiesChanged();
}

void CookieJar::save()
{
    if (!m_loaded)
        return;
    registerCookieListType();
    // Expired cookies leave the jar itself, whereas session cookies are dropped below from a copy
    // only and stay usable until the program ends.
    purgeOldCookies();

    const QString folder = FileLocations::cookieFolder();
    if (!QDir(folder).exists())
        QDir().mkpath(folder);

    QList<QNetworkCookie> cookies = allCookies();
    cookies.erase(std::remove_if(cookies.begin(), cookies.end(),
                      [](const QNetworkCookie &cookie) { return cookie.isSessionCookie(); }),
        cookies.end());

    // QSettings writes the file to a temporary name and renames it into place, so a crash during the
    // save leaves the previous file whole.
    QSettings cookieSettings(cookieFile(), QSettings::IniFormat);
    cookieSettings.setValue("cookies", QVariant::fromValue(cookies));
    cookieSettings.beginGroup("Exceptions");
    cookieSettings.setValue("block", m_exceptionsBlock);
    cookieSettings.setValue("allow", m_exceptionsAllow);
    cookieSettings.setValue("allowForSession", m_exceptionsAllowForSession);
    cookieSettings.endGroup();
    cookieSettings.sync();

    QSettings settings;
    settings.beginGroup("cookies");
    settings.setValue("acceptCookies", policyName(m_acceptCookies));
    settings.setValue("keepCookiesUntil", policyName(m_keepCookies));
    settings.endGroup();
    settings.sync();
}

void CookieJar::purgeOldCookies()
{
    QList<QNetworkCookie> cookies = allCookies();
    if (cookies.isEmpty())
        return;
    const int oldCount = cookies.count();
    const QDateTime now = Clock::currentDateTime();
    cookies.erase(std::remove_if(cookies.begin(), cookies.end(),
                      [&now](const QNetworkCookie &cookie) {
                          // A session cookie has no valid expiration date, so it must be ruled out
                          // before the dates are compared.
                          return !cookie.isSessionCookie() && cookie.expirationDate() < now;
                      }),
        cookies.end());
    if (oldCount == cookies.count())
        return;
    setAllCookies(cookies);
    // Announced only when something was removed. No save is requested, as save() is the caller and
    // writes the shortened list next.
    emit cookiesChanged();
}

QList<QNetworkCookie> CookieJar::cookiesForUrl(const QUrl &url) const
{
    loadIfNeeded();
    if (privateBrowsing())
        return QList<QNetworkCookie>();
    return QNetworkCookieJar::cookiesForUrl(url);
}

bool CookieJar::setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url)
{
    loadIfNeeded();
    if (privateBrowsing())
        return false;

    const QString host = url.host(QUrl::FullyDecoded);
    const bool blocked = containsHost(m_exceptionsBlock, host);
    const bool allowed = containsHost(m_exceptionsAllow, host);
    const bool allowedForSession = containsHost(m_exceptionsAllowForSession, host);

    // The block list counts under every policy except AcceptNever, and the two allow lists count
    // only under AcceptNever. A host on both the block and allow lists is therefore refused under
    // AcceptAlways but accepted under AcceptNever.
    const bool accept = (m_acceptCookies != AcceptNever && !blocked)
        || (m_acceptCookies == AcceptNever && (allowed || allowedForSession));
    if (!accept)
        return false;

    const QDateTime limit = Clock::currentDateTime().addDays(kTimeLimitDays);
    bool addedCookies = false;
    for (QNetworkCookie cookie : cookieList) {
        // The limit only ever shortens a lifetime: a cookie that expires sooner keeps its date,
        // and a session cookie does not gain one.
        if (m_keepCookies == KeepUntilTimeLimit && !cookie.isSessionCookie() && cookie.expirationDate() > limit)
            cookie.setExpirationDate(limit);

        // Passed on one at a time, so the answer belongs to this cookie; for a whole list it would
        // not tell which one was refused.
        if (QNetworkCookieJar::setCookiesFromUrl(QList<QNetworkCookie>() << cookie, url)) {
            addedCookies = true;
        } else if (m_acceptCookies == AcceptAlways) {
            setAllCookies(allCookies() << cookie);
            addedCookies = true;
        }
    }

    if (addedCookies) {
        m_saver->changeOccurred();
        emit cookiesChanged();
    }
    return addedCookies;
}

void CookieJar::clear()
{
    // Clearing an unread jar must clear the stored cookies too, not only the empty list in memory.
    loadIfNeeded();
    // Only the cookies go; the host lists and policies stay as they are.
    setAllCookies(QList<QNetworkCookie>());
    m_saver->changeOccurred();
    emit cookiesChanged();
}

CookieJar::AcceptPolicy CookieJar::acceptPolicy() const
{
    loadIfNeeded();
    return m_acceptCookies;
}

void CookieJar::setAcceptPolicy(AcceptPolicy policy)
{
    // Loading comes before the comparison and the assignment. Otherwise the new policy would be
    // compared with an unread default, and a later load() would replace it with the stored one.
    loadIfNeeded();
    if (policy == m_acceptCookies)
        return;
    m_acceptCookies = policy;
    m_saver->changeOccurred();
}

CookieJar::KeepPolicy CookieJar::keepPolicy() const
{
    loadIfNeeded();
    return m_keepCookies;
}

void CookieJar::setKeepPolicy(KeepPolicy policy)
{
    loadIfNeeded();
    if (policy == m_keepCookies)
        return;
    // Choosing KeepUntilExit removes nothing yet; the cookies go when the jar is destroyed or the
    // settings are loaded again.
    m_keepCookies = policy;
    m_saver->changeOccurred();
}

QStringList CookieJar::blockedCookies() const
{
    loadIfNeeded();
    return m_exceptionsBlock;
}

QStringList CookieJar::allowedCookies() const
{
    loadIfNeeded();
    return m_exceptionsAllow;
}

QStringList CookieJar::allowForSessionCookies() const
{
    loadIfNeeded();
    return m_exceptionsAllowForSession;
}

void CookieJar::setBlockedCookies(const QStringList &list)
{
    // Without this, the first later query would read the file and overwrite the new list with the
    // stored one.
    loadIfNeeded();
    m_exceptionsBlock = sorted(list);
    m_saver->changeOccurred();
}

void CookieJar::setAllowedCookies(const QStringList &list)
{
    loadIfNeeded();
    m_exceptionsAllow = sorted(list);
    m_saver->changeOccurred();
}

void CookieJar::setAllowForSessionCookies(const QStringList &list)
{
    loadIfNeeded();
    m_exceptionsAllowForSession = sorted(list);
    // Like the other list and policy setters, this schedules a save without emitting
    // cookiesChanged(), since no cookie in the jar has changed.
    m_saver->changeOccurred();
}
