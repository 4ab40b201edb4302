#include "core/cookiejar.h"

#include "core/autosaver.h"
#include "core/clock.h"
#include "core/filelocations.h"
#include "core/safefile.h"
#include "core/settings.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QHash>
#include <QMetaEnum>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QWebSettings>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>

namespace {
// Written ahead of the list and compared on reading. Raising it makes lists stored under the old
// number read back as empty.
const quint32 kCookieListVersion = 23;

// Raised by removeStoredCookies(); a jar made before it writes nothing more. The lock orders a save
// in progress before the removal, never after it.
std::atomic<int> s_generation {0};
QMutex s_fileLock;

QString domainOf(const QNetworkCookie &cookie)
{
    const QString domain = cookie.domain();
    return domain.startsWith(QLatin1Char('.')) ? domain.mid(1) : domain;
}

bool tooLarge(const QNetworkCookie &cookie)
{
    return cookie.name().size() + cookie.value().size() > CookieJar::kMaxCookieBytes;
}

// The newest cookies (last in `cookies`) within the bounds: no cookie too large, none of the same name,
// domain and path twice, at most kMaxCookiesPerDomain for one domain and kMaxCookies in all; in their
// order.
QList<QNetworkCookie> bounded(const QList<QNetworkCookie> &cookies)
{
    QList<QNetworkCookie> kept;
    QHash<QString, int> perDomain;
    QSet<QString> seen;
    for (int i = cookies.size() - 1; i >= 0 && kept.size() < CookieJar::kMaxCookies; --i) {
        const QNetworkCookie &cookie = cookies.at(i);
        if (tooLarge(cookie))
            continue;
        const QString identity = QString::fromLatin1(cookie.name()) + QLatin1Char('\n') + cookie.domain()
            + QLatin1Char('\n') + cookie.path();
        if (seen.contains(identity))
            continue;
        int &count = perDomain[domainOf(cookie)];
        if (count >= CookieJar::kMaxCookiesPerDomain)
            continue;
        ++count;
        seen.insert(identity);
        kept.append(cookie);
    }
    std::reverse(kept.begin(), kept.end());
    return kept;
}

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
            qWarning() << "CookieJar: Unable to parse a saved cookie of" << value.size() << "bytes";
        list += parsed;
    }
    return stream;
}

CookieJar::CookieJar(QObject *parent)
    : QNetworkCookieJar(parent)
    , m_generation(s_generation.load())
    , m_saver(new AutoSaver(this))
{
}

CookieJar::~CookieJar()
{
    if (m_keepCookies == KeepUntilExit)
        clear();
    m_saver->saveIfNeccessary();
    m_saving.waitForFinished();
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

    // The cookie list is the one serialised value the file holds; any other is dropped unread.
    const QSettings::SettingsMap stored
        = SettingsFile::read(cookieFile(), QSettings::IniFormat, kMaxFileBytes, {{"cookies", "QList<QNetworkCookie>"}});
    qDebug() << "cookies:" << cookieFile();
    const QList<QNetworkCookie> cookies = qvariant_cast<QList<QNetworkCookie>>(stored.value("cookies"));
    setAllCookies(bounded(cookies));

    m_exceptionsBlock = sorted(stored.value("Exceptions/block").toStringList());
    m_exceptionsAllow = sorted(stored.value("Exceptions/allow").toStringList());
    m_exceptionsAllowForSession = sorted(stored.value("Exceptions/allowForSession").toStringList());

    m_loaded = true;
    loadSettings();
}

void CookieJar::loadSettings()
{
    // The policies decide what the stored cookies become, so they are never applied to a jar whose
    // file has not been read: a later save would write the empty list over the stored cookies.
    if (!m_loaded) {
        load();
        return;
    }

    m_acceptCookies = policyFromName(
        Settings::getString("cookies/acceptCookies", "AcceptOnlyFromSitesNavigatedTo"), AcceptOnlyFromSitesNavigatedTo);
    m_keepCookies = policyFromName(Settings::getString("cookies/keepCookiesUntil", "KeepUntilExpire"), KeepUntilExpire);

    if (m_keepCookies == KeepUntilExit)
        setAllCookies(QList<QNetworkCookie>());

    emit cookiesChanged();
}

void CookieJar::save()
{
    if (!m_loaded || !mayStore())
        return;
    registerCookieListType();
    purgeOldCookies();

    QList<QNetworkCookie> cookies = allCookies();
    cookies.erase(std::remove_if(cookies.begin(), cookies.end(),
                      [](const QNetworkCookie &cookie) { return cookie.isSessionCookie(); }),
        cookies.end());

    QSettings::SettingsMap stored;
    stored.insert("cookies", QVariant::fromValue(cookies));
    stored.insert("Exceptions/block", m_exceptionsBlock);
    stored.insert("Exceptions/allow", m_exceptionsAllow);
    stored.insert("Exceptions/allowForSession", m_exceptionsAllowForSession);

    // Serialising and writing a full jar takes a while; the window does not wait for it. One save at a
    // time, in order.
    m_saving.waitForFinished();
    const int generation = m_generation;
    m_saving = QtConcurrent::run([stored, generation] {
        QMutexLocker locker(&s_fileLock);
        if (generation != s_generation.load())
            return;
        if (SafeFile::ensurePrivateFolder(FileLocations::cookieFolder()))
            SettingsFile::write(cookieFile(), stored, QSettings::IniFormat);
    });

    Settings::set("cookies/acceptCookies", policyName(m_acceptCookies));
    Settings::set("cookies/keepCookiesUntil", policyName(m_keepCookies));
}

bool CookieJar::mayStore() const
{
    return m_generation == s_generation.load();
}

void CookieJar::removeStoredCookies()
{
    QMutexLocker locker(&s_fileLock);
    ++s_generation;
    QFile::remove(cookieFile());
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

    const bool accept = (m_acceptCookies != AcceptNever && !blocked)
        || (m_acceptCookies == AcceptNever && (allowed || allowedForSession));
    if (!accept)
        return false;

    const QDateTime limit = Clock::currentDateTime().addDays(kTimeLimitDays);
    bool addedCookies = false;
    // A page may send thousands at once: only what the bounds keep is looked at one by one. Each goes
    // through the base jar, which keeps a cookie only for a domain the page's host domain-matches (under
    // every policy) and replaces one of the same name, domain and path.
    const QList<QNetworkCookie> incoming = bounded(cookieList);
    for (QNetworkCookie cookie : incoming) {
        if (m_keepCookies == KeepUntilTimeLimit && !cookie.isSessionCookie() && cookie.expirationDate() > limit)
            cookie.setExpirationDate(limit);
        if (QNetworkCookieJar::setCookiesFromUrl(QList<QNetworkCookie>() << cookie, url))
            addedCookies = true;
    }

    if (addedCookies) {
        const QList<QNetworkCookie> all = allCookies();
        if (all.size() > kMaxCookiesPerDomain) {
            const QList<QNetworkCookie> kept = bounded(all);
            if (kept.size() != all.size())
                setAllCookies(kept);
        }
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
